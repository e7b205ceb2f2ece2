// Starting other programs: always directly, with an argument list, so that no shell ever sees a
// name and a name such as "a$(touch x).txt" is only a name.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Platform
{
// Starts arguments[0] (looked up on the PATH) with the rest as its arguments. False when it could
// not be started. whenEnded, if given, is called with its exit status (128 + the signal's number
// for one ended by a signal) on a thread of its own.
bool startProcess(const juce::StringArray& arguments, std::function<void(int exitStatus)> whenEnded = nullptr);

// Opens a document with the desktop's default application (through xdg-open, with the path as
// its one argument). False when that could not be started. When it starts but ends with an error
// (no application for the document, the document gone), whenFailed is called with its exit
// status, later, on the message thread.
bool openWithDefaultApplication(const juce::File& document, std::function<void(int exitStatus)> whenFailed = nullptr);

// What the user is told when a document could not be opened: 0 for xdg-open not starting at all,
// else its exit status.
juce::String describeOpenFailure(const juce::File& document, int exitStatus);
} // namespace Platform
