// Writes the log files: the shown file's report or the folder report, headed by project and
// studio data, automatically after an analysis or on request. Owned by whoever shows results
// (the window's editor, the command line), which hands it the current results.
#pragma once

#include "ProjectData.h"
#include "analysis/AnalysisResult.h"

#include <optional>
#include <vector>

// The settings a log depends on; the window reads them from the settings, the command line
// gives its own.
struct LogOptions
{
    bool analyzeFile = true;
    int exportFormat = 0;
    bool writeToExternalFolder = false;
    juce::String alternateFolder;
    juce::String analysedFolder; // the folder of a folder analysis
    bool openAfterAnalysis = false;

    static LogOptions fromSettings();
};

class LogWriter
{
public:
    // What the writer needs from a window; the command line and the tests give their own.
    class Ui
    {
    public:
        virtual ~Ui() = default;
        virtual void showMessage(const juce::String& title, const juce::String& text) = 0;
        virtual void openDocument(const juce::File& document) = 0;
        // The file picked in a save dialog; an empty File when cancelled.
        virtual juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) = 0;
        virtual ProjectDataWindow& getProjectDataWindow() = 0;
    };

    explicit LogWriter(Ui& ui);

    // Fixed options instead of the settings.
    void setOptions(const LogOptions& fixedOptions);

    // The results of the last analysis, the index of the one shown and its report text in the
    // export format.
    void setResults(const std::vector<AnalysisResult>& results, int shownIndex, const juce::String& shownReportText);

    // projectLines, the studio block, then the shown file's report or the folder report; through
    // a temporary file that replaces the target. False, with a message and a diagnostic line, when
    // the folder may not be written to.
    bool writeLogFile(const juce::File& target, bool replaceExisting, const juce::AttributedString& projectLines);

    // The automatic log after an analysis: beside the audio or in the alternate folder, named
    // after the file (or the analysed folder), opened afterwards when the settings ask for it.
    void saveCurrentFileValueSelection();

    // "Add & Save": rewrites the last log with project data in front.
    void addProjectDataAndSave();
    // "Add & Save As": project data, then a file chooser.
    void addProjectDataAndSaveAs();

    const juce::String& getLastLogFile() const { return lastLogFile; }

private:
    const AnalysisResult* shownResult() const;
    LogOptions currentOptions() const;

    Ui& ui;
    std::vector<AnalysisResult> results;
    int shownIndex = 0;
    juce::String currentReportText;
    juce::String lastLogFile;
    std::optional<LogOptions> options;
};
