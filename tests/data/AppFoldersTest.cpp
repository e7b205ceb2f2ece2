/*
 * Checks where the app's folders resolve to: per-user data and logs below .config/Vorn in the
 * home, the user's own data below the platform's user data folder, and installed folders beside
 * the running test executable. The default log folder is the desktop if it exists, else the
 * documents folder, else the home itself, with the desktop's name taken from user-dirs.dirs when
 * that file gives one. The first two tests swap in a throwaway home with ScopedTemporaryHome, so
 * results there depend only on what the test creates.
 */
#include "data/AppFolders.h"
#include "platform/DataFolders.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

TEST(AppFolders, PerUserFoldersLiveBelowTheConfigFolder)
{
    ScopedTemporaryHome home;
    const auto vorn = home.get().getChildFile(".config/Vorn");
    const juce::String sub = "Ampliscan ZuDE";

    // Each sub name becomes a folder directly below .config/Vorn, and the logs folder is Logs
    // inside it, both for the given name and for the arbitrary name "X".
    EXPECT_EQ(getAppDataFolder(sub), vorn.getChildFile("Ampliscan ZuDE"));
    EXPECT_EQ(getLogsFolder(sub), vorn.getChildFile("Ampliscan ZuDE/Logs"));
    EXPECT_EQ(getLogsFolder("X"), getAppDataFolder("X").getChildFile("Logs"));
    // An empty name gives the Vorn folder itself.
    EXPECT_EQ(getAppDataFolder(""), vorn);
    EXPECT_EQ(getLogsFolder(""), vorn.getChildFile("Logs"));
    // The full path text is compared as well, so the layout on disk is fixed down to each
    // separator and space.
    EXPECT_EQ(getAppDataFolder(sub).getChildFile("Settings/Ampliscan ZuDE.settings").getFullPathName(),
              home.get().getFullPathName() + "/.config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");

    // The user's own data (where the system puts it: tests/platform).
    EXPECT_EQ(getUserDataFolder(sub), Platform::getUserDataFolder().getChildFile("Vorn/Ampliscan ZuDE"));

    // Computing a folder creates nothing.
    EXPECT_FALSE(home.get().getChildFile(".config").exists());
}

// JUCE names ~/Desktop even where there is none; logs must go to a folder that exists.
TEST(AppFolders, TheDefaultLogFolderIsOneThatExists)
{
    ScopedTemporaryHome home;
    const auto& h = home.get();
    const auto userDirs = h.getChildFile(".config/user-dirs.dirs");
    struct Case
    {
        const char* what;
        juce::StringArray folders; // created, below home
        juce::String userDirsText; // ~/.config/user-dirs.dirs
        juce::File expected;
    };
    // Desktop wins over Documents when both exist, and a desktop named in user-dirs.dirs is used
    // only while that folder exists; otherwise the choice falls back, here to the home itself
    // because no Documents folder was made.
    const Case cases[] = {
        { "neither", {}, {}, h },
        { "documents", { "Documents" }, {}, h.getChildFile("Documents") },
        { "both", { "Documents", "Desktop" }, {}, h.getChildFile("Desktop") },
        { "the desktop the user named",
          { "Schreibtisch" },
          "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
          h.getChildFile("Schreibtisch") },
        { "a named desktop that is gone", {}, "XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", h },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Folders and user-dirs.dirs left by the previous case are removed first, so each case
        // starts from a bare home.
        for (const auto* name : { "Documents", "Desktop", "Schreibtisch" })
            h.getChildFile(name).deleteRecursively();
        userDirs.deleteFile();
        for (const auto& name : c.folders)
            ASSERT_TRUE(h.getChildFile(name).createDirectory());
        if (c.userDirsText.isNotEmpty())
        {
            ASSERT_TRUE(userDirs.getParentDirectory().createDirectory() && userDirs.replaceWithText(c.userDirsText));
        }
        EXPECT_EQ(getDefaultLogFolder(), c.expected);
        // The result must also be a real folder, not just the expected path.
        EXPECT_TRUE(getDefaultLogFolder().isDirectory());
    }
}

TEST(AppFolders, InstalledFoldersAreFoundFromTheRunningExecutable)
{
    // Test programs sit in <stage>/tests, one level below the staged prefix.
    const auto prefix =
        juce::File::getSpecialLocation(juce::File::hostApplicationPath).getParentDirectory().getParentDirectory();
    const auto base = prefix.getChildFile("share/Vorn");
    const juce::String sub = "Ampliscan ZuDE";

    EXPECT_EQ(getInstallPrefix(), prefix);
    EXPECT_EQ(getInstallBaseFolder(), base);
    EXPECT_EQ(getInstallFolder(sub), base.getChildFile("Ampliscan ZuDE"));
    // The full path strings confirm that names with spaces are joined under share/Vorn exactly as
    // installed.
    EXPECT_EQ(getInstallFolder(sub).getChildFile("Presets").getChildFile("Main Log").getFullPathName(),
              prefix.getFullPathName() + "/share/Vorn/Ampliscan ZuDE/Presets/Main Log");
    EXPECT_EQ(getDocumentationFolder(sub), base.getChildFile("Ampliscan ZuDE/Documentation"));
    EXPECT_EQ(getDocumentationFolder(sub).getChildFile("Ampliscan ZuDE User Manual.pdf").getFullPathName(),
              prefix.getFullPathName() + "/share/Vorn/Ampliscan ZuDE/Documentation/Ampliscan ZuDE User Manual.pdf");
    // The prefix's folder name is fixed, so the test fails when the program is run from anywhere
    // other than a stage folder.
    EXPECT_EQ(prefix.getFileName(), "stage");
}
