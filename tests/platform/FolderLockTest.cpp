// The settings folder's lock: one holder at a time, in this process or another.
#include "TestFolders.h"

#include "platform/FolderLock.h"
#include "platform/Processes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Waits at most timeoutMs for the condition; whether it came.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(5);
    }
    return true;
}

// The exit status of flock(1) trying the folder's lock without waiting: 0 when it was free.
int tryLockFromAnotherProcess(const juce::File& folder)
{
    const auto status = std::make_shared<std::atomic<int>>(-1);
    if (!Platform::startProcess({ "flock", "--nonblock", folder.getFullPathName(), "true" },
                                [status](int exitStatus) { *status = exitStatus; }))
        return -1;
    waitFor([&] { return *status >= 0; }, 10000);
    return *status;
}
} // namespace

TEST(PlatformFolderLock, OneHolderAtATimeInThisProcessOrAnother)
{
    ScopedTemporaryFolder folder;
    const auto settings = folder.get().getChildFile("Settings");
    auto first = std::make_unique<Platform::FolderLock>(settings);
    ASSERT_TRUE(first->isHeld());
    EXPECT_TRUE(settings.isDirectory()); // made when missing

    EXPECT_EQ(tryLockFromAnotherProcess(settings), 1);

    std::atomic<bool> secondHeld { false };
    std::thread second(
        [&]
        {
            const Platform::FolderLock lock(settings);
            secondHeld = lock.isHeld();
        });
    // It waits as long as the first holds the lock...
    EXPECT_FALSE(waitFor([&] { return secondHeld.load(); }, 300));
    // ...and takes it when the first lets go.
    first = nullptr;
    EXPECT_TRUE(waitFor([&] { return secondHeld.load(); }, 10000));
    second.join();

    EXPECT_EQ(tryLockFromAnotherProcess(settings), 0);
}

TEST(PlatformFolderLock, AFolderThatCannotBeMadeHoldsNothingAndKeepsNobodyWaiting)
{
    ScopedTemporaryFolder folder;
    const auto plain = folder.get().getChildFile("plain");
    ASSERT_TRUE(plain.replaceWithText("a file"));
    const Platform::FolderLock first(plain.getChildFile("Settings"));
    EXPECT_FALSE(first.isHeld());
    const Platform::FolderLock second(plain.getChildFile("Settings"));
    EXPECT_FALSE(second.isHeld());
}
