/*
 * Watches folders through one inotify descriptor and reports which of them had events. watch
 * registers a folder and records its watch descriptor in a map under a mutex; waitForChanges polls
 * the descriptor, drains every queued event and maps each back to its folder, so the two can run
 * on different threads.
 */
#include "platform/FolderChanges.h"

#include <map>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Platform
{
namespace
{
class InotifyMonitor : public FolderChangeMonitor
{
public:
    explicit InotifyMonitor(int handle) : inotifyHandle(handle) {}
    ~InotifyMonitor() override { close(inotifyHandle); }

    bool watch(const juce::File& folder) override
    {
        if (!folder.isDirectory())
            return false;
        const int watch = inotify_add_watch(inotifyHandle, folder.getFullPathName().toRawUTF8(),
                                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
                                                | IN_DELETE_SELF | IN_MOVE_SELF);
        if (watch < 0)
            return false;
        const std::lock_guard<std::mutex> guard(lock);
        // inotify gives the same descriptor when a folder is watched again, so the entry is
        // overwritten rather than added twice.
        watches[watch] = folder;
        return true;
    }

    juce::Array<juce::File> waitForChanges(int timeoutMilliseconds) override
    {
        juce::Array<juce::File> changed;
        pollfd descriptor { inotifyHandle, POLLIN, 0 };
        // A timeout (0) or an error gives an empty list.
        if (poll(&descriptor, 1, timeoutMilliseconds) <= 0)
            return changed;

        alignas(inotify_event) char events[4096];
        // The descriptor is non-blocking, so reading repeats until the queue is empty and read
        // fails, then stops.
        for (;;)
        {
            const auto length = read(inotifyHandle, events, sizeof(events));
            if (length <= 0)
                break;
            const std::lock_guard<std::mutex> guard(lock);
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
                // Events of unknown descriptors are skipped; several events in one folder add it
                // once.
                if (const auto found = watches.find(event->wd); found != watches.end())
                    changed.addIfNotAlreadyThere(found->second);
                // Each record is a fixed header followed by len bytes of name, so the next one
                // starts past both.
                offset += (ssize_t) sizeof(inotify_event) + (ssize_t) event->len;
            }
        }
        return changed;
    }

private:
    const int inotifyHandle;
    std::mutex lock;
    std::map<int, juce::File> watches; // watch descriptor -> folder
};
} // namespace

std::unique_ptr<FolderChangeMonitor> createFolderChangeMonitor()
{
    const int handle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (handle < 0)
        return nullptr;
    return std::make_unique<InotifyMonitor>(handle);
}
} // namespace Platform
