/*
 * Composes the program's folders by appending fixed names. Per-user folders sit under the
 * platform's application-data and user-data folders, and installed files under
 * <prefix>/share/Vorn, where the prefix is two levels above the executable.
 */
#include "data/AppFolders.h"

#include "platform/DataFolders.h"

juce::File getAppDataFolder(const juce::String& sub)
{
    return Platform::getApplicationDataFolder().getChildFile("Vorn").getChildFile(sub);
}

juce::File getUserDataFolder(const juce::String& sub)
{
    return Platform::getUserDataFolder().getChildFile("Vorn").getChildFile(sub);
}

juce::File getLogsFolder(const juce::String& sub)
{
    return getAppDataFolder(sub).getChildFile("Logs");
}

juce::File getDefaultLogFolder()
{
    // The first of desktop and documents that exists as a directory wins; home is returned without
    // a check.
    for (const auto type : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory })
        if (const auto folder = juce::File::getSpecialLocation(type); folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

// For an executable at /opt/x/bin/prog the prefix is /opt/x, so getInstallBaseFolder gives
// /opt/x/share/Vorn.
juce::File getInstallPrefix()
{
    // hostApplicationPath reads /proc/self/exe; currentExecutableFile would trust argv[0],
    // which is wrong when the program was started through PATH.
    return juce::File::getSpecialLocation(juce::File::hostApplicationPath).getParentDirectory().getParentDirectory();
}

juce::File getInstallBaseFolder()
{
    return getInstallPrefix().getChildFile("share").getChildFile("Vorn");
}

juce::File getInstallFolder(const juce::String& sub)
{
    return getInstallBaseFolder().getChildFile(sub);
}

juce::File getDocumentationFolder(const juce::String& sub)
{
    return getInstallFolder(sub).getChildFile("Documentation");
}
