/*
 * Finds and loads the shared measurement library at construction and keeps it loaded for as long
 * as the loader exists. The name-based constructor works out the installed path and hands it to
 * the file-based one. That constructor records the path and calls load once, so getStatus is final
 * when the constructor returns. load checks the file, asks the platform layer to load it, then
 * compares an exported ABI tag with the expected one and unloads the library on a mismatch. Every
 * log line carries the path tried.
 */
#include "editor/LibraryLoader.h"

#include "AMX2Lib.h"
#include "VornLogger.h"
#include "data/AppFolders.h"

LibraryLoader::LibraryLoader(const juce::String& productName, const juce::String& libraryName, VornLogger* log)
    : LibraryLoader(getInstalledLibraryFile(productName, libraryName), log)
{
}

LibraryLoader::LibraryLoader(const juce::File& libraryFile, VornLogger* log)
    : path(libraryFile.getFullPathName()), logger(log)
{
    // The logger parameter is named log and hides the member function, hence this->.
    this->log("ctor");
    load();
}

LibraryLoader::~LibraryLoader()
{
    log("dtor");
    if (library != nullptr)
    {
        log("freeing");
        // Resetting the owning pointer destroys the DynamicLibrary, which unloads the library.
        library = nullptr;
    }
    else
    {
        log("handle is NULL. Nothing to free");
    }
    log("dtor end");
}

juce::File LibraryLoader::getInstalledLibraryFile(const juce::String& productName, const juce::String& libraryName)
{
    return getInstallPrefix()
        .getChildFile("lib")
        .getChildFile("Vorn")
        .getChildFile(productName)
        .getChildFile(Platform::dynamicLibraryFileName(libraryName));
}

juce::File LibraryLoader::getDefaultLibraryFile()
{
    return getInstalledLibraryFile("Ampliscan ZuDE", "libVornAmpliscan2");
}

void LibraryLoader::load()
{
    const juce::File file(path);
    if (path.isEmpty() || file.isDirectory() || !file.exists())
    {
        log("ERROR cant find " + path);
        status = fileNotFound;
        return;
    }

    log("loading " + path);
    juce::String problem;
    library = Platform::loadDynamicLibrary(file, problem);
    if (library == nullptr)
    {
        log("ERROR " + problem + " for " + path);
        status = refusedBySystem;
        return;
    }

    // A library built with another JUCE or build type would share objects of another layout.
    using GetAbiTag = const AMX2LibAbiTag* (*) ();
    auto getTag = reinterpret_cast<GetAbiTag>(library->findSymbol("amx2libGetAbiTag"));
    // A library that exports no tag function is treated like one with a mismatching tag.
    const AMX2LibAbiTag* tag = getTag != nullptr ? getTag() : nullptr;
    if (tag == nullptr || !amx2libAbiMatches(*tag, amx2libExpectedAbiTag()))
    {
        log("ERROR the library was built for another JUCE version or build type: " + path);
        library = nullptr;
        status = refusedBySystem;
        return;
    }

    status = loaded;
    log("ctor end (lib was loaded)");
}

void LibraryLoader::log(const juce::String& message) const
{
    if (logger != nullptr)
        logger->logMessage("VornDyLib " + path + ": " + message);
}
