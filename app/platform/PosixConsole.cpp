/*
 * Turns the process's arguments into strings and tells whether standard error goes to a terminal.
 */
#include "platform/Console.h"

#include <unistd.h>

namespace Platform
{
juce::StringArray getCommandLineArguments(int argc, const char* const* argv)
{
    juce::StringArray arguments;
    // Starts at 1 to leave out argv[0], the program's own name.
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    return arguments;
}

bool standardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}
} // namespace Platform
