/*
 * Finds the folder for application settings and the user's data folder, which follows
 * XDG_DATA_HOME only when that names an absolute path.
 */
#include "platform/DataFolders.h"

namespace Platform
{
juce::File getApplicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

juce::File getUserDataFolder()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    // A relative or empty XDG_DATA_HOME is ignored, giving ~/.local/share in the home folder.
    return juce::File::isAbsolutePath(configured)
               ? juce::File(configured)
               : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
}
} // namespace Platform
