// Writes log files, each through a temporary file that replaces its target in one step, and
// keeps the last one written so that project data can be put in front of it on request. Owned by
// whoever shows results (the window's editor, the command line), which gives it its dialogs.
#pragma once

#include "ProjectData.h"

// "_log.txt", "_log.tsv", or "_log" for an unknown export format.
juce::String logFileSuffixFor(int exportFormat);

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

    // A log without project data: the studio block and the report, in one export format.
    struct Log
    {
        juce::String content;
        int format = 0;
    };

    explicit LogWriter(Ui& ui);

    // projectLines, then the log. False, with a message and a diagnostic line, when the folder is
    // missing or may not be written to, or the file could not be replaced.
    bool writeLogFile(const juce::File& target, const Log& log, const juce::AttributedString& projectLines = {});

    // "Add & Save": the last log written again, with project data in front.
    void addProjectDataAndSave();
    // "Add & Save As": project data, then a file chooser suggesting name + the log suffix beside
    // the last log (else in the alternate folder, else on the desktop).
    void addProjectDataAndSaveAs(const Log& log, const juce::String& name, const juce::File& alternateFolder);

    const juce::String& getLastLogFile() const { return lastLogFile; }
    void openDocument(const juce::File& document) { ui.openDocument(document); }

private:
    Ui& ui;
    juce::String lastLogFile;
    Log lastLog;
};
