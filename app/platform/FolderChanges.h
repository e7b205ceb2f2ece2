// Which watched folders changed: a file or folder created, deleted, renamed, or written and
// closed in one of them, or the folder itself deleted or moved. Here Linux inotify.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Platform
{
class FolderChangeMonitor
{
public:
    virtual ~FolderChangeMonitor() = default;

    // False when the folder cannot be watched (missing, not a folder, out of watches). Safe to
    // call while another thread waits.
    virtual bool watch(const juce::File& folder) = 0;

    // Waits at most timeoutMilliseconds for changes; the watched folders that changed since the
    // last call, each once. Called by one thread at a time.
    virtual juce::Array<juce::File> waitForChanges(int timeoutMilliseconds) = 0;
};

// Nothing when the system has no way to watch folders for this program.
std::unique_ptr<FolderChangeMonitor> createFolderChangeMonitor();
} // namespace Platform
