// What the system tells the program from outside: a reader that went away, a request to end.
#pragma once

namespace Platform
{
// Writing to a pipe whose reader has gone fails with a reason instead of ending the program.
void ignoreBrokenPipes();

// From now on a request to end the program (SIGTERM: a session ending, kill) is noted instead of
// ending it at once, for the program to quit in its own way.
void noticeTerminationRequests();
// True when a request was noted since the last call.
bool takeTerminationRequest();
} // namespace Platform
