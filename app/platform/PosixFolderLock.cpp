#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform
{
struct FolderLock::Held
{
    explicit Held(int descriptor) : fd(descriptor) {}
    ~Held() { close(fd); } // releases the lock

    const int fd;
};

FolderLock::FolderLock(const juce::File& folder)
{
    folder.createDirectory();
    const int fd = open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Each opening is a holder of its own, so that two in one process wait for each other too.
    if (flock(fd, LOCK_EX) != 0)
    {
        close(fd);
        return;
    }
    held = std::make_unique<Held>(fd);
}

FolderLock::~FolderLock() = default;

bool FolderLock::isHeld() const
{
    return held != nullptr;
}
} // namespace Platform
