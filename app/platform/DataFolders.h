// The per-user folders the system sets aside for programs. Computing them creates nothing.
#pragma once

#include <juce_core/juce_core.h>

namespace Platform
{
// Where programs keep a user's settings and logs: ~/.config.
juce::File getApplicationDataFolder();

// Where programs keep a user's own data, such as presets: $XDG_DATA_HOME, or ~/.local/share
// when that is unset or not absolute.
juce::File getUserDataFolder();
} // namespace Platform
