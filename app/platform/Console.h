// The command line's side of the system: the arguments it was started with and the terminal it
// runs in.
#pragma once

#include <juce_core/juce_core.h>

namespace Platform
{
// The arguments after the program's name, as text: main's argv holds UTF-8 here.
juce::StringArray getCommandLineArguments(int argc, const char* const* argv);

// True when standard error is a terminal (someone watching), false for a file or a pipe.
bool standardErrorIsTerminal();
} // namespace Platform
