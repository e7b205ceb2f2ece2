/*
 * Ignores SIGPIPE and turns SIGTERM into a flag that the program polls.
 */
#include "platform/Signals.h"

#include <atomic>
#include <csignal>

namespace Platform
{
namespace
{
std::atomic<bool> terminationRequested { false };

void noteTerminationRequest(int)
{
    terminationRequested = true;
}
} // namespace

void ignoreBrokenPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

void noticeTerminationRequests()
{
    std::signal(SIGTERM, noteTerminationRequest);
}

bool takeTerminationRequest()
{
    // exchange clears the flag as it reads it, so several requests before one call are seen as
    // one.
    return terminationRequested.exchange(false);
}
} // namespace Platform
