/*
 * Loads a shared library with dlopen and looks up its symbols; the library stays loaded as long as
 * the returned object lives, and pointers from findSymbol are only usable until then.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace Platform
{
namespace
{
class PosixDynamicLibrary : public DynamicLibrary
{
public:
    explicit PosixDynamicLibrary(void* loaded) : handle(loaded) {}
    ~PosixDynamicLibrary() override { dlclose(handle); }
    void* findSymbol(const char* name) const override { return dlsym(handle, name); }

private:
    void* const handle;
};
} // namespace

std::unique_ptr<DynamicLibrary> loadDynamicLibrary(const juce::File& file, juce::String& problem)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call; RTLD_GLOBAL lets libraries loaded afterwards use its symbols.
    void* handle = dlopen(file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        problem = "dlopen() failed (" + juce::String(reason != nullptr ? reason : "unknown reason") + ")";
        return nullptr;
    }
    return std::make_unique<PosixDynamicLibrary>(handle);
}

juce::String dynamicLibraryFileName(const juce::String& baseName)
{
    return baseName + ".so";
}
} // namespace Platform
