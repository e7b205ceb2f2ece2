// The command pipe's transport: a byte stream from any number of senders to the listening
// windows of this user, without its meaning (frames and messages are ipc/CommandPipe's). Here it
// is a FIFO in a folder only this user can use; the listening end is created afresh by each
// window and never removed, so that one window leaving does not cut off another.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Platform
{
// $XDG_RUNTIME_DIR/vorn when that variable is set, else /tmp/vorn-<uid>.
juce::File getPipeFolder();

// Creates the folder (mode 0700) when missing. Fails, saying why, when it is not a real folder
// owned by this user with no permissions for group or others.
juce::Result preparePipeFolder(const juce::File& folder);
// The same checks without creating anything (for senders).
juce::Result checkPipeFolder(const juce::File& folder);

// The file senders write and listeners read: <pipeName>_in in the folder.
juce::File getPipeInput(const juce::File& folder, const juce::String& pipeName);
// Created for senders that also expect a reply channel; nothing is ever written to it.
juce::File getPipeOutput(const juce::File& folder, const juce::String& pipeName);

class PipeReader
{
public:
    virtual ~PipeReader() = default;

    enum class Status
    {
        data,        // bytes arrived
        nothing,     // none within the time given
        writersGone, // every sender has closed its end: open a new reader for the next ones
        failed       // the pipe cannot be read any more
    };
    struct Outcome
    {
        Status status = Status::nothing;
        size_t size = 0;
    };

    // Waits at most timeoutMilliseconds for bytes and reads up to capacity of them.
    virtual Outcome read(void* buffer, size_t capacity, int timeoutMilliseconds) = 0;
};

// Makes the pipe in the folder (replacing whatever else stands in its place, under a lock so
// that two windows starting together do not replace each other's) and opens its reading end.
// Nothing, with result saying why, when the folder or the pipe is not this user's own.
std::unique_ptr<PipeReader> openPipeReader(const juce::File& folder, const juce::String& pipeName,
                                           juce::Result& result);

// What a send came to.
enum class PipeSendResult
{
    sent,
    noListener,
    failed
};

// Writes the bytes to the pipe in the folder without waiting for a listener that is not there.
// Senders take turns, so that bytes too many for one atomic write are not cut by another's.
PipeSendResult sendThroughPipe(const juce::File& folder, const juce::String& pipeName, const juce::MemoryBlock& bytes,
                               juce::String& errorText);
} // namespace Platform
