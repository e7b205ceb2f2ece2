// Starting other programs without a shell, and opening documents with the desktop's default
// application through xdg-open (a stand-in on the PATH plays it here).
#include "MessageLoop.h"
#include "TestFolders.h"

#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

TEST(PlatformProcesses, AProgramEndsWithItsExitStatusOrTheSignalThatEndedIt)
{
    // Each script and the status it should report. An ending by signal is reported as 128 plus the
    // signal number, so TERM (15) gives 143.
    const struct
    {
        const char* script;
        int status;
    } cases[] = {
        { "exit 0", 0 },
        { "exit 7", 7 },
        { "kill -TERM $$", 128 + 15 },
    };
    for (const auto& c : cases)
    {
        // Outlives the test's wait, whatever happens.
        const auto ended = std::make_shared<std::atomic<int>>(-1);
        // The first argument is the program, found on PATH; the callback receives the status.
        ASSERT_TRUE(Platform::startProcess({ "sh", "-c", c.script }, [ended](int status) { *ended = status; }));
        // Polls for up to 1000 × 10 ms = 10 s.
        for (int i = 0; i < 1000 && *ended < 0; ++i)
            juce::Thread::sleep(10);
        EXPECT_EQ(*ended, c.status) << c.script;
    }

    // startProcess returns false for a program that cannot be found and for an empty argument
    // list.
    EXPECT_FALSE(Platform::startProcess({ "no-such-program-anywhere-on-the-path" }));
    EXPECT_FALSE(Platform::startProcess({}));
}

TEST(PlatformProcesses, PassesThePathAsOneArgumentWithoutAShell)
{
    ScopedTemporaryFolder folder;
    const auto bin = folder.get().getChildFile("bin");
    bin.createDirectory();
    const auto received = folder.get().getChildFile("received.txt");
    const auto fake = bin.getChildFile("xdg-open");
    // The script writes its argument count and its first argument, one per line, to received.txt.
    fake.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + received.getFullPathName() + "'\n", false,
                         false, "\n");
    fake.setExecutePermission(true);

    const auto previousPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    // bin goes first on PATH so this xdg-open is found before any other.
    setenv("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    // The name holds $(...) and backquotes, which a shell would run; as a single argument they
    // stay plain text.
    const auto document = folder.get().getChildFile("a$(touch pwned) `touch pwned2`.txt");
    const bool started = Platform::openWithDefaultApplication(document);
    // PATH is restored before the assertion, so a failure does not leave it changed for later
    // tests.
    setenv("PATH", previousPath.toRawUTF8(), 1);
    ASSERT_TRUE(started);

    for (int i = 0; i < 500 && received.loadFileAsString().isEmpty(); ++i)
        juce::Thread::sleep(10);
    // Exactly one argument, the full path unchanged.
    EXPECT_EQ(received.loadFileAsString(), "1\n" + document.getFullPathName() + "\n");
    // Neither file exists, so no shell ran the name.
    EXPECT_FALSE(folder.get().getChildFile("pwned").exists());
    EXPECT_FALSE(folder.get().getChildFile("pwned2").exists());
}

TEST(PlatformProcesses, AnErrorOfXdgOpenIsReportedWithWhatItMeans)
{
    ScopedTemporaryFolder folder;
    const auto bin = folder.get().getChildFile("bin");
    bin.createDirectory();
    const auto fake = bin.getChildFile("xdg-open");
    const auto previousPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    setenv("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    const auto document = folder.get().getChildFile("Manual.pdf");

    // 3 is xdg-open's "no application"; 0 is success and says nothing.
    for (const int status : { 3, 0 })
    {
        fake.replaceWithText("#!/bin/sh\nexit " + juce::String(status) + "\n", false, false, "\n");
        fake.setExecutePermission(true);
        int reported = -1;
        // The callback receives a non-zero exit status. For status 0 it is never called, so
        // reported stays -1 after the 1 s wait.
        ASSERT_TRUE(Platform::openWithDefaultApplication(document, [&](int exitStatus) { reported = exitStatus; }));
        runUntil([&] { return reported >= 0; }, status == 0 ? 1000 : 10000);
        EXPECT_EQ(reported, status == 0 ? -1 : status);
    }
    setenv("PATH", previousPath.toRawUTF8(), 1);

    // describeOpenFailure maps status 3 to "no application" and status 0 to xdg-open not having
    // started.
    EXPECT_EQ(Platform::describeOpenFailure(document, 3),
              document.getFullPathName() + " could not be opened: no application to open it was found.");
    EXPECT_EQ(Platform::describeOpenFailure(document, 0),
              document.getFullPathName() + " could not be opened: xdg-open could not be started (install xdg-utils).");
}
