// The command pipe: the frames on the wire, the decoder that must survive any bytes, and the
// listening end taking real clients' frames (its private folder: tests/platform).
#include "CapturingLogger.h"
#include "MessageLoop.h"
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "ipc/AMX2InterProcessConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace AMX2::InterProcessConnectionCommon;

// Copies exactly size() bytes, so zero bytes inside a string built with an explicit length stay in
// the block instead of ending it.
juce::MemoryBlock bytes(const std::string& text)
{
    return juce::MemoryBlock(text.data(), text.size());
}

// Builds a whole wire frame for one path the way a sender does: the encoded payload wrapped by
// makeFrame.
juce::MemoryBlock frameFor(const juce::String& path)
{
    return makeFrame(makePayload(ProcessAudioFileMessage(path)));
}

// Writes a bare header with any size and no payload, so tests can claim sizes that makeFrame would
// never produce; JUCE's writeInt writes four little-endian bytes per int, giving eight bytes in
// all.
juce::MemoryBlock header(juce::uint32 size)
{
    juce::MemoryOutputStream out;
    out.writeInt((int) messageHeaderNumber);
    out.writeInt((int) size);
    return out.getMemoryBlock();
}

// Keeps at most numBytes from the start, clamped to the block's size, to imitate a sender that
// stopped partway through a frame.
juce::MemoryBlock firstBytes(const juce::MemoryBlock& data, size_t numBytes)
{
    return juce::MemoryBlock(data.getData(), std::min(numBytes, data.getSize()));
}

// Concatenates the blocks in order, as they would lie back to back in the FIFO.
juce::MemoryBlock joined(std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& p : parts)
        all.append(p.getData(), p.getSize());
    return all;
}

using Paths = std::vector<std::string>;

// The FIFO that listeners read and clients write, inside the given pipe folder.
juce::File inputFifo(const juce::File& folder)
{
    return Platform::getPipeInput(folder, CommandPipe::pipeName);
}

juce::MemoryBlock frameFor(const Paths& paths)
{
    // An empty list gives a frame whose payload holds no paths.
    return makeFrame(makePayload(ProcessAudioFileMessage(paths)));
}

// The paths of the process-audio-file frames decoded from the bytes, fed in pieces of pieceSize;
// the paths of one frame joined by "+".
juce::StringArray decodePaths(const juce::MemoryBlock& data, size_t pieceSize)
{
    // A fresh decoder for each call, so no partial frame carries over from one case or piece size
    // to the next.
    FrameDecoder decoder;
    juce::StringArray frames;
    // The last piece may be shorter: 10 bytes with pieceSize 4 go in as 4, 4 and 2, so a header or
    // payload is often split across appends.
    for (size_t at = 0; at < data.getSize(); at += pieceSize)
    {
        decoder.append(static_cast<const char*>(data.getData()) + at, std::min(pieceSize, data.getSize() - at));
        // Payloads that are not a valid process-audio-file message give nullopt and are left out
        // of the result.
        for (const auto& payload : decoder.takePayloads())
            if (const auto paths = readProcessAudioFilePayload(payload))
            {
                juce::StringArray joined;
                for (const auto& path : *paths)
                    joined.add(juce::String::fromUTF8(path.data(), (int) path.size()));
                // A frame with no paths joins to an empty string, which is what the "no paths"
                // case expects.
                frames.add(joined.joinIntoString("+"));
            }
    }
    return frames;
}

juce::String joinedPaths(const Paths& paths)
{
    // Builds the string decodePaths would give for one frame holding these paths, in the same
    // order.
    juce::StringArray all;
    for (const auto& path : paths)
        all.add(path);
    return all.joinIntoString("+");
}

// Many long paths: a file manager's large selection, over 64 KiB for 3000.
Paths manyPaths(int count)
{
    Paths paths;
    for (int i = 0; i < count; ++i)
        paths.push_back("/music/a rather long folder name for a large selection/track number " + std::to_string(i)
                        + ".wav");
    return paths;
}

// A client's end held open, as a program that connects and then sends (or never sends).
class Client
{
public:
    // A non-blocking write-only open of a FIFO fails under POSIX when no reader has it open,
    // leaving fd negative; isOpen reports that.
    explicit Client(const juce::File& folder)
        : fd(open(inputFifo(folder).getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK))
    {
    }
    // Tests rely on the destructor closing the end, so leaving a scope acts as a client going
    // away.
    ~Client() { close(); }
    bool isOpen() const { return fd >= 0; }
    void send(const juce::MemoryBlock& data) const
    {
        // The whole block must go in one write; a short write, or -1 from a full pipe under
        // O_NONBLOCK, fails the test.
        ASSERT_EQ(::write(fd, data.getData(), data.getSize()), (ssize_t) data.getSize());
    }
    // Resetting fd makes a second close, including the one in the destructor, do nothing.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd = -1;
};

