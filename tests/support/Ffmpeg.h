// The ffmpeg program: it encodes the tests' fixtures in the compressed formats at test time, and
// its loudness filter is an independent meter to compare with. tools/install-dependencies.sh
// installs it; without it those tests are skipped with a message.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>

namespace Ffmpeg
{
inline bool isAvailable()
{
    static const bool available = []
    {
        juce::ChildProcess process;
        if (!process.start(juce::StringArray { "ffmpeg", "-hide_banner", "-version" }))
            return false;
        process.readAllProcessOutput();
        return process.waitForProcessToFinish(60000) && process.getExitCode() == 0;
    }();
    return available;
}

// Runs ffmpeg quietly, never asking anything and overwriting its output; its stdout and stderr
// when it fails.
inline bool run(const juce::StringArray& options, juce::String* output = nullptr)
{
    juce::StringArray arguments { "ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-y" };
    arguments.addArray(options);
    juce::ChildProcess process;
    if (!process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto text = process.readAllProcessOutput();
    const bool finished = process.waitForProcessToFinish(120000);
    if (output != nullptr)
        *output = text;
    return finished && process.getExitCode() == 0;
}

// Encodes the source with the given codec options into target; the target, or a test failure
// naming what ffmpeg said.
inline juce::File encode(const juce::File& source, const juce::File& target, const juce::StringArray& codecOptions)
{
    juce::StringArray arguments { "-loglevel", "error", "-i", source.getFullPathName() };
    arguments.addArray(codecOptions);
    arguments.add(target.getFullPathName());
    juce::String output;
    EXPECT_TRUE(run(arguments, &output) && target.getSize() > 0)
        << "ffmpeg could not write " << target.getFileName() << ": " << output;
    return target;
}

// The integrated loudness that ffmpeg's ebur128 filter finds in the file, in LUFS.
inline std::optional<double> integratedLoudness(const juce::File& file)
{
    juce::String output;
    if (!run({ "-loglevel", "error", "-i", file.getFullPathName(), "-af",
               "ebur128=metadata=1,ametadata=mode=print:key=lavfi.r128.I:file=-", "-f", "null", "-" },
             &output))
        return std::nullopt;
    // One line per 100 ms; the last holds the whole file's value.
    const auto last =
        output.fromLastOccurrenceOf("lavfi.r128.I=", false, false).upToFirstOccurrenceOf("\n", false, false);
    if (last.isEmpty())
        return std::nullopt;
    return last.getDoubleValue();
}
} // namespace Ffmpeg

#define SKIP_WITHOUT_FFMPEG()                                                                                          \
    if (!Ffmpeg::isAvailable())                                                                                        \
    GTEST_SKIP() << "ffmpeg is not installed, so no fixtures in the compressed formats can be made "                   \
                    "(tools/install-dependencies.sh installs it)"
