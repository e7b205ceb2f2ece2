// How the library's classes log: through the application's logger when they were given one,
// never through JUCE's current logger (the library's JUCE statics are not the application's).
#pragma once

#include "VornLogger.h"

namespace DSP::LibraryLog
{

// prefix is the class's tag with its trailing blank, e.g. "LUFSP: ". The joined text is never
// empty, which keeps it safe to hand to the other side's juce::String.
inline void write(VornLogger* logger, const char* prefix, juce::StringRef text)
{
    if (logger != nullptr)
        logger->logMessage(juce::String(prefix) + text);
}

} // namespace DSP::LibraryLog
