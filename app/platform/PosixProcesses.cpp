/*
 * Starts programs with posix_spawnp, argument by argument, and collects each on a detached thread
 * that waits for its end and passes on its exit status; opening a document starts xdg-open and
 * passes a non-zero status on to the message thread.
 */
#include "platform/Processes.h"

#include <juce_events/juce_events.h>

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace Platform
{
bool startProcess(const juce::StringArray& arguments, std::function<void(int)> whenEnded)
{
    if (arguments.isEmpty())
        return false;
    // The strings are kept in texts so that the char pointers in argv stay valid until the spawn
    // returns.
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Collected in any case, so that it leaves no zombie.
    std::thread(
        [child, whenEnded = std::move(whenEnded)]
        {
            int status = 0;
            if (waitpid(child, &status, 0) != child || whenEnded == nullptr)
                return;
            // A child ended by signal 9 reports 128 + 9 = 137.
            whenEnded(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        })
        .detach();
    return true;
}

bool openWithDefaultApplication(const juce::File& document, std::function<void(int)> whenFailed)
{
    // xdg-open hands the document over and ends; an error it ends with is reported.
    return startProcess({ "xdg-open", document.getFullPathName() },
                        [whenFailed = std::move(whenFailed)](int exitStatus)
                        {
                            // whenFailed runs on the message thread through callAsync, not on the
                            // waiting thread.
                            if (exitStatus != 0 && whenFailed != nullptr)
                                juce::MessageManager::callAsync([whenFailed, exitStatus] { whenFailed(exitStatus); });
                        });
}

juce::String describeOpenFailure(const juce::File& document, int exitStatus)
{
    const auto start = document.getFullPathName() + " could not be opened: ";
    switch (exitStatus)
    {
        // openWithDefaultApplication passes on only non-zero statuses, so 0 is left for xdg-open
        // not starting at all.
        case 0:
            return start + "xdg-open could not be started (install xdg-utils).";
        case 2:
            return start + "it does not exist.";
        case 3:
            return start + "no application to open it was found.";
        case 4:
            return start + "the application for it failed to open it.";
        default:
            return start + "xdg-open ended with status " + juce::String(exitStatus) + ".";
    }
}
} // namespace Platform
