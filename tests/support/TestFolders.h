#pragma once

#include <juce_core/juce_core.h>

// A fresh folder below the system's temporary folder, deleted with the object.
class ScopedTemporaryFolder
{
public:
    ScopedTemporaryFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("ampliscan-test", "", false))
    {
        folder.createDirectory();
    }
    ~ScopedTemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

// Points HOME at a fresh temporary folder for the lifetime of the object.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome() : previous(juce::SystemStats::getEnvironmentVariable("HOME", {}))
    {
        setenv("HOME", home.get().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedTemporaryHome() { setenv("HOME", previous.toRawUTF8(), 1); }

    const juce::File& get() const { return home.get(); }

private:
    juce::String previous;
    ScopedTemporaryFolder home;
};
