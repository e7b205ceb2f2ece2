/*
 * A low-priority thread starts with the first watchable folder. It waits on the platform monitor
 * in 100 ms steps, gathers changed folders under the lock without duplicates and triggers an async
 * update. The message thread then swaps the set out and tells each listener once per folder.
 */
#include "FolderWatcher.h"

FolderWatcher::FolderWatcher() : juce::Thread("Folder Watcher"), monitor(Platform::createFolderChangeMonitor()) {}

FolderWatcher::~FolderWatcher()
{
    // The thread is stopped first so that run cannot trigger an update after the cancel.
    stopThread(2000);
    cancelPendingUpdate();
}

bool FolderWatcher::addFolder(const juce::File& folder)
{
    if (monitor == nullptr || !monitor->watch(folder))
        return false;
    if (!isThreadRunning())
        startThread(juce::Thread::Priority::low);
    return true;
}

void FolderWatcher::run()
{
    while (!threadShouldExit())
    {
        const auto changed = monitor->waitForChanges(100);
        if (changed.isEmpty())
            continue;
        {
            const juce::ScopedLock sl(lock);
            for (const auto& folder : changed)
                changedFolders.addIfNotAlreadyThere(folder);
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
