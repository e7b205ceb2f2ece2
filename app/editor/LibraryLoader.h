// Loads the measurement library from the installed tree before any of its members is called.
// The program is linked against the library but carries no dependency entry for it: every
// member binds lazily on first call, to the copy loaded here for the whole program. A program whose
// library is missing or broken therefore still starts and can say which file it needs.
#pragma once

#include "platform/DynamicLibrary.h"

#include <juce_core/juce_core.h>

#include <memory>

class VornLogger;

class LibraryLoader
{
public:
    enum Status
    {
        notTried = 0,
        loaded = 1,
        fileNotFound = 2,
        refusedBySystem = 3, // could not be loaded, or built against another JUCE or build type
    };

    // Tries libraryName from the installed tree at once. Lines go to the logger when there is one.
    LibraryLoader(const juce::String& productName, const juce::String& libraryName, VornLogger* logger);
    // The same for a library file of the caller's choice.
    LibraryLoader(const juce::File& libraryFile, VornLogger* logger);
    ~LibraryLoader();

    // <prefix>/lib/Vorn/<product>/<library>.so
    static juce::File getInstalledLibraryFile(const juce::String& productName, const juce::String& libraryName);
    static juce::File getDefaultLibraryFile();

    int getStatus() const { return status; }
    bool isLoaded() const { return status == loaded; }
    // The full path tried.
    const juce::String& getPath() const { return path; }

private:
    void load();
    void log(const juce::String& message) const;

    juce::int32 status = notTried;
    juce::String path;
    VornLogger* logger = nullptr;
    std::unique_ptr<Platform::DynamicLibrary> library;

    JUCE_DECLARE_NON_COPYABLE(LibraryLoader)
};
