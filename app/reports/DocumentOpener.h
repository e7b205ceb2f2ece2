// Opens a document with the desktop's default application through xdg-open, started directly
// with the path as its one argument: no shell ever sees the name, so a name such as
// "a$(touch x).txt" is only a name.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// False when xdg-open could not be started. When it starts but ends with an error (no
// application for the document, the document gone), whenFailed is called with its exit status,
// later, on the message thread.
bool openWithDefaultApplication(const juce::File& document, std::function<void(int exitStatus)> whenFailed = nullptr);

// What the user is told when a document could not be opened: 0 for xdg-open not starting at all,
// else its exit status.
juce::String describeOpenFailure(const juce::File& document, int exitStatus);
