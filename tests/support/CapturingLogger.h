// Collects the diagnostic lines written while it exists.
#pragma once

#include <juce_core/juce_core.h>

class CapturingLogger : public juce::Logger
{
public:
    // Replaces the process-wide logger while alive and clears it on destruction, so nested
    // instances would leave no logger after the inner one ends.
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::String text() const { return lines.joinIntoString("\n"); }

    juce::StringArray lines;
};
