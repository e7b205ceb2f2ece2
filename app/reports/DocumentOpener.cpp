/*
 * Opens a document by spawning xdg-open with the path as its only argument and waits for it on a
 * detached thread, so that an error status it ends with reaches the message thread;
 * describeOpenFailure turns that status into a message.
 */
#include "DocumentOpener.h"

#include <juce_events/juce_events.h>

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool openWithDefaultApplication(const juce::File& document, std::function<void(int)> whenFailed)
{
    const std::string program = "xdg-open";
    const std::string path = document.getFullPathName().toStdString();
    // The argument array points into program and path, which stay alive until posix_spawnp has
    // returned.
    char* const arguments[] = { const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr };

    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return false;
    // xdg-open hands the document over and ends; collect it so that it leaves no zombie, and
    // report an error it ended with.
    std::thread(
        [child, whenFailed = std::move(whenFailed)]
        {
            int status = 0;
            // Without whenFailed there is nobody to tell, but the child has still been reaped by
            // the wait.
            if (waitpid(child, &status, 0) != child || whenFailed == nullptr)
                return;
            // A signal ends in 128 plus its number, so a killed xdg-open counts as a failure too.
            const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (exitStatus != 0)
                juce::MessageManager::callAsync([whenFailed, exitStatus] { whenFailed(exitStatus); });
        })
        .detach();
    return true;
}

juce::String describeOpenFailure(const juce::File& document, int exitStatus)
{
    const auto start = document.getFullPathName() + " could not be opened: ";
    switch (exitStatus)
    {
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
