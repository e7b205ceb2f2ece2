// Writes log files, each through a temporary file that replaces its target in one step, and puts
// project data in front of them on request. A log that replaces another keeps the project lines
// at the other's head, unless new ones are given. A log that cannot be written is named with the
// system's reason, and the user may save it elsewhere. Owned by whoever shows results (the
// window's editor, the command line), which gives it its dialogs.
#pragma once

#include "ProjectData.h"

#include <optional>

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
        // A failure, with "Save As..." offered beside "OK"; true when the user chose to save elsewhere.
        virtual bool offerSaveAs(const juce::String& title, const juce::String& text) = 0;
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

    // The log over target, headed by the project lines of the log it replaces. Returns the file
    // written: target, or the one the user chose after target failed; File() when none was.
    juce::File writeLogFile(const juce::File& target, const Log& log);

    // "Add & Save": project data asked for in a dialog that names target, then the log written
    // there with them in front (created when missing). Confirms the file written and returns it.
    juce::File addProjectDataAndSave(const juce::File& target, const Log& log);
    // "Add & Save As": project data, then a file chooser suggesting name + the log suffix in the
    // first existing of logFolder and alternateFolder, else in getDefaultLogFolder().
    juce::File addProjectDataAndSaveAs(const Log& log, const juce::String& name, const juce::File& logFolder,
                                       const juce::File& alternateFolder);

    void openDocument(const juce::File& document) { ui.openDocument(document); }

private:
    // projectLines replace those of the log replaced; without them those are kept.
    juce::File write(const juce::File& target, const Log& log, const std::optional<juce::String>& projectLines);
    void confirm(const juce::File& written, const juce::String& projectLines);

    Ui& ui;
};