// Notes what it receives instead of handing it to the settings.
class RecordingConnection : public AMX2InterProcessConnection
{
public:
    void messageReceived(const juce::MemoryBlock& payload) override
    {
        // Keeps a copy, then still passes the payload to the base handler so normal processing
        // happens too.
        payloads.push_back(payload);
        AMX2InterProcessConnection::messageReceived(payload);
    }
    std::vector<juce::MemoryBlock> payloads;
};

class CommandPipeTest : public ::testing::Test
{
protected:
    // Points XDG_RUNTIME_DIR at a temporary folder so the pipe is made inside the test's own
    // folder; the old value is saved first and restored by the destructor.
    CommandPipeTest() : previousRuntime(juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {}))
    {
        setenv("XDG_RUNTIME_DIR", runtime.get().getFullPathName().toRawUTF8(), 1);
    }
    ~CommandPipeTest() override
    {
        setenv("XDG_RUNTIME_DIR", previousRuntime.toRawUTF8(), 1);
        // Deletes the shared AMX2Data instance reached through queue(), so its state does not
        // outlive the test.
        delete AMX2Data::getInstance();
    }

    // The folder the code under test uses inside the runtime folder; tests create, inspect or
    // chmod it here.
    juce::File pipeFolder() const { return runtime.get().getChildFile("vorn"); }
    CommandQueue& queue() { return AMX2Data::getInstance()->getCommandQueue(); }
    // The path that arrived last.
    juce::String command() { return queue().getPaths()[queue().getPaths().size() - 1]; }

    juce::String previousRuntime;
    ScopedTemporaryFolder runtime;
    // Gives a temporary home under which the test builds a real file path to send.
    ScopedTemporaryHome home;
};
} // namespace

// Pins the exact bytes on the wire, so any change to the frame format fails here.
TEST(CommandPipeFrames, AreTheDocumentedBytes)
{
    using namespace std::string_literals;
    const auto frame = frameFor("/tmp/a b/x.wav");
    // The explicit length 27 keeps the closing zero: 8 header bytes, the 4-byte type id, 14 path
    // bytes and 1 zero byte.
    const std::string expected("\xe4\x7d\x1c\x75\x13\x00\x00\x00\x15\x72\xcf\xb9/tmp/a b/x.wav\x00", 27);
    EXPECT_EQ(frame, bytes(expected));
    // Several paths: one after another, each closed by a zero byte; none: the type id alone.
    EXPECT_EQ(frameFor(Paths { "/a.wav", "/B/" }),
              bytes(std::string("\xe4\x7d\x1c\x75\x0f\x00\x00\x00\x15\x72\xcf\xb9/a.wav\x00/B/\x00", 23)));
    // With no paths the payload is the type id alone: 8 + 4 = 12 bytes. Two paths give 12 + 7 + 4
    // = 23.
    EXPECT_EQ(frameFor(Paths {}), bytes(std::string("\xe4\x7d\x1c\x75\x04\x00\x00\x00\x15\x72\xcf\xb9", 12)));

    struct Case
    {
        // nullopt means the payload is rejected; an empty Paths means a valid message that names
        // no files.
        std::string payload;
        std::optional<Paths> paths;
    };
    // The s suffix makes std::string literals of full length; a plain char pointer would stop at
    // the first zero byte.
    const Case cases[] = {
        { "\x15\x72\xcf\xb9/a.wav\x00"s, Paths { "/a.wav" } },
        { "\x15\x72\xcf\xb9/a.wav"s, Paths { "/a.wav" } }, // terminator may be absent
        { "\x15\x72\xcf\xb9/a.wav\x00/b c/\x00"s, Paths { "/a.wav", "/b c/" } },
        { "\x15\x72\xcf\xb9/a.wav\x00\x00/b\x00"s, Paths { "/a.wav", "/b" } },
        { "\x15\x72\xcf\xb9/a.wav\x00/b"s, Paths { "/a.wav", "/b" } },
        // Come to the front.
        { "\x15\x72\xcf\xb9\x00"s, Paths {} },
        { "\x15\x72\xcf\xb9"s, Paths {} },
        { "\x15\x72\xcf"s, std::nullopt },
        { "\x16\x72\xcf\xb9/a.wav\x00"s, std::nullopt },
        { "\x15\x72\xcf\xb9\xc3\xa9t\xc3\xa9.wav\x00"s, Paths { "\xc3\xa9t\xc3\xa9.wav" } },
        // Every byte of a name, even one that is not UTF-8.
        { "\x15\x72\xcf\xb9/q\"'$\\ \n\xff.wav\x00"s, Paths { "/q\"'$\\ \n\xff.wav" } },
    };
    // The payload is printed on failure to show which case went wrong.
    for (const auto& c : cases)
        EXPECT_EQ(readProcessAudioFilePayload(bytes(c.payload)), c.paths) << c.payload;
}

