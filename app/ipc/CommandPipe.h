// The command pipe through which another program hands a running instance a file to analyse:
// the messages it carries and how frames are cut from the byte stream; its transport is
// platform/PipeTransport. The listening end is AMX2InterProcessConnection; `ampliscan-cli --send`
// is a client.
//
// Wire format, little-endian: header number 0x751c7de4, payload size n, n payload bytes. The
// payload of a process-audio-file message is its type id 0xb9cf7215 followed by paths, each in
// UTF-8 and closed by a zero byte. The paths of one frame are one batch (a file manager's
// selection); a frame without paths asks the window to come to the front.
#pragma once

#include "platform/PipeTransport.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace AMX2
{
namespace InterProcessConnectionCommon
{
constexpr juce::uint32 messageHeaderNumber = 0x751c7de4;
// Room for the longest command line a file manager can start us with; anything claiming more is
// not one of our frames.
constexpr juce::uint32 maxPayloadSize = 4 * 1024 * 1024;

class Message
{
public:
    explicit Message(juce::int32 type) : typeId(type) {}
    virtual ~Message() = default;

    // The message's own data; the type id precedes it on the wire.
    virtual void write(juce::OutputStream& out) const = 0;
    virtual void read(juce::InputStream& in) = 0;

    const juce::int32 typeId;
};

class ProcessAudioFileMessage : public Message
{
public:
    static constexpr juce::int32 type = (juce::int32) 0xb9cf7215;

    ProcessAudioFileMessage() : Message(type) {}
    explicit ProcessAudioFileMessage(const juce::String& filePath) : Message(type), paths { filePath.toStdString() } {}
    // Each path as its bytes: a name that is not valid UTF-8 travels as it is, to be named by the
    // window rather than replaced by another.
    explicit ProcessAudioFileMessage(std::vector<std::string> pathBytes) : Message(type), paths(std::move(pathBytes)) {}

    void write(juce::OutputStream& out) const override;
    void read(juce::InputStream& in) override;

    // Empty ones are left out: they name nothing.
    std::vector<std::string> paths;
};

// The payload of a message: its type id, then its data.
juce::MemoryBlock makePayload(const Message& message);
// A whole frame: header number, size, payload.
juce::MemoryBlock makeFrame(const juce::MemoryBlock& payload);

// The paths of a process-audio-file payload as their bytes, in order (a last one without its zero
// byte too); none for a payload that only asks the window to come to the front; nothing for a
// payload of another kind or too short.
std::optional<std::vector<std::string>> readProcessAudioFilePayload(const juce::MemoryBlock& payload);

// Cuts frames from bytes as they arrive, in pieces of any size. Bytes that do not start a frame
// are skipped up to the next header number, and a header that claims more than maxPayloadSize
// is skipped too, so a bad frame never stops the frames after it and never allocates much. A
// frame whose payload runs into another header number was left unfinished by its sender (the
// FIFO mixes the bytes of every client): it is dropped, and the next frame starts there.
class FrameDecoder
{
public:
    void append(const void* data, size_t size);
    // The payloads of the frames completed so far, in order.
    std::vector<juce::MemoryBlock> takePayloads();
    // Drops a frame left unfinished (a sender that stopped halfway), keeping what follows it.
    void dropIncompleteFrame();
    bool hasIncompleteFrame() const { return !buffer.empty(); }

private:
    void cut();

    std::vector<juce::uint8> buffer;
    std::vector<juce::MemoryBlock> payloads;
    size_t searchedUntil = 0; // how far the waiting frame's payload was searched, from its start
};
} // namespace InterProcessConnectionCommon
} // namespace AMX2

namespace CommandPipe
{
inline const char* const pipeName = "Vorn_AMX2_IPC_Pipe_Rk4sWq9Tb";

using SendResult = Platform::PipeSendResult;

// Writes one frame to the command pipe in the folder (Platform::getPipeFolder() for the windows
// of this user) without waiting for a listener that is not there.
SendResult sendFrame(const juce::File& folder, const juce::MemoryBlock& frame, juce::String& errorText);
} // namespace CommandPipe
