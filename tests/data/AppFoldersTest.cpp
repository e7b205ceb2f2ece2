#include "data/AppFolders.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

TEST(AppFolders, PerUserFoldersLiveBelowTheConfigFolder)
{
    ScopedTemporaryHome home;
    const auto vorn = home.get().getChildFile(".config/Vorn");
    const juce::String sub = "Ampliscan ZuDE";

    EXPECT_EQ(getAppDataFolder(sub), vorn.getChildFile("Ampliscan ZuDE"));
    EXPECT_EQ(getLogsFolder(sub), vorn.getChildFile("Ampliscan ZuDE/Logs"));
    EXPECT_EQ(getLogsFolder("X"), getAppDataFolder("X").getChildFile("Logs"));
    // An empty name gives the Vorn folder itself.
    EXPECT_EQ(getAppDataFolder(""), vorn);
    EXPECT_EQ(getLogsFolder(""), vorn.getChildFile("Logs"));
    EXPECT_EQ(getAppDataFolder(sub).getChildFile("Settings/Ampliscan ZuDE.settings").getFullPathName(),
              home.get().getFullPathName() + "/.config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");

    // Computing a folder creates nothing.
    EXPECT_FALSE(home.get().getChildFile(".config").exists());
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
    EXPECT_EQ(getInstallFolder(sub).getChildFile("Presets").getChildFile("Main Log").getFullPathName(),
              prefix.getFullPathName() + "/share/Vorn/Ampliscan ZuDE/Presets/Main Log");
    EXPECT_EQ(getDocumentationFolder(sub), base.getChildFile("Ampliscan ZuDE/Documentation"));
    EXPECT_EQ(getDocumentationFolder(sub).getChildFile("Ampliscan ZuDE User Manual.pdf").getFullPathName(),
              prefix.getFullPathName() + "/share/Vorn/Ampliscan ZuDE/Documentation/Ampliscan ZuDE User Manual.pdf");
    EXPECT_EQ(prefix.getFileName(), "stage");
}
