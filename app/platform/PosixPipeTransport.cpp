/*
 * Carries bytes from senders to a listening window through a FIFO named <pipeName>_in in a folder
 * that must be this user's own, with no access for others. The reader prepares the folder, makes
 * both FIFOs under a lock file and opens the input end non-blocking. Senders check the folder,
 * open the input end only while a reader has it open, take turns through a second lock file and
 * write until every byte is in.
 */
#include "platform/PipeTransport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
juce::String reasonOf(int error)
{
    return juce::String(std::strerror(error));
}

// Makes path a FIFO of this user's, replacing whatever else stands there.
juce::Result makeFifo(const juce::File& path)
{
    const auto name = path.getFullPathName();
    struct stat info
    {
    };
    // lstat does not follow a link, so a link standing at the path is removed rather than trusted.
    if (lstat(name.toRawUTF8(), &info) == 0)
    {
        // An existing FIFO of this user is kept as it is, so windows already reading it are not
        // cut off.
        if (S_ISFIFO(info.st_mode) && info.st_uid == getuid())
            return juce::Result::ok();
        if (unlink(name.toRawUTF8()) != 0)
            return juce::Result::fail(name + ": " + reasonOf(errno));
    }
    // EEXIST means something was created at the path since the unlink; it is accepted here.
    if (mkfifo(name.toRawUTF8(), 0600) != 0 && errno != EEXIST)
        return juce::Result::fail(name + ": " + reasonOf(errno));
    return juce::Result::ok();
}

bool isOwnFifo(int fd)
{
    struct stat info
    {
    };
    // Checked on the open descriptor, so the file judged is the one in use, not one put at the
    // name meanwhile.
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && info.st_uid == getuid();
}

class PosixPipeReader : public PipeReader
{
public:
    explicit PosixPipeReader(int readingEnd) : fifo(readingEnd) {}
    ~PosixPipeReader() override { close(fifo); }

    Outcome read(void* buffer, size_t capacity, int timeoutMilliseconds) override
    {
        pollfd ready { fifo, POLLIN, 0 };
        // An interrupted wait is not treated as a failure.
        if (poll(&ready, 1, timeoutMilliseconds) < 0 && errno != EINTR)
            return { Status::failed, 0 };
        if ((ready.revents & POLLIN) != 0)
        {
            const auto n = ::read(fifo, buffer, capacity);
            // A read of 0 or an error after POLLIN falls through to the hang-up check or to
            // nothing.
            if (n > 0)
                return { Status::data, (size_t) n };
        }
        // Every writer has closed its end: the FIFO reports a hang-up until it is opened again.
        if ((ready.revents & POLLHUP) != 0 && (ready.revents & POLLIN) == 0)
            return { Status::writersGone, 0 };
        return { Status::nothing, 0 };
    }

private:
    const int fifo;
};
} // namespace

juce::File getPipeFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    // A relative XDG_RUNTIME_DIR is ignored; the fallback carries the numeric user id, e.g.
    // /tmp/vorn-1000 for uid 1000.
    if (runtime.isNotEmpty() && juce::File::isAbsolutePath(runtime))
        return juce::File(runtime).getChildFile("vorn");
    return juce::File("/tmp/vorn-" + juce::String((juce::int64) getuid()));
}