TEST(CommandPipeFrames, PathsGivenAsBytesKeepTheirOrderAndUnreadableOnesAreNamed)
{
    // fromBytes keeps readable UTF-8 paths in their given order, drops empty ones, and moves bytes
    // that are not UTF-8 into unreadableNames.
    const auto batch = PathBatch::fromBytes({ "/b.wav", "", "/bad\xff\xfe.wav", "/\xc3\xa9.wav", "/c\xc3" });
    EXPECT_EQ(batch.paths, juce::StringArray(juce::String("/b.wav"), juce::String::fromUTF8("/\xc3\xa9.wav")));
    // Bad bytes are written as a backslash, x and two hex digits; "/c\xc3" is a two-byte sequence
    // cut short, so it counts as unreadable.
    EXPECT_EQ(batch.unreadableNames, juce::StringArray({ "/bad\\xff\\xfe.wav", "/c\\xc3" }));
    EXPECT_FALSE(batch.isEmpty());
    // Both no input and a single empty path make an empty batch, so an empty path counts for
    // nothing.
    EXPECT_TRUE(PathBatch::fromBytes({}).isEmpty());
    EXPECT_TRUE(PathBatch::fromBytes({ "" }).isEmpty());
}

TEST(CommandPipeFrames, DecoderSkipsBadBytesAndKeepsTheFramesAfterThem)
{
    const auto good = frameFor("/music/good.wav");
    const struct
    {
        const char* name;
        juce::MemoryBlock data;
        // The paths decodePaths must find, in order; every case ends with the good frame, so none
        // may be swallowed.
        juce::StringArray paths;
    } cases[] = {
        { "one frame", good, { "/music/good.wav" } },
        { "two frames", joined({ good, frameFor("/b.flac") }), { "/music/good.wav", "/b.flac" } },
        { "a frame of two paths",
          joined({ frameFor(Paths { "/a.wav", "/b/" }), good }),
          { "/a.wav+/b/", "/music/good.wav" } },
        { "a frame of no paths", joined({ frameFor(Paths {}), good }), { "", "/music/good.wav" } },
        { "a frame of 3000 long paths (over 64 KiB)",
          joined({ frameFor(manyPaths(3000)), good }),
          { joinedPaths(manyPaths(3000)), "/music/good.wav" } },
        { "size over 4 MiB", joined({ header(4 * 1024 * 1024 + 1), good }), { "/music/good.wav" } },
        { "garbage first", joined({ bytes("garbage\xe4\x7d"), good }), { "/music/good.wav" } },
        { "bad header number",
          joined({ bytes(std::string("\xe5\x7d\x1c\x75\x04\0\0\0abcd", 12)), good }),
          { "/music/good.wav" } },
        { "size claims gigabytes", joined({ header(0x7ffffff0), good }), { "/music/good.wav" } },
        { "size beyond int", joined({ header(0x80000000), good }), { "/music/good.wav" } },
        { "payload of 3 bytes", joined({ makeFrame(bytes("abc")), good }), { "/music/good.wav" } },
        { "wrong type id",
          joined({ makeFrame(bytes(std::string("\1\2\3\4/x.wav\0", 11))), good }),
          { "/music/good.wav" } },
        // A sender that stopped halfway, then another client: the FIFO holds both back to back.
        { "half a frame, then another client's",
          joined({ firstBytes(frameFor("/left/unfinished.wav"), 20), good, frameFor("/b.flac") }),
          { "/music/good.wav", "/b.flac" } },
        { "a header and size alone, then another client's", joined({ header(300), good }), { "/music/good.wav" } },
        { "a header cut in its size, then another client's",
          joined({ firstBytes(frameFor("/x.wav"), 6), good }),
          { "/music/good.wav" } },
    };
    // Each case is fed one byte at a time, three at a time, and in 4096-byte pieces; the 3000-path
    // frame still spans several of those.
    for (const auto& c : cases)
        for (size_t piece : { (size_t) 1, (size_t) 3, (size_t) 4096 })
            EXPECT_EQ(decodePaths(c.data, piece), c.paths) << c.name << ", pieces of " << piece;

    // A frame cut short waits for its end; dropped, it leaves the next frame intact.
    FrameDecoder decoder;
    // All but the last five bytes, so the frame can only be incomplete.
    decoder.append(good.getData(), good.getSize() - 5);
    EXPECT_TRUE(decoder.takePayloads().empty());
    EXPECT_TRUE(decoder.hasIncompleteFrame());
    // Dropping discards the partial bytes, so the whole frame appended next is decoded from its
    // own header.
    decoder.dropIncompleteFrame();
    decoder.append(good.getData(), good.getSize());
    const auto payloads = decoder.takePayloads();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(readProcessAudioFilePayload(payloads[0]), Paths { "/music/good.wav" });
}

