// What the system tells the program from outside: a reader gone, a request to end.
#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

TEST(PlatformSignals, ARequestToEndIsNotedOnceInsteadOfEndingTheProgram)
{
    // No request is noted before any signal arrives.
    Platform::noticeTerminationRequests();
    EXPECT_FALSE(Platform::takeTerminationRequest());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    // Two SIGTERMs are noted as one request, and taking it clears it.
    EXPECT_TRUE(Platform::takeTerminationRequest());
    EXPECT_FALSE(Platform::takeTerminationRequest());
    // Restores the default handler so later tests are not affected.
    std::signal(SIGTERM, SIG_DFL);
}

TEST(PlatformSignals, WritingToAPipeWhoseReaderIsGoneFailsInsteadOfEndingTheProgram)
{
    Platform::ignoreBrokenPipes();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    // With SIGPIPE ignored, the write returns -1 with EPIPE instead of ending the process.
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(ends[1]);
    std::signal(SIGPIPE, SIG_DFL);
}
