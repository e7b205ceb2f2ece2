// What the diagnostic log says about the system it runs on.
#pragma once

#include <juce_core/juce_core.h>

namespace Platform
{
// The system's number of the calling thread (the process id for the main thread).
juce::int64 getCurrentThreadId();

// The error number the system left from the last call that failed on this thread.
int getLastErrorNumber();

// The language and region of the user's messages ("en-US" and "US" for en_US.UTF-8). The C and
// POSIX locales speak untranslated English and name no region: "en" and "US".
struct UserLocale
{
    juce::String language = "en";
    juce::String region = "US";
};
UserLocale getUserLocale();
} // namespace Platform
