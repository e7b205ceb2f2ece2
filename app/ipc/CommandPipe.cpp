#include "ipc/CommandPipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AMX2
{
namespace InterProcessConnectionCommon
{
void ProcessAudioFileMessage::write(juce::OutputStream& out) const
{
    for (const auto& path : paths)
        if (!path.empty())
        {
            out.write(path.data(), path.size());
            out.writeByte(0);
        }
}

void ProcessAudioFileMessage::read(juce::InputStream& in)
{
    paths.clear();
    juce::MemoryBlock rest;
    in.readIntoMemoryBlock(rest);
    const auto* bytes = static_cast<const char*>(rest.getData());
    const auto* end = bytes + rest.getSize();
    while (bytes < end)
    {
        const auto* zero = std::find(bytes, end, '\0');
        if (zero != bytes)
            paths.emplace_back(bytes, zero);
        bytes = zero == end ? end : zero + 1;
    }
}

juce::MemoryBlock makePayload(const Message& message)
{
    juce::MemoryOutputStream out;
    out.writeInt(message.typeId);
    message.write(out);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeFrame(const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    out.writeInt((int) messageHeaderNumber);
    out.writeInt((int) payload.getSize());
    out.write(payload.getData(), payload.getSize());
    return out.getMemoryBlock();
}

std::optional<std::vector<std::string>> readProcessAudioFilePayload(const juce::MemoryBlock& payload)
{
    if (payload.getSize() < 4)
        return std::nullopt;
    juce::MemoryInputStream in(payload, false);
    if (in.readInt() != ProcessAudioFileMessage::type)
        return std::nullopt;
    ProcessAudioFileMessage message;
    message.read(in);
    return message.paths;
}

namespace
{
juce::uint32 readLittleEndian(const juce::uint8* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
           | ((juce::uint32) bytes[3] << 24);
}

const juce::uint8 headerBytes[4] = { 0xe4, 0x7d, 0x1c, 0x75 };
} // namespace

void FrameDecoder::append(const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
    cut();
}

void FrameDecoder::cut()
{
    size_t start = 0;
    for (;;)
    {
        // Skip to the next header number; keep a tail that may be the start of one.
        const auto header = std::search(buffer.begin() + (std::ptrdiff_t) start, buffer.end(), std::begin(headerBytes),
                                        std::end(headerBytes));
        if (header == buffer.end())
        {
            start = buffer.size() > 3 ? buffer.size() - 3 : 0;
            searchedUntil = 0;
            break;
        }
        if ((size_t) (header - buffer.begin()) != start)
            searchedUntil = 0;
        start = (size_t) (header - buffer.begin());
        if (buffer.size() - start < 8)
            break;

        const auto size = readLittleEndian(buffer.data() + start + 4);
        if (size > maxPayloadSize)
        {
            start += 4;
            searchedUntil = 0;
            continue;
        }

        // A payload never holds the header number: its paths are UTF-8, where 0xe4 is never
        // followed by 0x7d. One found there begins another client's frame, so the frame begun
        // here was left unfinished by its sender and must not swallow the next one.
        const auto payloadStart = start + 8;
        const auto payloadEnd = std::min(buffer.size(), payloadStart + size);
        const auto searchFrom = std::max(payloadStart, start + searchedUntil);
        const auto inner =
            std::search(buffer.begin() + (std::ptrdiff_t) searchFrom, buffer.begin() + (std::ptrdiff_t) payloadEnd,
                        std::begin(headerBytes), std::end(headerBytes));
        if (inner != buffer.begin() + (std::ptrdiff_t) payloadEnd)
        {
            start = (size_t) (inner - buffer.begin());
            searchedUntil = 0;
            continue;
        }
        if (payloadEnd - payloadStart < size)
        {
            // Waits for the rest; what is there was searched, but for a tail that may begin a header.
            searchedUntil = std::max(payloadStart, payloadEnd >= 3 ? payloadEnd - 3 : 0) - start;
            break;
        }

        payloads.emplace_back(buffer.data() + payloadStart, size);
        start = payloadStart + size;
        searchedUntil = 0;
    }
    buffer.erase(buffer.begin(), buffer.begin() + (std::ptrdiff_t) start);
}

std::vector<juce::MemoryBlock> FrameDecoder::takePayloads()
{
    return std::exchange(payloads, {});
}

void FrameDecoder::dropIncompleteFrame()
{
    searchedUntil = 0;
    if (buffer.size() >= 4 && std::equal(std::begin(headerBytes), std::end(headerBytes), buffer.begin()))
        buffer.erase(buffer.begin(), buffer.begin() + 4);
    else
        buffer.clear();
    cut();
}
} // namespace InterProcessConnectionCommon
} // namespace AMX2

namespace CommandPipe
{
juce::File getPipeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    if (runtime.isNotEmpty() && juce::File::isAbsolutePath(runtime))
        return juce::File(runtime).getChildFile("vorn");
    return juce::File("/tmp/vorn-" + juce::String((juce::int64) getuid()));
}

juce::Result checkPipeFolder(const juce::File& folder)
{
    struct stat info
    {
    };
    if (lstat(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail(folder.getFullPathName() + ": " + juce::String(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return juce::Result::fail(folder.getFullPathName() + " is not a folder (a link or another file)");
    if (info.st_uid != getuid())
        return juce::Result::fail(folder.getFullPathName() + " belongs to another user");
    if ((info.st_mode & 077) != 0)
        return juce::Result::fail(folder.getFullPathName() + " can be used by other users (mode "
                                  + juce::String::formatted("%o", (unsigned) (info.st_mode & 0777)) + ")");
    return juce::Result::ok();
}

juce::Result preparePipeFolder(const juce::File& folder)
{
    if (mkdir(folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return juce::Result::fail(folder.getFullPathName() + ": " + juce::String(std::strerror(errno)));
    return checkPipeFolder(folder);
}

juce::File getInputFifo(const juce::File& folder)
{
    return folder.getChildFile(juce::String(pipeName) + "_in");
}

juce::File getOutputFifo(const juce::File& folder)
{
    return folder.getChildFile(juce::String(pipeName) + "_out");
}

SendResult sendFrame(const juce::File& folder, const juce::MemoryBlock& frame, juce::String& errorText)
{
    if (!folder.exists())
    {
        errorText = folder.getFullPathName() + " does not exist";
        return SendResult::noListener;
    }
    if (const auto check = checkPipeFolder(folder); check.failed())
    {
        errorText = check.getErrorMessage();
        return SendResult::failed;
    }

    // Non-blocking: a FIFO nobody reads refuses at once instead of hanging.
    const auto fifo = getInputFifo(folder).getFullPathName();
    const int fd = open(fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        errorText = fifo + ": " + juce::String(std::strerror(errno));
        return errno == ENXIO || errno == ENOENT ? SendResult::noListener : SendResult::failed;
    }

    struct stat info
    {
    };
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != getuid())
    {
        close(fd);
        errorText = fifo + " is not this user's command pipe";
        return SendResult::failed;
    }

    // One write keeps a frame of up to PIPE_BUF bytes whole when several programs send at once;
    // a longer one takes several, and our senders wait for each other's so that no frame is
    // written into the middle of another. A sender that cannot take turns still sends.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    const auto turnName = folder.getChildFile(juce::String(pipeName) + ".send.lock").getFullPathName();
    const int turn = open(turnName.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (turn >= 0 && flock(turn, LOCK_EX | LOCK_NB) != 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(5);

    const auto* bytes = static_cast<const char*>(frame.getData());
    size_t written = 0;
    while (written < frame.getSize())
    {
        const auto n = ::write(fd, bytes + written, frame.getSize() - written);
        if (n > 0)
        {
            written += (size_t) n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (juce::Time::getMillisecondCounter() > deadline)
        {
            errno = ETIMEDOUT;
            break;
        }
        pollfd waitForRoom { fd, POLLOUT, 0 };
        poll(&waitForRoom, 1, 100);
    }
    const int writeError = errno;
    close(fd);
    if (turn >= 0)
        close(turn);
    if (written < frame.getSize())
    {
        errorText = fifo + ": " + juce::String(std::strerror(writeError));
        return writeError == EPIPE ? SendResult::noListener : SendResult::failed;
    }
    return SendResult::sent;
}
} // namespace CommandPipe
