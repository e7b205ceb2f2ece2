#include "editor/LibraryLoader.h"

#include "AMX2Lib.h"
#include "data/AppFolders.h"

#include <dlfcn.h>

LibraryLoader::~LibraryLoader()
{
    // Deliberately not dlclose()d: lazily bound members stay pointed at it until exit.
}

juce::File LibraryLoader::getLibraryFile()
{
    return getInstallPrefix().getChildFile("lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so");
}

bool LibraryLoader::load()
{
    if (status == Status::loaded)
        return true;

    const auto file = getLibraryFile();
    if (!file.existsAsFile())
    {
        status = Status::missing;
        errorText = "not found: " + file.getFullPathName();
        return false;
    }

    handle = dlopen(file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr)
    {
        status = Status::broken;
        errorText = "cannot be loaded: " + juce::String(dlerror());
        return false;
    }

    using GetAbiTag = const AMX2LibAbiTag* (*) ();
    auto getTag = reinterpret_cast<GetAbiTag>(dlsym(handle, "amx2libGetAbiTag"));
    const AMX2LibAbiTag* tag = getTag != nullptr ? getTag() : nullptr;
    if (tag == nullptr || !amx2libAbiMatches(*tag, amx2libExpectedAbiTag()))
    {
        status = Status::broken;
        errorText = "built for another JUCE version or build type: " + file.getFullPathName();
        return false;
    }

    status = Status::loaded;
    errorText = {};
    return true;
}
