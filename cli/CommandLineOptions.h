// What the command line asked for.
#pragma once

#include <juce_core/juce_core.h>

struct CommandLineOptions
{
    enum class Action
    {
        analyse,
        showHelp,
        showVersion,
        send, // hand sendPath to a running window through the command pipe
        usageError
    };

    Action action = Action::analyse;
    juce::String errorText;     // for usageError
    juce::StringArray warnings; // arguments that are probably not what was meant
    juce::StringArray paths;
    bool recursive = false;
    int depth = -1; // -1: the window's search level
    juce::String format = "text";
    bool writeLogs = false;
    juce::String logFolder;   // empty: beside the audio
    juce::String graphFolder; // empty: no loudness graphs
    int jobs = 1;
    bool quiet = false;
    juce::String sendPath;
    juce::String rows, columns; // a list of names or a preset; empty: the window's
    bool factory = false;       // factory settings instead of the window's stored ones

    // Short options may be bundled ("-qr") and take their values attached ("-j4", "-fjson").
    static CommandLineOptions parse(const juce::StringArray& arguments, int defaultJobs);

    static juce::String getHelpText();
};
