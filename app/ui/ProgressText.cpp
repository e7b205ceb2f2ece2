/*
 * Builds the progress bar's line: formatDuration renders seconds as m:ss or h:mm:ss, and
 * describeProgress joins the file position, name, elapsed time, an estimate of the time left and
 * the number waiting.
 */
#include "ui/ProgressText.h"

#include <cmath>

namespace GUI
{
juce::String formatDuration(double seconds)
{
    // Negative times count as zero and the rest is rounded, so 3599.6 s becomes 3600 and reads
    // 1:00:00.
    const auto total = (juce::int64) std::llround(juce::jmax(0.0, seconds));
    const auto hours = total / 3600, minutes = (total / 60) % 60, rest = total % 60;
    const auto twoDigits = [](juce::int64 n) { return juce::String(n).paddedLeft('0', 2); };
    if (hours > 0)
        return juce::String(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
    return juce::String(minutes) + ":" + twoDigits(rest);
}

juce::String describeProgress(const AnalysisProgress& progress)
{
    if (progress.numFiles <= 0)
        return {};

    // Held to 1..numFiles, so a fileNumber of 0 still reads "1 of 8".
    juce::String text = juce::String(juce::jlimit(1, progress.numFiles, progress.fileNumber)) + " of "
                        + juce::String(progress.numFiles);
    if (progress.fileName.isNotEmpty())
        text << ": " << progress.fileName;
    // The time left assumes the rest goes at the pace so far: 12 s elapsed at 0.25 done leaves 12
    // × 0.75 / 0.25 = 36 s, "about 0:36 left".
    text << "   " << formatDuration(progress.elapsedSeconds) << " elapsed";

    // Too little done, or too soon, gives estimates that jump about.
    if (progress.overall >= 0.02 && progress.elapsedSeconds >= 1.0 && progress.overall < 1.0)
        text << ", about " << formatDuration(progress.elapsedSeconds * (1.0 - progress.overall) / progress.overall)
             << " left";
    if (progress.waitingInputs > 0)
        text << "   " << progress.waitingInputs << " more waiting";
    return text;
}
} // namespace GUI
