// Opens a document with the desktop's default application through xdg-open, started directly
// with the path as its one argument: no shell ever sees the name, so a name such as
// "a$(touch x).txt" is only a name.
#pragma once

#include <juce_core/juce_core.h>

// False when xdg-open could not be started.
bool openWithDefaultApplication(const juce::File& document);
