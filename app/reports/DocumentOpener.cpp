#include "DocumentOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

bool openWithDefaultApplication(const juce::File& document)
{
    const std::string program = "xdg-open";
    const std::string path = document.getFullPathName().toStdString();
    char* const arguments[] = { const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr };

    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return false;
    // xdg-open hands the document over and ends; collect it so that it leaves no zombie.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}
