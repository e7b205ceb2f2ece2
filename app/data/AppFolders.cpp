#include "data/AppFolders.h"

juce::File getAppDataFolder(const juce::String& sub)
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Vorn")
        .getChildFile(sub);
}

juce::File getUserDataFolder(const juce::String& sub)
{
    const auto configured = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath(configured)
                          ? juce::File(configured)
                          : juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share");
    return base.getChildFile("Vorn").getChildFile(sub);
}

juce::File getLogsFolder(const juce::String& sub)
{
    return getAppDataFolder(sub).getChildFile("Logs");
}

juce::File getDefaultLogFolder()
{
    for (const auto type : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory })
        if (const auto folder = juce::File::getSpecialLocation(type); folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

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
