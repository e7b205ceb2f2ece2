#include "FolderWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

FolderWatcher::FolderWatcher() : juce::Thread("Folder Watcher")
{
    inotifyHandle = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderWatcher::~FolderWatcher()
{
    stopThread(2000);
    cancelPendingUpdate();
    if (inotifyHandle >= 0)
        close(inotifyHandle);
}

bool FolderWatcher::addFolder(const juce::File& folder)
{
    if (inotifyHandle < 0 || !folder.isDirectory())
        return false;
    const int watch = inotify_add_watch(inotifyHandle, folder.getFullPathName().toRawUTF8(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
                                            | IN_DELETE_SELF | IN_MOVE_SELF);
    if (watch < 0)
        return false;
    {
        const juce::ScopedLock sl(lock);
        watches[watch] = folder;
    }
    if (!isThreadRunning())
        startThread(juce::Thread::Priority::low);
    return true;
}

void FolderWatcher::run()
{
    alignas(inotify_event) char events[4096];
    while (!threadShouldExit())
    {
        pollfd descriptor { inotifyHandle, POLLIN, 0 };
        if (poll(&descriptor, 1, 100) <= 0)
            continue;

        for (;;)
        {
            const auto length = read(inotifyHandle, events, sizeof(events));
            if (length <= 0)
                break;
            const juce::ScopedLock sl(lock);
            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
                if (const auto found = watches.find(event->wd); found != watches.end())
                    changedFolders.addIfNotAlreadyThere(found->second);
                offset += (ssize_t) sizeof(inotify_event) + (ssize_t) event->len;
            }
        }
        triggerAsyncUpdate();
    }
}

void FolderWatcher::handleAsyncUpdate()
{
    juce::Array<juce::File> folders;
    {
        const juce::ScopedLock sl(lock);
        folders.swapWith(changedFolders);
    }
    for (const auto& folder : folders)
        listeners.call([&](Listener& l) { l.folderChanged(folder); });
}