juce::Result checkPipeFolder(const juce::File& folder)
{
    struct stat info
    {
    };
    // lstat, so that a link to a folder fails as "not a folder" instead of being followed.
    if (lstat(folder.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail(folder.getFullPathName() + ": " + reasonOf(errno));
    if (!S_ISDIR(info.st_mode))
        return juce::Result::fail(folder.getFullPathName() + " is not a folder (a link or another file)");
    if (info.st_uid != getuid())
        return juce::Result::fail(folder.getFullPathName() + " belongs to another user");
    // 077 are the group and other bits: mode 0755 fails, and the message shows 755.
    if ((info.st_mode & 077) != 0)
        return juce::Result::fail(folder.getFullPathName() + " can be used by other users (mode "
                                  + juce::String::formatted("%o", (unsigned) (info.st_mode & 0777)) + ")");
    return juce::Result::ok();
}

juce::Result preparePipeFolder(const juce::File& folder)
{
    // EEXIST is fine: an existing folder is judged by checkPipeFolder just like a new one.
    if (mkdir(folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return juce::Result::fail(folder.getFullPathName() + ": " + reasonOf(errno));
    return checkPipeFolder(folder);
}

juce::File getPipeInput(const juce::File& folder, const juce::String& pipeName)
{
    return folder.getChildFile(pipeName + "_in");
}

juce::File getPipeOutput(const juce::File& folder, const juce::String& pipeName)
{
    return folder.getChildFile(pipeName + "_out");
}

std::unique_ptr<PipeReader> openPipeReader(const juce::File& folder, const juce::String& pipeName, juce::Result& result)
{
    result = preparePipeFolder(folder);
    if (result.failed())
        return nullptr;

    const auto lockName = folder.getChildFile(pipeName + ".lock").getFullPathName();
    // O_NOFOLLOW refuses a link at the lock's name; flock waits until any other window starting at
    // the same time has made its FIFOs.
    const int lock = open(lockName.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        result = juce::Result::fail(lockName + ": " + reasonOf(errno));
    else
    {
        result = makeFifo(getPipeInput(folder, pipeName));
        if (result.wasOk())
            result = makeFifo(getPipeOutput(folder, pipeName));
    }
    // Closing the descriptor releases the flock, whether or not the FIFOs were made.
    if (lock >= 0)
        close(lock);
    if (result.failed())
        return nullptr;

    const auto name = getPipeInput(folder, pipeName).getFullPathName();
    // Opening for reading with O_NONBLOCK succeeds even while no sender has the FIFO open, instead
    // of waiting for one.
    const int fifo = open(name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fifo < 0)
    {
        result = juce::Result::fail(name + ": " + reasonOf(errno));
        return nullptr;
    }
    if (!isOwnFifo(fifo))
    {
        close(fifo);
        result = juce::Result::fail(name + " is not this user's FIFO");
        return nullptr;
    }
    return std::make_unique<PosixPipeReader>(fifo);
}

PipeSendResult sendThroughPipe(const juce::File& folder, const juce::String& pipeName, const juce::MemoryBlock& bytes,
                               juce::String& errorText)
{
    // A missing folder means no window has ever listened, so this is no listener rather than a
    // failure.
    if (!folder.exists())
    {
        errorText = folder.getFullPathName() + " does not exist";
        return PipeSendResult::noListener;
    }
    if (const auto check = checkPipeFolder(folder); check.failed())
    {
        errorText = check.getErrorMessage();
        return PipeSendResult::failed;
    }

    // Non-blocking: a FIFO nobody reads refuses at once instead of hanging.
    const auto fifo = getPipeInput(folder, pipeName).getFullPathName();
    const int fd = open(fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
    {
        const int error = errno;
        errorText = fifo + ": " + reasonOf(error);
        // ENXIO is what a non-blocking open for writing gives when no reader has the FIFO open;
        // ENOENT means the FIFO was never made.
        return error == ENXIO || error == ENOENT ? PipeSendResult::noListener : PipeSendResult::failed;
    }
    if (!isOwnFifo(fd))
    {
        close(fd);
        errorText = fifo + " is not this user's command pipe";
        return PipeSendResult::failed;
    }

    // One write keeps up to PIPE_BUF bytes whole when several programs send at once; more take
    // several, and our senders wait for each other's so that nothing is written into the middle
    // of another's bytes. A sender that cannot take turns still sends.
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // The turn is a flock on <pipeName>.send.lock, retried every 5 ms; after 5 seconds, or when
    // the lock file cannot be opened, the bytes are written without it.
    const auto turnName = folder.getChildFile(pipeName + ".send.lock").getFullPathName();
    const int turn = open(turnName.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (turn >= 0 && flock(turn, LOCK_EX | LOCK_NB) != 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(5);

    const auto* data = static_cast<const char*>(bytes.getData());
    size_t written = 0;
    while (written < bytes.getSize())
    {
        const auto n = ::write(fd, data + written, bytes.getSize() - written);
        if (n > 0)
        {
            written += (size_t) n;
            continue;
        }
        // EAGAIN means the pipe is full: the loop waits up to 100 ms for room and tries again,
        // until the same deadline.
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
    // errno is read before close can change it; it is only used when not every byte went through.
    const int writeError = errno;
    close(fd);
    // Closing the turn's descriptor releases its flock and lets the next sender go.
    if (turn >= 0)
        close(turn);
    if (written < bytes.getSize())
    {
        errorText = fifo + ": " + reasonOf(writeError);
        // EPIPE means every reader closed its end during the write; with SIGPIPE ignored the write
        // returns it instead of ending the program.
        return writeError == EPIPE ? PipeSendResult::noListener : PipeSendResult::failed;
    }
    return PipeSendResult::sent;
}
} // namespace Platform
