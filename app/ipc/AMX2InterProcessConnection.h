// The listening end of the command pipe. Every running instance reads the same FIFO in the
// user's private pipe folder; a process-audio-file message adds its paths as one batch to the
// command queue of AMX2Data, which the window analyses batch by batch. A pipe that cannot be opened at start
// leaves its reason in that queue, for the window to tell once. Frames are cut by our own decoder, so a bad or
// oversized frame is skipped and the frames after it still arrive. Callbacks run on the message thread.
#pragma once

#include "ipc/CommandPipe.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class AMX2InterProcessConnection : private juce::Thread
{
public:
    // Creates the pipe (or says why it could not in the diagnostic log) and starts listening.
    AMX2InterProcessConnection();
    ~AMX2InterProcessConnection() override;

    bool isListening() const { return reader != nullptr; }

    virtual void connectionMade();
    // The last client closed its end: the pipe is opened again for the next one.
    virtual void connectionLost();
    virtual void messageReceived(const juce::MemoryBlock& payload);

private:
    bool createPipe();
    void closePipe();
    void run() override;

    std::unique_ptr<Platform::PipeReader> reader;
    juce::String lastProblem;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AMX2InterProcessConnection)
    JUCE_DECLARE_NON_COPYABLE(AMX2InterProcessConnection)
};
