// Loading a shared library by its path, with every member bound at once and visible to the
// program's lazy bindings (the measurement library is bound that way; see editor/LibraryLoader).
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Platform
{
class DynamicLibrary
{
public:
    // Unloads it.
    virtual ~DynamicLibrary() = default;
    // The address of an exported function or object; nullptr when the library has none of that name.
    virtual void* findSymbol(const char* name) const = 0;
};

// Nothing, with problem saying why in the system's words ("dlopen() failed (...)"), when the file
// cannot be loaded.
std::unique_ptr<DynamicLibrary> loadDynamicLibrary(const juce::File& file, juce::String& problem);

// A library's file name from its base name: "libVornAmpliscan2" gives "libVornAmpliscan2.so".
juce::String dynamicLibraryFileName(const juce::String& baseName);
} // namespace Platform