TEST_F(CommandPipeTest, ListenerRefusesAFolderOthersCanUse)
{
    ASSERT_TRUE(pipeFolder().createDirectory().wasOk());
    // Mode 0777 lets any user write into the folder, which the listener must refuse.
    chmod(pipeFolder().getFullPathName().toRawUTF8(), 0777);
    CapturingLogger logger;
    AMX2InterProcessConnection connection;
    EXPECT_FALSE(connection.isListening());
    EXPECT_TRUE(logger.lines.contains("IPC: ERROR: could not create pipe"));
    EXPECT_FALSE(logger.lines.contains("IPC: successfully created pipe"));
    // The FIFO is not created in a folder that was refused.
    EXPECT_FALSE(inputFifo(pipeFolder()).exists());
    // The window learns it once, with the reason.
    const auto problem = queue().takePipeProblem();
    EXPECT_TRUE(problem.startsWith("The command pipe could not be opened")) << problem;
    EXPECT_TRUE(problem.contains("can be used by other users")) << problem;
    // takePipeProblem clears the message, so a second call gives an empty string.
    EXPECT_EQ(queue().takePipeProblem(), "");

    juce::String error;
    // A refused folder gives failed, not noListener.
    EXPECT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor("/a.wav"), error), CommandPipe::SendResult::failed);
}

TEST_F(CommandPipeTest, ClientsFramesReachTheCommandQueueWhateverCameBefore)
{
    CapturingLogger logger;
    juce::String error;
    // Before any listener exists, sendFrame reports noListener rather than failed.
    EXPECT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor("/a.wav"), error), CommandPipe::SendResult::noListener);

    // Held in a unique_ptr so the listener can be destroyed partway through the test with reset.
    auto connection = std::make_unique<AMX2InterProcessConnection>();
    ASSERT_TRUE(connection->isListening());
    EXPECT_TRUE(logger.lines.contains("IPC: successfully created pipe"));
    EXPECT_TRUE(logger.lines.contains("IPC: connectionMade"));
    struct stat info
    {
    };
    // lstat does not follow a symlink, so the check is on the FIFO itself and not on whatever a
    // link might point to.
    ASSERT_EQ(lstat(inputFifo(pipeFolder()).getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Only the owner may read and write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A client that connects and never sends holds nothing up.
    Client silent(pipeFolder());
    ASSERT_TRUE(silent.isOpen());

    const auto path = home.get().getChildFile("Song.wav").getFullPathName();
    ASSERT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor(path), error), CommandPipe::SendResult::sent) << error;
    ASSERT_TRUE(runUntil([&] { return command() == path; }));

    // Bad frames from one client, then a good one: only the good one arrives.
    {
        // Empties the queue; JUCE's StringArray returns an empty string for an index out of range,
        // so command() gives "" until a new path arrives.
        while (queue().pop())
            ;
        Client client(pipeFolder());
        client.send(makeFrame(bytes("abc")));
        client.send(makeFrame(bytes(std::string("\1\2\3\4/x.wav\0", 11))));
        client.send(bytes("\x01\x02 random bytes \xff\xfe"));
        // A header claiming almost 2 GiB; the decoder must not wait for that payload before
        // reading the good frame after it.
        client.send(header(0x7ffffff0));
        client.send(frameFor("/after/bad.wav"));
        ASSERT_TRUE(runUntil([&] { return command() == "/after/bad.wav"; }));
    }

    // A frame cut in the middle by a client that then goes: the next client's frame still works.
    {
        Client client(pipeFolder());
        const auto cut = frameFor("/never/complete.wav");
        // Four bytes short, then the client closes at the end of the scope.
        client.send(juce::MemoryBlock(cut.getData(), cut.getSize() - 4));
    }
    // With its last writer gone, the listener reads end of file under POSIX; it should log the
    // loss and open its end again.
    silent.close();
    ASSERT_TRUE(runUntil([&] { return logger.lines.contains("IPC: connectionLost()"); }));
    // Searching from index 1 skips the line at index 0, so a second "created" line is needed.
    ASSERT_TRUE(runUntil([&] { return logger.lines.indexOf("IPC: successfully created pipe", false, 1) >= 0; }));
    const int lost = logger.lines.indexOf("IPC: connectionLost()");
    // The reopening must be logged after the loss, not before it.
    EXPECT_GT(logger.lines.indexOf("IPC: successfully created pipe", false, lost), lost);

    // The cut frame's bytes must not be joined onto this one.
    ASSERT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor("/next/client.wav"), error), CommandPipe::SendResult::sent);
    ASSERT_TRUE(runUntil([&] { return command() == "/next/client.wav"; }));

    // Leaving keeps the FIFO for other instances.
    connection.reset();
    EXPECT_TRUE(logger.lines.contains("IPC: dtor end"));
    // The FIFO file stays after the listener is destroyed, so other instances can still use it.
    EXPECT_TRUE(inputFifo(pipeFolder()).exists());
    EXPECT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor("/a.wav"), error), CommandPipe::SendResult::noListener);
}

