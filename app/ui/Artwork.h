// The embedded drawings of the main window, white on transparent.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
// The wordmark, drawn into the 172 x 30 logo area.
std::unique_ptr<juce::Drawable> createLogoDrawable();
// The 24 x 24 settings gear.
std::unique_ptr<juce::Drawable> createGearDrawable();
} // namespace GUI
