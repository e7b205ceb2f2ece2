// Watching folders for changes: which watched folder changed, each named once however many
// changes it saw.
#include "TestFolders.h"

#include "platform/FolderChanges.h"

#include <gtest/gtest.h>

#include <functional>

TEST(PlatformFolderChanges, EveryKindOfChangeNamesItsWatchedFolderOnce)
{
    ScopedTemporaryFolder folder;
    const auto a = folder.get().getChildFile("A");
    const auto b = folder.get().getChildFile("B");
    const auto unwatched = folder.get().getChildFile("Unwatched");
    ASSERT_TRUE(a.createDirectory() && b.createDirectory() && unwatched.createDirectory());
    // old.amx2p exists beforehand so the "rewritten" case overwrites a file rather than creating
    // one.
    ASSERT_TRUE(a.getChildFile("old.amx2p").replaceWithText("old"));

    // The monitor starts with no folder watched.
    auto monitor = Platform::createFolderChangeMonitor();
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(monitor->watch(a));
    ASSERT_TRUE(monitor->watch(b));
    // watch refuses a path that does not exist and a plain file, returning false.
    EXPECT_FALSE(monitor->watch(folder.get().getChildFile("Gone")));
    EXPECT_FALSE(monitor->watch(a.getChildFile("old.amx2p")));
    // Nothing has changed yet, so a 50 ms wait returns an empty list.
    EXPECT_TRUE(monitor->waitForChanges(50).isEmpty());

    // Each case makes one change and lists the watched folders it should report, written in sorted
    // order to match the sort at 260. A move across reports both the source and the destination. A
    // change in an unwatched folder reports none.
    const struct
    {
        const char* what;
        std::function<bool()> change;
        juce::Array<juce::File> changed;
    } cases[] = {
        { "files created and written",
          [&]
          { return a.getChildFile("1.amx2p").replaceWithText("1") && a.getChildFile("2.amx2p").replaceWithText("2"); },
          { a } },
        { "a file rewritten", [&] { return a.getChildFile("old.amx2p").replaceWithText("new", false, false); }, { a } },
        { "a folder created", [&] { return b.getChildFile("Group").createDirectory().wasOk(); }, { b } },
        { "a file moved across",
          [&] { return a.getChildFile("1.amx2p").moveFileTo(b.getChildFile("1.amx2p")); },
          { a, b } },
        { "a file deleted", [&] { return b.getChildFile("1.amx2p").deleteFile(); }, { b } },
        { "nothing watched changed", [&] { return unwatched.getChildFile("x").replaceWithText("x"); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.change());
        // The system queues the changes as they are made: one wait sees them all.
        auto changed = monitor->waitForChanges(c.changed.isEmpty() ? 100 : 10000);
        changed.sort();
        EXPECT_EQ(changed, c.changed);
        // An immediate zero wait must come back empty, so no folder is reported again for the same
        // change.
        EXPECT_TRUE(monitor->waitForChanges(0).isEmpty());
    }

    // The folder itself deleted.
    ASSERT_TRUE(b.deleteRecursively());
    // Deleting the watched folder B itself reports B.
    EXPECT_EQ(monitor->waitForChanges(10000), juce::Array<juce::File>({ b }));
}
