// The program: starts the diagnostic log, the settings, the look and feel and the main window in
// a fixed order, hands a path named on the command line to the editor, and tears everything down
// in the reverse order.
#pragma once

#include "VornLogger.h"
#include "editor/AMX2Editor.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/WindowSizing.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    // The path a command-line argument names: quotes removed, taken as one path.
    static juce::File fileFromCommandLine(const juce::String& commandLine);

private:
    // Several paths (a file manager's selection) go to one window: to a window already running,
    // through its command pipe, else to this one. True when a running window took them.
    bool handToRunningWindow(const juce::Array<juce::File>& files);
    void openCommandLineFiles(const juce::StringArray& arguments);
    // A termination request (a session ending, kill) quits like the close button.
    void timerCallback() override;

    GUI::AMX2LookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<VornLogger> logger;
};
