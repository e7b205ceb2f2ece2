/*
 * Listens on the command pipe on a background thread and delivers decoded messages on the message
 * thread. The constructor opens the reader and starts the thread. run feeds each chunk it reads to
 * a FrameDecoder and posts every completed payload to messageReceived, which queues its paths as
 * one batch in AMX2Data's command queue. When the last writer closes, run posts connectionLost and
 * ends; connectionLost then reopens the pipe and starts the thread again.
 */
#include "ipc/AMX2InterProcessConnection.h"

#include "data/AMX2Data.h"

namespace
{
void log(const juce::String& message)
{
    juce::Logger::writeToLog("IPC: " + message);
}
} // namespace

AMX2InterProcessConnection::AMX2InterProcessConnection() : juce::Thread("IPC pipe reader")
{
    log("ctor");
    // Only a failure here reaches the command queue; a failed reopen from connectionLost is only
    // logged and kept in lastProblem.
    if (!createPipe())
        AMX2Data::getInstance()->getCommandQueue().setPipeProblem(
            "The command pipe could not be opened, so other programs (ampliscan-cli --send too) cannot hand files "
            "to this window: "
            + lastProblem);
    log("ctor end");
}

AMX2InterProcessConnection::~AMX2InterProcessConnection()
{
    log("dtor");
    closePipe();
    log("dtor end");
}

bool AMX2InterProcessConnection::createPipe()
{
    // The new end is opened before the old one is closed: a FIFO without any reader drops what
    // is buffered in it and turns clients away.
    auto result = juce::Result::ok();
    auto newReader = Platform::openPipeReader(Platform::getPipeFolder(), CommandPipe::pipeName, result);

    closePipe();
    if (newReader == nullptr)
    {
        log("ERROR: could not create pipe");
        log(result.getErrorMessage());
        lastProblem = result.getErrorMessage();
        return false;
    }

    reader = std::move(newReader);
    // Started only after reader is set, because run reads through it without checking for null.
    startThread();
    log("successfully created pipe");
    connectionMade();
    return true;
}

void AMX2InterProcessConnection::closePipe()
{
    signalThreadShouldExit();
    // Waits up to 2000 ms for run to see threadShouldExit before the reader is destroyed.
    stopThread(2000);
    reader = nullptr;
}

void AMX2InterProcessConnection::connectionMade()
{
    log("connectionMade");
}

void AMX2InterProcessConnection::connectionLost()
{
    log("connectionLost()");
    createPipe();
}

void AMX2InterProcessConnection::messageReceived(const juce::MemoryBlock& payload)
{
    const auto paths = AMX2::InterProcessConnectionCommon::readProcessAudioFilePayload(payload);
    // Payloads of another kind or shorter than four bytes are dropped; an empty path list is still
    // queued.
    if (!paths)
        return;
    AMX2Data::getInstance()->getCommandQueue().push(PathBatch::fromBytes(*paths));
}

void AMX2InterProcessConnection::run()
{
    AMX2::InterProcessConnectionCommon::FrameDecoder decoder;
    std::vector<char> chunk(8192);
    // Posted callbacks may run after this object is gone; the weak reference then yields null and
    // they do nothing.
    juce::WeakReference<AMX2InterProcessConnection> self(this);
    auto lastData = juce::Time::getMillisecondCounter();

    while (!threadShouldExit())
    {
        const auto got = reader->read(chunk.data(), chunk.size(), 100);
        if (got.status == Platform::PipeReader::Status::failed)
            break;

        if (got.status == Platform::PipeReader::Status::data)
        {
            decoder.append(chunk.data(), got.size);
            lastData = juce::Time::getMillisecondCounter();
            for (auto& payload : decoder.takePayloads())
                juce::MessageManager::callAsync(
                    [self, payload]
                    {
                        if (auto* connection = self.get())
                            connection->messageReceived(payload);
                    });
            // Reads that brought data skip the staleness check below, so lastData measures how
            // long the pipe has been quiet.
            continue;
        }

        // A frame whose sender stopped halfway is dropped after a second, so it cannot swallow
        // the frames of the next client.
        if (decoder.hasIncompleteFrame() && juce::Time::getMillisecondCounter() - lastData > 1000)
            decoder.dropIncompleteFrame();

        if (got.status == Platform::PipeReader::Status::writersGone)
        {
            juce::MessageManager::callAsync(
                [self]
                {
                    if (auto* connection = self.get())
                        connection->connectionLost();
                });
            return;
        }
    }
}