TEST_F(CommandPipeTest, TwoListenersShareThePipeAndEachFrameReachesOne)
{
    CapturingLogger logger;
    // Two listeners in the same pipe folder; the count below shows that both opened it.
    RecordingConnection first, second;
    int created = 0;
    for (const auto& line : logger.lines)
        created += line == "IPC: successfully created pipe" ? 1 : 0;
    EXPECT_EQ(created, 2);

    juce::String error;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor("/f" + juce::String(i) + ".wav"), error),
                  CommandPipe::SendResult::sent);
    ASSERT_TRUE(runUntil([&] { return first.payloads.size() + second.payloads.size() >= 20; }));
    // After the total reaches 20, the loop keeps running a little longer, so a frame delivered
    // twice would push the count past 20.
    runMessageLoop(100);
    EXPECT_EQ(first.payloads.size() + second.payloads.size(), 20u);
    // Each payload must be a whole, valid message, not two frames mixed together.
    for (const auto* connection : { &first, &second })
        for (const auto& payload : connection->payloads)
            EXPECT_TRUE(readProcessAudioFilePayload(payload).has_value());
}

TEST_F(CommandPipeTest, EveryFrameIsQueuedWhenManyClientsSendAtOnce)
{
    AMX2InterProcessConnection connection;
    ASSERT_TRUE(connection.isListening());

    // One after another: in the order sent.
    juce::String error;
    juce::StringArray sent;
    for (int i = 0; i < 10; ++i)
    {
        sent.add("/in/order/" + juce::String(i) + ".wav");
        ASSERT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor(sent[i]), error), CommandPipe::SendResult::sent);
    }
    ASSERT_TRUE(runUntil([&] { return queue().getPaths().size() >= 10; }));
    // Sent one after another from a single thread, the paths must come out in exactly that order.
    EXPECT_EQ(queue().getPaths(), sent);
    while (queue().pop())
        ;

    // Forty at once, as forty `ampliscan-cli --send` started together: every one arrives.
    std::vector<std::thread> senders;
    // Atomic because each sender thread may increment it.
    std::atomic<int> failed { 0 };
    for (int i = 0; i < 40; ++i)
        senders.emplace_back(
            [&, i]
            {
                // Each thread keeps its own error string instead of sharing the test's.
                juce::String senderError;
                if (CommandPipe::sendFrame(pipeFolder(), frameFor("/at/once/" + juce::String(i) + ".wav"), senderError)
                    != CommandPipe::SendResult::sent)
                    ++failed;
            });
    // All sends have finished before the failure count is checked.
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(runUntil([&] { return queue().getPaths().size() >= 40; }));
    runMessageLoop(100);
    auto arrived = queue().getPaths();
    // Concurrent sends arrive in no set order, so both lists are sorted before comparing.
    arrived.sort(true);
    juce::StringArray expected;
    for (int i = 0; i < 40; ++i)
        expected.add("/at/once/" + juce::String(i) + ".wav");
    expected.sort(true);
    EXPECT_EQ(arrived, expected);
}

