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
    juce::String errorText; // for usageError
    juce::StringArray paths;
    bool recursive = false;
    int depth = 3;
    juce::String format = "text";
    bool writeLogs = false;
    juce::String logFolder; // empty: beside the audio
    int jobs = 1;
    bool quiet = false;
    juce::String sendPath;

    // defaultJobs: used when --jobs is not given; defaultDepth: for --recursive without N.
    static CommandLineOptions parse(const juce::StringArray& arguments, int defaultJobs, int defaultDepth);

    static juce::String getHelpText();
};
