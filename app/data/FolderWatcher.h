// Tells its listeners, on the message thread, when the contents of a watched folder change:
// a file or folder created, deleted, renamed, or written and closed. Linux inotify.
#pragma once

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

    // False when the folder cannot be watched (missing, not a folder, no inotify).
    bool addFolder(const juce::File& folder);

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

private:
    void run() override;
    void handleAsyncUpdate() override;

    int inotifyHandle = -1;
    juce::CriticalSection lock;
    std::map<int, juce::File> watches; // watch descriptor -> folder
    juce::Array<juce::File> changedFolders;
    juce::ListenerList<Listener> listeners;
};