TEST_F(CommandPipeTest, AHalfFrameDoesNotSwallowTheNextClientsFrame)
{
    AMX2InterProcessConnection connection;
    ASSERT_TRUE(connection.isListening());

    // A client sends half a frame and keeps its end open; another sends a whole one meanwhile.
    Client stalled(pipeFolder());
    ASSERT_TRUE(stalled.isOpen());
    // 16 bytes: the 8-byte header and only part of the payload.
    stalled.send(firstBytes(frameFor("/stalled/client.wav"), 16));
    // Gives the listener time to read the partial bytes before the next client writes.
    runMessageLoop(50);
    juce::String error;
    ASSERT_EQ(CommandPipe::sendFrame(pipeFolder(), frameFor("/next/client.wav"), error), CommandPipe::SendResult::sent);
    ASSERT_TRUE(runUntil([&] { return queue().getPaths().contains("/next/client.wav"); }));

    // A frame spread over two opens of the FIFO: its second half does not swallow what follows.
    stalled.close();
    {
        Client first(pipeFolder());
        // 12 bytes: the header and the 4-byte type id, then this client closes.
        first.send(firstBytes(frameFor("/spread/over/two.wav"), 12));
    }
    {
        Client second(pipeFolder());
        const auto frame = frameFor("/spread/over/two.wav");
        // The rest of the same frame, from a new open of the FIFO, followed by a complete frame.
        second.send(juce::MemoryBlock(static_cast<const char*>(frame.getData()) + 12, frame.getSize() - 12));
        second.send(frameFor("/after/the/spread.wav"));
    }
    ASSERT_TRUE(runUntil([&] { return queue().getPaths().contains("/after/the/spread.wav"); }));
    // Joining all paths allows one search to show that nothing from the stalled client was ever
    // queued.
    EXPECT_FALSE(queue().getPaths().joinIntoString("|").contains("stalled"));
}

TEST_F(CommandPipeTest, ALargeSelectionArrivesAsOneBatchWhileOthersSend)
{
    AMX2InterProcessConnection connection;
    ASSERT_TRUE(connection.isListening());

    // A file manager's selection of 3000 files (well over one atomic write) while twenty
    // `ampliscan-cli --send` send at the same moment: no frame is written into another.
    const auto selection = manyPaths(3000);
    std::vector<std::thread> senders;
    std::atomic<int> failed { 0 }, done { 0 };
    // i runs from 0 to 20 inclusive, giving 21 senders: i == 10 sends the selection, the other 20
    // send one path each.
    for (int i = 0; i <= 20; ++i)
        senders.emplace_back(
            [&, i]
            {
                juce::String error;
                const auto frame = i == 10 ? frameFor(selection) : frameFor("/single/" + juce::String(i) + ".wav");
                if (CommandPipe::sendFrame(pipeFolder(), frame, error) != CommandPipe::SendResult::sent)
                    ++failed;
                // Counts finished sends whatever their result, so the wait below knows when every
                // sender is done.
                ++done;
            });
    // The listener reopens its end on the message thread when every sender has closed its own.
    std::vector<PathBatch> arrived;
    // Empties the queue as it waits and allows a longer limit, since 3000 paths take many reads.
    const auto ok = runUntil(
        [&]
        {
            while (auto batch = queue().pop())
                arrived.push_back(*batch);
            return done == 21 && arrived.size() >= 21;
        },
        20000);
    for (auto& sender : senders)
        sender.join();
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(ok) << arrived.size();
    runMessageLoop(100);
    // Nothing more arrives after the 21 batches.
    EXPECT_TRUE(queue().isEmpty());
    int singles = 0;
    for (const auto& batch : arrived)
    {
        // Any batch that is not a single path must be the whole selection in order, so a selection
        // split or mixed with other frames fails.
        if (batch.paths.size() == 1 && batch.paths[0].startsWith("/single/"))
            ++singles;
        else
            EXPECT_EQ(batch.paths, PathBatch::fromBytes(selection).paths);
    }
    // Exactly 20 single-path batches alongside the one selection.
    EXPECT_EQ(singles, 20);
}
