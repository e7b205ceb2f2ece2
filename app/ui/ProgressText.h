// What the progress bar says while an analysis runs: which file, how far, how long.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace GUI
{
struct AnalysisProgress
{
    int fileNumber = 0; // 1-based: the file being analysed
    int numFiles = 0;
    juce::String fileName;
    double overall = 0.0; // 0..1
    double elapsedSeconds = 0.0;
    int waitingInputs = 0; // files or folders handed over meanwhile, analysed afterwards
};

// "3 of 8: Song.wav   0:12 elapsed, about 0:30 left   2 more waiting". The time left is
// estimated from the share done once there is enough of it to go by.
juce::String describeProgress(const AnalysisProgress& progress);

// m:ss, or h:mm:ss from an hour on.
juce::String formatDuration(double seconds);
} // namespace GUI
