// The terminal the command line runs in.
#pragma once

namespace Platform
{
// True when standard error is a terminal (someone watching), false for a file or a pipe.
bool standardErrorIsTerminal();
} // namespace Platform
