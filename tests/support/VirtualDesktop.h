// A desktop of its own for a test: an Xvfb display with the openbox window manager, private to
// the test, so that what the test asks the X server (which windows are mapped, their titles and
// sizes, the clipboard) is not disturbed by tests running beside it. The X tools (xdotool,
// wmctrl, xprop, xclip) are run against it as separate processes, as a user's tools would be.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class VirtualDesktop
{
public:
    explicit VirtualDesktop(int width = 1280, int height = 1024)
    {
        startServer(width, height);
        if (displayName.isEmpty())
            return;
        windowManager = spawn({ "openbox", "--sm-disable" });
        // A loaded machine (the sanitizer run beside other tests) can take seconds to start it,
        // and now and then its first connection is refused although the server said it was
        // ready: it then exits, and is started again.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (!hasWindowManager() && juce::Time::getMillisecondCounter() < deadline)
        {
            if (windowManager > 0 && waitpid(windowManager, nullptr, WNOHANG) == windowManager)
                windowManager = spawn({ "openbox", "--sm-disable" });
            juce::Thread::sleep(50);
        }
    }

    ~VirtualDesktop()
    {
        for (const auto pid : { windowManager, server })
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }

    // Empty when the display could not be started.
    const juce::String& getDisplayName() const { return displayName; }
    bool hasWindowManager() const
    {
        return run({ "xprop", "-root", "_NET_SUPPORTING_WM_CHECK" }).contains("window id");
    }

    // Runs a command on this display and returns what it printed on its standard output.
    juce::String run(const juce::StringArray& command, int timeoutMs = 10000) const
    {
        juce::StringArray withDisplay { "env", "DISPLAY=" + displayName };
        withDisplay.addArray(command);
        juce::ChildProcess process;
        if (!process.start(withDisplay, juce::ChildProcess::wantStdOut))
            return {};
        const auto output = process.readAllProcessOutput();
        if (!process.waitForProcessToFinish(timeoutMs))
            process.kill();
        return output;
    }

    // The ids of the mapped windows whose title matches the regular expression.
    juce::StringArray visibleWindows(const juce::String& titlePattern) const
    {
        return juce::StringArray::fromLines(
            run({ "xdotool", "search", "--onlyvisible", "--name", titlePattern }).trim());
    }

    // The first mapped window with that title, waiting for it; empty when none came.
    juce::String waitForWindow(const juce::String& titlePattern, int timeoutMs = 15000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 100, juce::Thread::sleep(100))
        {
            const auto found = visibleWindows(titlePattern);
            if (!found.isEmpty() && found[0].isNotEmpty())
                return found[0];
        }
        return {};
    }

    bool waitUntilGone(const juce::String& titlePattern, int timeoutMs = 15000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 100, juce::Thread::sleep(100))
            if (visibleWindows(titlePattern).joinIntoString("").trim().isEmpty())
                return true;
        return false;
    }

    // The titles of the windows the window manager manages (wmctrl -l), one per window.
    juce::StringArray managedWindowTitles() const
    {
        juce::StringArray titles;
        for (const auto& line : juce::StringArray::fromLines(run({ "wmctrl", "-l" })))
        {
            juce::StringArray columns;
            columns.addTokens(line, " ", "");
            columns.removeEmptyStrings();
            if (columns.size() >= 3)
            {
                columns.removeRange(0, 3);
                titles.add(columns.joinIntoString(" "));
            }
        }
        return titles;
    }

    // The client size of a window, as xdotool reports it.
    juce::Rectangle<int> geometry(const juce::String& windowId) const
    {
        const auto text = run({ "xdotool", "getwindowgeometry", windowId });
        const auto position = text.fromFirstOccurrenceOf("Position:", false, false).trim();
        const auto size = text.fromFirstOccurrenceOf("Geometry:", false, false).trim();
        return { position.upToFirstOccurrenceOf(",", false, false).getIntValue(),
                 position.fromFirstOccurrenceOf(",", false, false).getIntValue(),
                 size.upToFirstOccurrenceOf("x", false, false).getIntValue(),
                 size.fromFirstOccurrenceOf("x", false, false).getIntValue() };
    }

    juce::Rectangle<int> waitForSize(const juce::String& windowId, juce::Point<int> size, int timeoutMs = 5000) const
    {
        auto bounds = geometry(windowId);
        for (int waited = 0; waited < timeoutMs && bounds.getWidth() != size.x; waited += 100)
        {
            juce::Thread::sleep(100);
            bounds = geometry(windowId);
        }
        return bounds;
    }

    // A left click at a point of the window's client area.
    void click(const juce::String& windowId, int x, int y) const
    {
        run({ "xdotool", "mousemove", "--window", windowId, juce::String(x), juce::String(y), "click", "1" });
    }

    // Keys typed into the window once it is the active one.
    void key(const juce::String& windowId, const juce::String& keys) const
    {
        activate(windowId);
        run({ "xdotool", "key", "--clearmodifiers", keys });
    }

    bool activate(const juce::String& windowId) const
    {
        run({ "xdotool", "windowactivate", "--sync", windowId });
        for (int waited = 0; waited < 3000; waited += 50, juce::Thread::sleep(50))
            if (run({ "xdotool", "getactivewindow" }).trim().getLargeIntValue() == windowId.getLargeIntValue())
            {
                juce::Thread::sleep(100);
                return true;
            }
        return false;
    }

    juce::String clipboard() const { return run({ "xclip", "-o", "-selection", "clipboard" }, 5000); }

    // What a window shows, as the X server has it (ImageMagick's import); an invalid image when
    // it could not be had.
    juce::Image capture(const juce::String& windowId) const
    {
        juce::TemporaryFile png(".png");
        run({ "import", "-window", windowId, png.getFile().getFullPathName() });
        return juce::ImageFileFormat::loadFrom(png.getFile());
    }

private:
    void startServer(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        server = spawn({ "Xvfb", "-displayfd", "3", "-screen", "0",
                         juce::String(width) + "x" + juce::String(height) + "x24", "-nolisten", "tcp" },
                       &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);

        // Xvfb writes the number of the display it took once it is ready for clients.
        juce::String number;
        pollfd readable { fds[0], POLLIN, 0 };
        char c = 0;
        while (server > 0 && poll(&readable, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number << c;
        close(fds[0]);
        if (number.containsOnly("0123456789") && number.isNotEmpty())
            displayName = ":" + number;
    }

    pid_t spawn(const juce::StringArray& command, const posix_spawn_file_actions_t* actions = nullptr) const
    {
        std::vector<std::string> strings;
        for (const auto& part : command)
            strings.push_back(part.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (juce::String(*e).startsWith("DISPLAY=") == false)
                environment.emplace_back(*e);
        if (displayName.isNotEmpty())
            environment.push_back(("DISPLAY=" + displayName).toStdString());
        std::vector<char*> envp;
        for (auto& s : environment)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        pid_t pid = 0;
        return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
    }

    pid_t server = -1, windowManager = -1;
    juce::String displayName;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* variableName, const juce::String& value)
        : name(variableName), previous(juce::SystemStats::getEnvironmentVariable(variableName, {})),
          hadValue(getenv(variableName) != nullptr)
    {
        setenv(name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironmentVariable()
    {
        if (hadValue)
            setenv(name, previous.toRawUTF8(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    juce::String previous;
    bool hadValue;
};
