#include "shell/AmpliscanApplication.h"

#include "data/AMX2Data.h"
#include "ipc/CommandPipe.h"
#include "platform/Signals.h"

#include <iostream>

namespace juce
{
// The arguments as the system gave them (juce_core keeps them): JUCE's own list has turned them
// into Strings, which cannot hold a name that is not valid UTF-8.
extern const char* const* juce_argv;
extern int juce_argc;
} // namespace juce

namespace
{
void log(const juce::String& message)
{
    juce::Logger::writeToLog("AmpliscanApplication: " + message);
}

std::vector<std::string> commandLineArguments()
{
    std::vector<std::string> arguments;
    for (int i = 1; i < juce::juce_argc; ++i)
        arguments.emplace_back(juce::juce_argv[i]);
    return arguments;
}
} // namespace

AmpliscanApplication::AmpliscanApplication()
{
    log("ctor");
    log("ctor end");
}

AmpliscanApplication::~AmpliscanApplication()
{
    log("dtor");
    log("dtor end");
}

void AmpliscanApplication::initialise(const juce::String& commandLine)
{
    logger = std::make_unique<VornLogger>(getApplicationName(), juce::String((juce::pointer_sized_int) this));
    log("initialise");

    // A running window takes the command line before this one touches the settings.
    juce::ignoreUnused(commandLine);
    const auto paths = pathsFromArguments(commandLineArguments(),
                                          juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString());
    const auto batch = PathBatch::fromBytes(paths);
    if (handToRunningWindow(paths))
    {
        log("handed the command line to the running window");
        // The window names them too; the exit status tells a script.
        bool allFound = batch.unreadableNames.isEmpty();
        for (const auto& path : batch.paths)
            if (!juce::File(path).exists())
            {
                std::cerr << "ampliscan: nothing to analyse was found at " << path << std::endl;
                allFound = false;
            }
        for (const auto& name : batch.unreadableNames)
            std::cerr << "ampliscan: " << name << ": the file name is not valid UTF-8" << std::endl;
        setApplicationReturnValue(allFound ? 0 : 1);
        quit();
        log("initialise end");
        return;
    }

    AMX2Data::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);

    mainWindow = std::make_unique<MainWindow>(getApplicationName());
    openCommandLineFiles(batch);

    // Settings and the log are written in shutdown, which a plain SIGTERM would skip.
    Platform::noticeTerminationRequests();
    startTimer(200);
    log("initialise end");
}

void AmpliscanApplication::timerCallback()
{
    if (Platform::takeTerminationRequest())
        systemRequestedQuit();
}

std::vector<std::string> AmpliscanApplication::pathsFromArguments(const std::vector<std::string>& arguments,
                                                                  const std::string& workingFolder)
{
    std::vector<std::string> paths;
    for (const auto& argument : arguments)
    {
        if (argument.empty())
            continue;
        if (argument.front() == '/' || workingFolder.empty())
            paths.push_back(argument);
        else
            paths.push_back(workingFolder + (workingFolder.back() == '/' ? "" : "/") + argument);
    }
    return paths;
}

bool AmpliscanApplication::handToRunningWindow(const std::vector<std::string>& paths)
{
    using namespace AMX2::InterProcessConnectionCommon;
    const auto folder = Platform::getPipeFolder();
    if (Platform::checkPipeFolder(folder).failed())
        return false;
    // A window that quits while we write must not end this program.
    Platform::ignoreBrokenPipes();
    juce::String errorText;
    const auto frame = makeFrame(makePayload(ProcessAudioFileMessage(paths)));
    const auto result = CommandPipe::sendFrame(folder, frame, errorText);
    if (result == CommandPipe::SendResult::failed)
        log("ERROR the running window did not take the command line: " + errorText);
    // Nobody took them: this window does.
    return result == CommandPipe::SendResult::sent;
}

void AmpliscanApplication::openCommandLineFiles(const PathBatch& paths)
{
    if (mainWindow == nullptr || paths.isEmpty())
        return;
    for (const auto& path : paths.paths)
        if (!juce::File(path).exists())
            log("could not load file from command line: " + path);
    for (const auto& name : paths.unreadableNames)
        log("could not load file from command line: " + name);
    // The editor takes them as it takes what the pipe brings: one analysis, the others named.
    AMX2Data::getInstance()->getCommandQueue().push(paths);
}

void AmpliscanApplication::shutdown()
{
    log("shutdown");
    stopTimer();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    log("deleting main window...");
    // A start that handed its command line over never read the settings: it must not write them.
    const bool usedSettings = mainWindow != nullptr;
    mainWindow.reset();
    log("finished deleting main window");
    if (usedSettings)
        delete AMX2Data::getInstance();
    log("deleting logger...");
    logger.reset();
    log("shutdown end");
}

//==============================================================================
// Every window property is set before the window reaches the desktop: changing them later makes
// JUCE recreate the native window.
AmpliscanApplication::MainWindow::MainWindow(const juce::String&)
    : DocumentWindow("Vorn Ampliscan ZuDE",
                     juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                     juce::DocumentWindow::allButtons, false)
{
    juce::Logger::writeToLog("MainWindow: ctor");
    setUsingNativeTitleBar(true);
    setTitleBarTextCentred(true);
    editor = std::make_unique<AMX2Editor>();
    setContentNonOwned(editor.get(), true);
    setResizable(true, true);
    sizeLimits.setMaximumSize(10000000, 10000000);
    setConstrainer(&sizeLimits);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
    addToDesktop();
    GUI::publishWindowTitle(*this);
    juce::Logger::writeToLog("MainWindow: ctor end");
}

// The editor takes the keys whenever the window is active and no control was tabbed to.
void AmpliscanApplication::MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    if (isActiveWindow() && editor != nullptr && !editor->hasKeyboardFocus(true))
        editor->grabKeyboardFocus();
}

void AmpliscanApplication::MainWindow::resized()
{
    juce::DocumentWindow::resized();
    // The frame is known once the window manager has framed the window.
    if (sizeLimits.refresh())
        setBoundsConstrained(getBounds());
}

AmpliscanApplication::MainWindow::~MainWindow()
{
    juce::Logger::writeToLog("MainWindow: dtor");
    clearContentComponent();
    editor.reset();
    juce::Logger::writeToLog("MainWindow: dtor end");
}

void AmpliscanApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
