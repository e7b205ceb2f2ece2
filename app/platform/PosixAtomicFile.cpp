#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// The errno of the call that failed, or 0 once every byte is on the disk. Written by hand:
// JUCE's stream takes a short write (a disk filling up) for success and keeps no reason.
int writeWholeFile(const juce::File& file, const void* data, size_t size)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const auto* bytes = static_cast<const char*>(data);
    size_t left = size;
    int error = 0;
    while (left > 0 && error == 0)
    {
        const auto written = ::write(fd, bytes, left);
        if (written > 0)
        {
            bytes += written;
            left -= (size_t) written;
        }
        else if (written == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// One rename: the target is either the old file or the new one, never missing. (JUCE's own
// replacement deletes the target first and would lose the old file if the move then failed.)
// The errno of the last attempt, or 0.
int moveOver(const juce::File& source, const juce::File& target)
{
    for (int attempt = 0;; ++attempt)
    {
        if (std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return 0;
        const int error = errno;
        if ((error != EBUSY && error != EINTR) || attempt == 4)
            return error;
        juce::Thread::sleep(100);
    }
}
} // namespace

juce::String whyFolderIsNotWritable(const juce::File& folder)
{
    const auto path = folder.getFullPathName().toRawUTF8();
    struct stat info;
    if (::stat(path, &info) != 0)
        return reasonOf(errno);
    if (!S_ISDIR(info.st_mode))
        return reasonOf(ENOTDIR);
    if (::access(path, W_OK) != 0)
        return reasonOf(errno);
    return {};
}

juce::String whyFileIsNotWritable(const juce::File& file)
{
    if (::access(file.getFullPathName().toRawUTF8(), W_OK) != 0)
        return reasonOf(errno);
    return {};
}

juce::String replaceFileAtomically(const juce::File& target, const void* data, size_t size)
{
    // Deleted with the object when it was not moved over target.
    juce::TemporaryFile temporary(target,
                                  juce::TemporaryFile::useHiddenFile | juce::TemporaryFile::putNumbersInBrackets);
    int error = writeWholeFile(temporary.getFile(), data, size);
    if (error == 0)
        error = moveOver(temporary.getFile(), target);
    return error == 0 ? juce::String() : reasonOf(error);
}
} // namespace Platform
