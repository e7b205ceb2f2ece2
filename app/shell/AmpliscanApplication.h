// The program: starts the diagnostic log, the settings, the look and feel and the main window in
// a fixed order, hands the paths named on the command line to the editor (or to a window already
// running), and tears everything down in the reverse order.
#pragma once

#include "VornLogger.h"
#include "editor/AMX2Editor.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/WindowSizing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

class AmpliscanApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    AmpliscanApplication();
    ~AmpliscanApplication() override;

    const juce::String getApplicationName() override { return "Ampliscan ZuDE"; }
    const juce::String getApplicationVersion() override { return AMPLISCAN_VERSION_STRING; }
    // Every start runs a full instance; running instances take files through the command pipe.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    // The window holding the editor.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow(const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;
        void resized() override;
        void activeWindowStatusChanged() override;
        AMX2Editor& getEditor() { return *editor; }

    private:
        std::unique_ptr<AMX2Editor> editor;
        GUI::ContentSizeLimits sizeLimits { *this, 816, 588 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

    // The paths command-line arguments name, as bytes: each argument is one path, byte for byte
    // (quotes, blanks and backslashes are parts of names), relative ones taken from the working
    // folder. Empty arguments name nothing.
    static std::vector<std::string> pathsFromArguments(const std::vector<std::string>& arguments,
                                                       const std::string& workingFolder);

private:
    // The paths go to a window already running, as one batch through its command pipe, and no
    // paths at all bring it to the front. True when a running window took them.
    bool handToRunningWindow(const std::vector<std::string>& paths);
    void openCommandLineFiles(const PathBatch& paths);
    // A termination request (a session ending, kill) quits like the close button.
    void timerCallback() override;

    GUI::AMX2LookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<VornLogger> logger;
};
