// Replacing a file in one step: the new bytes whole or the old file as it was, nothing left
// beside it, and every failure with the system's reason.
#include "FileSizeLimit.h"
#include "TestFolders.h"

#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace
{
juce::String replace(const juce::File& target, const std::string& bytes)
{
    return Platform::replaceFileAtomically(target, bytes.data(), bytes.size());
}

std::string contentOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

int numFilesIn(const juce::File& folder)
{
    return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories); // hidden ones too
}
} // namespace

TEST(PlatformAtomicFile, TheNewBytesReplaceTheOldOnesWholeAndNothingIsLeftBeside)
{
    ScopedTemporaryFolder folder;
    const auto target = folder.get().getChildFile("Song_log.txt");

    EXPECT_EQ(replace(target, "first"), "");
    EXPECT_EQ(contentOf(target), "first");
    const std::string binary("\r\n\0\xff tail", 8);
    EXPECT_EQ(replace(target, binary), "");
    EXPECT_EQ(contentOf(target), binary);
    EXPECT_EQ(replace(target, ""), "");
    EXPECT_EQ(target.getSize(), 0);
    EXPECT_EQ(numFilesIn(folder.get()), 1);
}

TEST(PlatformAtomicFile, AFailureKeepsTheOldFileAndSaysWhy)
{
    ScopedTemporaryFolder folder;
    const auto target = folder.get().getChildFile("Song_log.txt");
    ASSERT_EQ(replace(target, "kept"), "");

    // A write cut short (a file size limit here, as a full disk would) leaves the old file.
    {
        ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isActive());
        const auto why = replace(target, std::string(5000, 'x'));
        limit.lift();
        EXPECT_EQ(why, "File too large");
    }
    EXPECT_EQ(contentOf(target), "kept");
    EXPECT_EQ(numFilesIn(folder.get()), 1);

    // A folder in the file's place, a folder that is gone.
    const auto blocked = folder.get().getChildFile("Blocked_log.txt");
    ASSERT_TRUE(blocked.getChildFile("inside.txt").create());
    EXPECT_EQ(replace(blocked, "new"), "Is a directory");
    EXPECT_TRUE(blocked.getChildFile("inside.txt").existsAsFile());
    EXPECT_EQ(replace(folder.get().getChildFile("Gone/x_log.txt"), "new"), "No such file or directory");
    EXPECT_EQ(numFilesIn(folder.get()), 2);
}

TEST(PlatformAtomicFile, WhatMayNotBeWrittenIsToldBeforehand)
{
    ScopedTemporaryFolder folder;
    const auto plain = folder.get().getChildFile("Plain File");
    ASSERT_TRUE(plain.replaceWithText("not a folder"));

    EXPECT_EQ(Platform::whyFolderIsNotWritable(folder.get()), "");
    EXPECT_EQ(Platform::whyFolderIsNotWritable(folder.get().getChildFile("Gone")), "No such file or directory");
    EXPECT_EQ(Platform::whyFolderIsNotWritable(plain), "Not a directory");
    EXPECT_EQ(Platform::whyFileIsNotWritable(plain), "");

    // Root may write anywhere.
    if (geteuid() != 0)
    {
        ASSERT_TRUE(plain.setReadOnly(true));
        EXPECT_EQ(Platform::whyFileIsNotWritable(plain), "Permission denied");
        const auto locked = folder.get().getChildFile("Locked");
        ASSERT_TRUE(locked.createDirectory() && locked.setReadOnly(true));
        EXPECT_EQ(Platform::whyFolderIsNotWritable(locked), "Permission denied");
        locked.setReadOnly(false);
        plain.setReadOnly(false);
    }
}
