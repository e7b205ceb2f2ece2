// Loads the measurement library from the installed tree before any of its members is called.
// The program is linked against the library but carries no dependency entry for it: every
// member binds lazily on first call, to the copy loaded here with RTLD_GLOBAL.
#pragma once

#include <juce_core/juce_core.h>

class LibraryLoader
{
public:
    enum class Status
    {
        notLoaded,
        loaded,
        missing,
        broken, // could not be loaded, or built against another JUCE or build type
    };

    ~LibraryLoader();

    // <prefix>/lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so
    static juce::File getLibraryFile();

    bool load();
    Status getStatus() const { return status; }
    // Why the last load failed; empty after success.
    const juce::String& getErrorText() const { return errorText; }

private:
    void* handle = nullptr;
    Status status = Status::notLoaded;
    juce::String errorText;
};
