// The application's diagnostic logger. Declared beside the library's header because the
// library's meters log through it (they only call logMessage, a virtual function, so the library
// needs no symbol of the application); implemented by the application.
#pragma once

#include <memory>

#include <juce_core/juce_core.h>

class VornLogger : public juce::Logger
{
public:
    // Opens name's log file below the user's application-data folder, trims it, writes the
    // header block and the system report, and installs itself as JUCE's current logger. When
    // the file cannot be created the logger stays silent and is not installed.
    VornLogger(const juce::String& name, const juce::String& instanceId);
    ~VornLogger() override;

    void logMessage(const juce::String& message) override;

    // Executable path, then one line per build and machine item, each starting with prefix.
    static juce::String createSystemReport(const juce::String& prefix);

    static juce::File getLogFile(const juce::String& name);

    // True when the log file could be opened and lines are written.
    bool isWriting() const { return fileLogger != nullptr; }

private:
    juce::String name;
    juce::String instanceId;
    std::unique_ptr<juce::FileLogger> fileLogger;

    JUCE_DECLARE_NON_COPYABLE(VornLogger)
};
