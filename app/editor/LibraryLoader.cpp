#include "editor/LibraryLoader.h"

#include "AMX2Lib.h"
#include "VornLogger.h"
#include "data/AppFolders.h"

#include <dlfcn.h>

LibraryLoader::LibraryLoader(const juce::String& productName, const juce::String& libraryName, VornLogger* log)
    : LibraryLoader(getInstalledLibraryFile(productName, libraryName), log)
{
}

LibraryLoader::LibraryLoader(const juce::File& libraryFile, VornLogger* log)
    : path(libraryFile.getFullPathName()), logger(log)
{
    this->log("ctor");
    load();
}

LibraryLoader::~LibraryLoader()
{
    log("dtor");
    if (module != nullptr)
    {
        log("freeing");
        dlclose(module);
        module = nullptr;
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
        .getChildFile(libraryName + ".so");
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
    module = dlopen(path.toRawUTF8(), RTLD_NOW | RTLD_GLOBAL);
    if (module == nullptr)
    {
        const char* reason = dlerror();
        log("ERROR dlopen() failed (" + juce::String(reason != nullptr ? reason : "unknown reason") + ") for " + path);
        status = refusedBySystem;
        return;
    }

    // A library built with another JUCE or build type would share objects of another layout.
    using GetAbiTag = const AMX2LibAbiTag* (*) ();
    auto getTag = reinterpret_cast<GetAbiTag>(dlsym(module, "amx2libGetAbiTag"));
    const AMX2LibAbiTag* tag = getTag != nullptr ? getTag() : nullptr;
    if (tag == nullptr || !amx2libAbiMatches(*tag, amx2libExpectedAbiTag()))
    {
        log("ERROR the library was built for another JUCE version or build type: " + path);
        dlclose(module);
        module = nullptr;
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
