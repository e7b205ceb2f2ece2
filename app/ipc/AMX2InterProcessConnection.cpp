#include "ipc/AMX2InterProcessConnection.h"

#include "data/AMX2Data.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void log(const juce::String& message)
{
    juce::Logger::writeToLog("IPC: " + message);
}

// Makes path a FIFO of this user's, replacing whatever else stands there. Done under a lock
// file so that two instances starting together do not replace each other's FIFO.
juce::Result makeFifo(const juce::File& path)
{
    const auto name = path.getFullPathName();
    struct stat info
    {
    };
    if (lstat(name.toRawUTF8(), &info) == 0)
    {
        if (S_ISFIFO(info.st_mode) && info.st_uid == getuid())
            return juce::Result::ok();
        if (unlink(name.toRawUTF8()) != 0)
            return juce::Result::fail(name + ": " + juce::String(std::strerror(errno)));
    }
    if (mkfifo(name.toRawUTF8(), 0600) != 0 && errno != EEXIST)
        return juce::Result::fail(name + ": " + juce::String(std::strerror(errno)));
    return juce::Result::ok();
}
} // namespace

AMX2InterProcessConnection::AMX2InterProcessConnection() : juce::Thread("IPC pipe reader")
{
    log("ctor");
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
    folder = CommandPipe::getPipeFolder();
    auto result = CommandPipe::preparePipeFolder(folder);

    if (result.wasOk())
    {
        const auto lockName = folder.getChildFile(juce::String(CommandPipe::pipeName) + ".lock").getFullPathName();
        const int lock = open(lockName.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0 || flock(lock, LOCK_EX) != 0)
            result = juce::Result::fail(lockName + ": " + juce::String(std::strerror(errno)));
        else
        {
            result = makeFifo(CommandPipe::getInputFifo(folder));
            if (result.wasOk())
                result = makeFifo(CommandPipe::getOutputFifo(folder));
        }
        if (lock >= 0)
            close(lock);
    }

    // The new end is opened before the old one is closed: a FIFO without any reader drops what
    // is buffered in it and turns clients away.
    int newFifo = -1;
    if (result.wasOk())
    {
        const auto name = CommandPipe::getInputFifo(folder).getFullPathName();
        newFifo = open(name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        struct stat info
        {
        };
        if (newFifo < 0)
            result = juce::Result::fail(name + ": " + juce::String(std::strerror(errno)));
        else if (fstat(newFifo, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != getuid())
            result = juce::Result::fail(name + " is not this user's FIFO");
    }

    closePipe();
    if (result.failed())
    {
        if (newFifo >= 0)
            close(newFifo);
        log("ERROR: could not create pipe");
        log(result.getErrorMessage());
        lastProblem = result.getErrorMessage();
        return false;
    }

    fifo = newFifo;
    startThread();
    log("successfully created pipe");
    connectionMade();
    return true;
}

void AMX2InterProcessConnection::closePipe()
{
    signalThreadShouldExit();
    stopThread(2000);
    if (fifo >= 0)
        close(fifo);
    fifo = -1;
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
    if (!paths)
        return;
    AMX2Data::getInstance()->getCommandQueue().push(PathBatch::fromBytes(*paths));
}

void AMX2InterProcessConnection::run()
{
    AMX2::InterProcessConnectionCommon::FrameDecoder decoder;
    std::vector<char> chunk(8192);
    juce::WeakReference<AMX2InterProcessConnection> self(this);
    auto lastData = juce::Time::getMillisecondCounter();

    while (!threadShouldExit())
    {
        pollfd ready { fifo, POLLIN, 0 };
        if (poll(&ready, 1, 100) < 0 && errno != EINTR)
            break;

        if ((ready.revents & POLLIN) != 0)
        {
            const auto n = read(fifo, chunk.data(), chunk.size());
            if (n > 0)
            {
                decoder.append(chunk.data(), (size_t) n);
                lastData = juce::Time::getMillisecondCounter();
                for (auto& payload : decoder.takePayloads())
                    juce::MessageManager::callAsync(
                        [self, payload]
                        {
                            if (auto* connection = self.get())
                                connection->messageReceived(payload);
                        });
                continue;
            }
        }

        // A frame whose sender stopped halfway is dropped after a second, so it cannot swallow
        // the frames of the next client.
        if (decoder.hasIncompleteFrame() && juce::Time::getMillisecondCounter() - lastData > 1000)
            decoder.dropIncompleteFrame();

        // Every writer has closed its end: the FIFO reports a hang-up until it is opened again.
        if ((ready.revents & POLLHUP) != 0 && (ready.revents & POLLIN) == 0)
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
