// Where the application keeps its files. Per-user files (settings, diagnostic log) live below
// the user's application-data folder; installed files (presets, manual) below the install base
// folder, which is found from the running executable so that any prefix works.
// Only getDefaultLogFolder looks at the disk; the others only compute paths.
#pragma once

#include <juce_core/juce_core.h>

// <the application-data folder>/Vorn/<sub>: ~/.config/Vorn/<sub> (platform/DataFolders)
juce::File getAppDataFolder(const juce::String& sub);

// <the user-data folder>/Vorn/<sub>: $XDG_DATA_HOME/Vorn/<sub>, or ~/.local/share/Vorn/<sub>
// when that is unset or not absolute: the user's own data, such as presets.
juce::File getUserDataFolder(const juce::String& sub);

// getAppDataFolder(sub)/Logs
juce::File getLogsFolder(const juce::String& sub);

// A folder for logs that surely exists: the desktop folder when there is one, else the
// documents folder, else home. (JUCE names ~/Desktop even where it is missing.)
juce::File getDefaultLogFolder();

// <prefix>/share/Vorn, where <prefix> is the parent of the executable's folder
juce::File getInstallBaseFolder();

// getInstallBaseFolder()/<sub>
juce::File getInstallFolder(const juce::String& sub);

// getInstallBaseFolder()/<sub>/Documentation
juce::File getDocumentationFolder(const juce::String& sub);

// <prefix> itself: the folder holding bin/, lib/ and share/
juce::File getInstallPrefix();
