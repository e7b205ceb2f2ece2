// Times in a file and lengths of files as every report, note and message prints them.
#pragma once

#include <juce_core/juce_core.h>

namespace TimeText
{
// "3:23.0", "1:02:03.4": minutes, seconds and tenths, with hours when there are any; rounded to
// the nearest tenth. What notes say of a file's length.
juce::String tenths(double seconds);
// "0:03:23.0": always with hours, so that lengths compare as text in a sorted column.
juce::String duration(double seconds);
// "1:02.345": where a sample starts, to the millisecond below it.
juce::String position(juce::int64 sample, double sampleRate);
} // namespace TimeText
