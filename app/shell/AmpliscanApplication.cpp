#include "shell/AmpliscanApplication.h"

#include "data/AMX2Data.h"
#include "ipc/CommandPipe.h"

#include <atomic>
#include <csignal>

namespace
{
void log(const juce::String& message)
{
    juce::Logger::writeToLog("AmpliscanApplication: " + message);
}

std::atomic<bool> terminationRequested { false };

void requestTermination(int)
{
    terminationRequested = true;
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
    AMX2Data::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);

    juce::ignoreUnused(commandLine);
    const auto arguments = getCommandLineParameterArray();
    juce::Array<juce::File> existing;
    for (const auto& argument : arguments)
        if (const auto file = fileFromCommandLine(argument); file.exists())
            existing.add(file);
    if (!existing.isEmpty() && existing.size() == arguments.size() && handToRunningWindow(existing))
    {
        log("handed the command line to the running window");
        quit();
        log("initialise end");
        return;
    }

    mainWindow = std::make_unique<MainWindow>(getApplicationName());
    openCommandLineFiles(arguments);

    // Settings and the log are written in shutdown, which a plain SIGTERM would skip.
    std::signal(SIGTERM, requestTermination);
    startTimer(200);
    log("initialise end");
}

void AmpliscanApplication::timerCallback()
{
    if (terminationRequested.exchange(false))
        systemRequestedQuit();
}

juce::File AmpliscanApplication::fileFromCommandLine(const juce::String& commandLine)
{
    const auto path = commandLine.removeCharacters("\"");
    if (path.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

bool AmpliscanApplication::handToRunningWindow(const juce::Array<juce::File>& files)
{
    using namespace AMX2::InterProcessConnectionCommon;
    const auto folder = CommandPipe::getPipeFolder();
    if (CommandPipe::checkPipeFolder(folder).failed())
        return false;
    // A window that quits while we write must not end this program.
    std::signal(SIGPIPE, SIG_IGN);
    for (int i = 0; i < files.size(); ++i)
    {
        juce::String errorText;
        const auto frame = makeFrame(makePayload(ProcessAudioFileMessage(files[i].getFullPathName())));
        if (CommandPipe::sendFrame(folder, frame, errorText) != CommandPipe::SendResult::sent)
        {
            // Nobody listens: this window takes them all. Later paths never go astray.
            if (i == 0)
                return false;
            log("ERROR the running window did not take " + files[i].getFullPathName() + ": " + errorText);
        }
    }
    return true;
}

void AmpliscanApplication::openCommandLineFiles(const juce::StringArray& arguments)
{
    if (mainWindow == nullptr || arguments.isEmpty())
        return;

    juce::Array<juce::File> files;
    juce::StringArray missing;
    for (const auto& argument : arguments)
    {
        const auto file = fileFromCommandLine(argument);
        if (file.getFullPathName().isNotEmpty() && file.exists())
            files.add(file);
        else
        {
            log("could not load file from command line: " + file.getFullPathName());
            missing.add(file.getFullPathName());
        }
    }

    if (!files.isEmpty())
        mainWindow->getEditor().analyseArrivals(files);
    if (!missing.isEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Ampliscan ZuDE",
                                               "Nothing to analyse was found at:\n\n" + missing.joinIntoString("\n"));
}

void AmpliscanApplication::shutdown()
{
    log("shutdown");
    stopTimer();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    log("deleting main window...");
    mainWindow.reset();
    log("finished deleting main window");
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
