// The command line's arguments as text.
#include "platform/Console.h"

#include <gtest/gtest.h>

TEST(PlatformConsole, TheArgumentsAfterTheProgramsNameAreText)
{
    const char* const take = u8"Übung/Take 1.wav";
    const char* const argv[] = { "ampliscan-cli", "--format", "json", take, "" };

    const auto arguments = Platform::getCommandLineArguments(5, argv);
    juce::StringArray expected { "--format", "json" };
    expected.add(juce::String::fromUTF8(take));
    expected.add({});
    EXPECT_EQ(arguments, expected);
    // One character, not two bytes read as two.
    EXPECT_EQ(arguments[2].length(), 16);
    EXPECT_EQ(arguments[2][0], (juce::juce_wchar) 0xdc);
    EXPECT_TRUE(Platform::getCommandLineArguments(1, argv).isEmpty());
}
