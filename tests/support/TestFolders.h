#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// A fresh folder below the system's temporary folder, deleted with the object.
class ScopedTemporaryFolder
{
public:
    // mkdtemp picks and creates the name in one step: tests run in parallel processes, and a
    // name chosen first and created later could be taken by another test meanwhile.
    ScopedTemporaryFolder() : folder(makeUniqueFolder()) {}
    ~ScopedTemporaryFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

private:
    static juce::File makeUniqueFolder()
    {
        auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("ampliscan-test-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        return juce::File(mkdtemp(pattern.data()) != nullptr ? juce::String(pattern) : juce::String());
    }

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
