// Tells its listeners, on the message thread, when the contents of a watched folder change:
// a file or folder created, deleted, renamed, or written and closed (platform/FolderChanges).
#pragma once

#include "platform/FolderChanges.h"

#include <juce_events/juce_events.h>

class FolderWatcher : private juce::Thread, private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void folderChanged(const juce::File& folder) = 0;
    };

    FolderWatcher();
    ~FolderWatcher() override;

    // False when the folder cannot be watched (missing, not a folder, no way to watch folders).
    bool addFolder(const juce::File& folder);

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

private:
    void run() override;
    void handleAsyncUpdate() override;

    const std::unique_ptr<Platform::FolderChangeMonitor> monitor;
    juce::CriticalSection lock;
    juce::Array<juce::File> changedFolders;
    juce::ListenerList<Listener> listeners;
};
