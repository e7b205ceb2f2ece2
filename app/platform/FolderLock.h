// A lock on a folder that every process of this user takes in turn: held while the settings file
// in it is read and written again, so that two instances saving at once do not lose each other's
// changes.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Platform
{
class FolderLock
{
public:
    // Creates the folder when missing and waits until no other holder is left, in this process
    // or another. A folder that cannot be opened gives a lock that holds nothing.
    explicit FolderLock(const juce::File& folder);
    // Releases it.
    ~FolderLock();

    bool isHeld() const;

private:
    struct Held;
    std::unique_ptr<Held> held;

    JUCE_DECLARE_NON_COPYABLE(FolderLock)
};
} // namespace Platform
