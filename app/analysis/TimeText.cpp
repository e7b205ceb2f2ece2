/*
 * Prints times as minutes, seconds and a fixed number of decimals through one shared formatter.
 * Lengths are first rounded to whole tenths of a second, and sample positions are cut down to
 * whole milliseconds; format then splits that one integer count into hours, minutes and seconds.
 */
#include "TimeText.h"

#include <cmath>

namespace TimeText
{
namespace
{
// units: whole 10^-decimals of a second.
juce::String format(juce::int64 units, int decimals, bool alwaysHours)
{
    const auto perSecond = decimals == 3 ? 1000 : decimals == 1 ? 10 : 1;
    // For 2034 tenths: 203 seconds, 3 minutes and 0 hours, giving "3:23.4", or "0:03:23.4" when
    // alwaysHours is set.
    const auto seconds = units / perSecond, minutes = seconds / 60, hours = minutes / 60;
    auto text = juce::String(seconds % 60).paddedLeft('0', 2);
    if (decimals > 0)
        text << "." << juce::String(units % perSecond).paddedLeft('0', decimals);
    if (hours > 0 || alwaysHours)
        return juce::String(hours) + ":" + juce::String(minutes % 60).paddedLeft('0', 2) + ":" + text;
    return juce::String(minutes) + ":" + text;
}

juce::int64 roundedTenths(double seconds)
{
    // NaN, infinities, zero and negative times all become 0, which prints as "0:00.0".
    return std::isfinite(seconds) && seconds > 0.0 ? (juce::int64) std::llround(seconds * 10.0) : 0;
}
} // namespace

juce::String tenths(double seconds)
{
    return format(roundedTenths(seconds), 1, false);
}

juce::String duration(double seconds)
{
    return format(roundedTenths(seconds), 1, true);
}

juce::String position(juce::int64 sample, double sampleRate)
{
    // For example, sample 2750000 at 44100 Hz is 62358.27 ms, cut to 62358, which prints as
    // "1:02.358".
    return format((juce::int64)((double) sample * 1000.0 / sampleRate), 3, false);
}
} // namespace TimeText
