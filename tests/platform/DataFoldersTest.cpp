// The per-user folders the system sets aside for programs.
#include "TestFolders.h"

#include "platform/DataFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(PlatformDataFolders, ApplicationDataLivesInTheConfigFolder)
{
    ScopedTemporaryHome home;
    // The folder is resolved below the temporary home, and the check shows nothing gets created.
    EXPECT_EQ(Platform::getApplicationDataFolder(), home.get().getChildFile(".config"));
    // Computing a folder creates nothing.
    EXPECT_FALSE(home.get().getChildFile(".config").exists());
}

TEST(PlatformDataFolders, TheUsersOwnDataFollowsXdgDataHome)
{
    ScopedTemporaryHome home;
    const auto previous = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // Records separately whether the variable was set, since the read returns the empty default
    // when it is unset.
    const bool hadValue = getenv("XDG_DATA_HOME") != nullptr;
    const struct
    {
        const char* value;
        juce::File expected;
    } cases[] = {
        { nullptr, home.get().getChildFile(".local/share") },
        { "", home.get().getChildFile(".local/share") },
        { "relative/data", home.get().getChildFile(".local/share") },
        { "/srv/data", juce::File("/srv/data") },
    };
    for (const auto& c : cases)
    {
        if (c.value == nullptr)
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", c.value, 1);
        EXPECT_EQ(Platform::getUserDataFolder(), c.expected) << (c.value != nullptr ? c.value : "(unset)");
    }
    // Restores the variable's earlier state, unset or set.
    if (hadValue)
        setenv("XDG_DATA_HOME", previous.toRawUTF8(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // Resolving these folders created nothing on disk.
    EXPECT_FALSE(home.get().getChildFile(".local").exists());
}
