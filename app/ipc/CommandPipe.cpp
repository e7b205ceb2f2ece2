/*
 * Builds and parses the command pipe's bytes. makePayload writes a message's type id before its
 * data, and makeFrame wraps that payload in the header number and size. On the receiving side,
 * FrameDecoder collects bytes and cut extracts every finished payload after each append or drop.
 * readProcessAudioFilePayload turns one payload back into paths. sendFrame only forwards a
 * finished frame to the platform transport under the pipe's name.
 */
#include "ipc/CommandPipe.h"

#include <algorithm>

namespace AMX2
{
namespace InterProcessConnectionCommon
{
void ProcessAudioFileMessage::write(juce::OutputStream& out) const
{
    for (const auto& path : paths)
        if (!path.empty())
        {
            // Each path is closed by a zero byte; an empty one is skipped because it would read
            // back as nothing.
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
        // A last path without its closing zero is kept, and consecutive zeros yield nothing: the
        // bytes a,0,0,b read as the paths a and b.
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
    // readInt reads little-endian, matching writeInt in makePayload.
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
            // With no header found, all but the last three bytes go, since those three could
            // complete a header with the next piece. Example: after a frame ending at byte 15 is
            // consumed, start becomes 12.
            start = buffer.size() > 3 ? buffer.size() - 3 : 0;
            searchedUntil = 0;
            break;
        }
        // A header found anywhere other than at start begins a different frame, so the old search
        // offset no longer applies.
        if ((size_t) (header - buffer.begin()) != start)
            searchedUntil = 0;
        start = (size_t) (header - buffer.begin());
        if (buffer.size() - start < 8)
            break;

        const auto size = readLittleEndian(buffer.data() + start + 4);
        if (size > maxPayloadSize)
        {
            // Stepping past these four bytes lets the search continue after the false header.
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
            // The unfinished frame is discarded along with everything before the inner header.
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
    // Any frame still waiting now starts at index 0, which dropIncompleteFrame relies on.
    buffer.erase(buffer.begin(), buffer.begin() + (std::ptrdiff_t) start);
}

std::vector<juce::MemoryBlock> FrameDecoder::takePayloads()
{
    return std::exchange(payloads, {});
}

void FrameDecoder::dropIncompleteFrame()
{
    searchedUntil = 0;
    // Removing only the four header bytes lets cut look for a later header among the bytes kept.
    // Without a header at the front, the buffer holds only a tail of at most three bytes and is
    // cleared.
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
SendResult sendFrame(const juce::File& folder, const juce::MemoryBlock& frame, juce::String& errorText)
{
    return Platform::sendThroughPipe(folder, pipeName, frame, errorText);
}
} // namespace CommandPipe
