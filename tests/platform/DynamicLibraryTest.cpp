// Loading a shared library by its path: its members found by name, and a file that is no
// library refused with the system's reason.
#include "TestFolders.h"

#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

TEST(PlatformDynamicLibrary, ALoadedLibraryFindsItsMembersByName)
{
    juce::String problem;
    // The macro names the library file to load. problem is filled only when loading fails, so
    // after a success it is expected to stay empty.
    const auto library = Platform::loadDynamicLibrary(juce::File(AMPLISCAN_TEST_LIBRARY), problem);
    ASSERT_NE(library, nullptr) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_NE(library->findSymbol("amx2libGetAbiTag"), nullptr);
    // A name the library does not export yields nullptr rather than an error.
    EXPECT_EQ(library->findSymbol("noSuchMemberAnywhere"), nullptr);

    // Only the platform's suffix is appended. The base already starts with "lib", and nothing more
    // is put in front of it.
    EXPECT_EQ(Platform::dynamicLibraryFileName("libVornAmpliscan2"), "libVornAmpliscan2.so");
}

TEST(PlatformDynamicLibrary, WhatCannotBeLoadedIsRefusedWithTheSystemsReason)
{
    ScopedTemporaryFolder folder;
    const auto notALibrary = folder.get().getChildFile("libBroken.so");
    ASSERT_TRUE(notALibrary.replaceWithText(juce::String::repeatedString("not a library ", 100)));

    // Each case pairs a file with words from the system loader's reason: one file holds plain text
    // bytes, and one path does not exist.
    const struct
    {
        const char* what;
        juce::File file;
        const char* reason;
    } cases[] = {
        { "not a library", notALibrary, "invalid ELF header" },
        { "missing", folder.get().getChildFile("libGone.so"), "No such file or directory" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::String problem;
        EXPECT_EQ(Platform::loadDynamicLibrary(c.file, problem), nullptr);
        // The message wraps the loader's text as "dlopen() failed (<full path>: <reason>)". The
        // start, the reason and the closing bracket are checked separately, so the rest of the
        // system's wording does not matter.
        EXPECT_TRUE(problem.startsWith("dlopen() failed (" + c.file.getFullPathName() + ": ")) << problem;
        EXPECT_TRUE(problem.contains(c.reason)) << problem;
        EXPECT_TRUE(problem.endsWith(")")) << problem;
    }
}
