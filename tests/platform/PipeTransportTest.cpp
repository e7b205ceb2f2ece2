// The command pipe's transport: the private folder it lives in, and bytes from senders reaching
// a reader. (What the bytes mean, and the listening window: tests/ipc.)
#include "TestFolders.h"

#include "platform/PipeTransport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Base name for the pipe's files; for example, getPipeInput turns it into "Test_Pipe_in".
const juce::String pipeName = "Test_Pipe";

// Gives each test its own temporary runtime folder. pipeFolder names a "vorn" child that is not
// created until a test prepares it.
class PlatformPipeTransport : public ::testing::Test
{
protected:
    juce::File pipeFolder() const { return runtime.get().getChildFile("vorn"); }

    ScopedTemporaryFolder runtime;
};

// Copies by length, so embedded zero bytes are kept.
juce::MemoryBlock bytes(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}
} // namespace

TEST(PlatformPipeFolder, FollowsXdgRuntimeDir)
{
    // setenv changes the whole process, so the previous value is saved here and put back at 387.
    const auto previous = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    // An absolute XDG_RUNTIME_DIR gets a "vorn" folder inside it.
    EXPECT_EQ(Platform::getPipeFolder(), juce::File("/run/user/1234/vorn"));
    // An empty or relative value is refused and falls back to /tmp/vorn-<uid>; for example, uid
    // 1000 gives /tmp/vorn-1000.
    for (const char* unusable : { "", "relative/run" })
    {
        setenv("XDG_RUNTIME_DIR", unusable, 1);
        EXPECT_EQ(Platform::getPipeFolder(), juce::File("/tmp/vorn-" + juce::String((int) getuid()))) << unusable;
    }
    setenv("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
}

TEST_F(PlatformPipeTransport, FolderIsPrivateToTheUser)
{
    ASSERT_TRUE(Platform::preparePipeFolder(pipeFolder()).wasOk());
    struct stat info
    {
    };
    ASSERT_EQ(lstat(pipeFolder().getFullPathName().toRawUTF8(), &info), 0);
    // Masks off the file type, leaving only the permission bits, which must be 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(Platform::preparePipeFolder(pipeFolder()).wasOk()); // again: already there

    chmod(pipeFolder().getFullPathName().toRawUTF8(), 0777);
    // checkPipeFolder fails when group or others have any bit: 0777 here and 0750 next are both
    // refused.
    EXPECT_TRUE(Platform::checkPipeFolder(pipeFolder()).failed());
    chmod(pipeFolder().getFullPathName().toRawUTF8(), 0750);
    EXPECT_TRUE(Platform::checkPipeFolder(pipeFolder()).failed());

    const auto elsewhere = runtime.get().getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory().wasOk());
    chmod(elsewhere.getFullPathName().toRawUTF8(), 0700);
    const auto link = runtime.get().getChildFile("link");
    ASSERT_EQ(symlink(elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A symbolic link is refused even though its target is a private folder, since lstat sees the
    // link itself.
    EXPECT_TRUE(Platform::checkPipeFolder(link).failed());

    // Only root can hand a folder to another user.
    if (geteuid() == 0)
    {
        // chown to another uid works only as root. The check must then fail with a message naming
        // another user.
        ASSERT_EQ(chown(elsewhere.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        const auto result = Platform::checkPipeFolder(elsewhere);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains("another user"));
    }
}

TEST_F(PlatformPipeTransport, ReadersGetTheSendersBytesAndHearWhenTheyAreGone)
{
    juce::String error;
    // Before any reader exists, the folder is missing, so the result is noListener and error names
    // the missing folder.
    EXPECT_EQ(Platform::sendThroughPipe(pipeFolder(), pipeName, bytes("early"), error),
              Platform::PipeSendResult::noListener);
    EXPECT_EQ(error, pipeFolder().getFullPathName() + " does not exist");

    auto result = juce::Result::fail("not tried");
    // result starts as a failure, so its being ok afterwards shows that openPipeReader wrote it.
    // The reader creates the folder and the pipe files.
    const auto reader = Platform::openPipeReader(pipeFolder(), pipeName, result);
    ASSERT_NE(reader, nullptr) << result.getErrorMessage();
    EXPECT_TRUE(result.wasOk());
    EXPECT_EQ(Platform::getPipeInput(pipeFolder(), pipeName), pipeFolder().getChildFile("Test_Pipe_in"));
    EXPECT_TRUE(Platform::getPipeOutput(pipeFolder(), pipeName).exists());

    char buffer[64] = {};
    // With no sender, the read gives up after 20 ms with status nothing.
    EXPECT_EQ(reader->read(buffer, sizeof(buffer), 20).status, Platform::PipeReader::Status::nothing);

    // Eleven bytes including a zero, showing that the transport carries bytes rather than
    // terminated text.
    const std::string sent("hello\0world", 11);
    ASSERT_EQ(Platform::sendThroughPipe(pipeFolder(), pipeName, bytes(sent), error), Platform::PipeSendResult::sent)
        << error;
    // got.size tells how many of the 64 buffer bytes were filled.
    auto got = reader->read(buffer, sizeof(buffer), 10000);
    ASSERT_EQ(got.status, Platform::PipeReader::Status::data);
    EXPECT_EQ(std::string(buffer, got.size), sent);

    // The sender has closed its end, and no other is open.
    got = reader->read(buffer, sizeof(buffer), 10000);
    // Once the only sender has closed its end, the next read reports writersGone instead of
    // waiting out the timeout.
    EXPECT_EQ(got.status, Platform::PipeReader::Status::writersGone);

    // A second reader on the same pipe, as a second window: what a sender writes reaches one.
    const auto second = Platform::openPipeReader(pipeFolder(), pipeName, result);
    ASSERT_NE(second, nullptr) << result.getErrorMessage();
    // The first reader is still open; the bytes are read here through the second.
    ASSERT_EQ(Platform::sendThroughPipe(pipeFolder(), pipeName, bytes("again"), error), Platform::PipeSendResult::sent);
    got = second->read(buffer, sizeof(buffer), 10000);
    ASSERT_EQ(got.status, Platform::PipeReader::Status::data);
    EXPECT_EQ(std::string(buffer, got.size), "again");
}

TEST_F(PlatformPipeTransport, WhatStandsInThePipesPlaceIsReplaced)
{
    ASSERT_TRUE(Platform::preparePipeFolder(pipeFolder()).wasOk());
    const auto input = Platform::getPipeInput(pipeFolder(), pipeName);
    // A plain file now stands where the pipe's input belongs.
    ASSERT_TRUE(input.replaceWithText("a plain file"));

    auto result = juce::Result::ok();
    const auto reader = Platform::openPipeReader(pipeFolder(), pipeName, result);
    ASSERT_NE(reader, nullptr) << result.getErrorMessage();
    struct stat info
    {
    };
    ASSERT_EQ(lstat(input.getFullPathName().toRawUTF8(), &info), 0);
    // The plain file was replaced by a FIFO readable and writable only by its owner.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A folder others may use gets no pipe.
    chmod(pipeFolder().getFullPathName().toRawUTF8(), 0777);
    // With the folder made 0777, no reader is opened, and the message quotes the mode.
    EXPECT_EQ(Platform::openPipeReader(pipeFolder(), pipeName, result), nullptr);
    EXPECT_TRUE(result.getErrorMessage().contains("can be used by other users (mode 777)")) << result.getErrorMessage();
    juce::String error;
    // Sending reports failed rather than noListener, with the same message the reader got.
    EXPECT_EQ(Platform::sendThroughPipe(pipeFolder(), pipeName, bytes("x"), error), Platform::PipeSendResult::failed);
    EXPECT_EQ(error, result.getErrorMessage());
}
