// The record of one analysed file, as the job writes it and every later stage reads it.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cfloat>

struct AnalysisResult
{
    static constexpr int numValues = 10;
    using Values = std::array<float, numValues>;

    // The smallest normal float marks a value that does not apply (every per-channel value of a
    // mono file); the text functions print nothing for it.
    static constexpr float notApplicable = FLT_MIN;
    // The loudness processor's lowest PSR when none was measured; the job stores it as the PLR
    // too when the integrated loudness stayed at its floor. The text functions print "n/a".
    static constexpr float notMeasured = 88888.0f;

    juce::File file;
    double sampleRate = -1.0;
    juce::int32 bitsPerSample = -1;
    juce::int32 bitsUsed = -1; // -1 for floating-point files
    juce::int32 numChannels = -1;
    std::array<Values, 2> channelValues {}; // [channel][MeasurementType], dB
    Values combinedValues {};               // [MeasurementType], dB
    juce::String errorMessage;              // set only in a failure record

    static AnalysisResult failure(const juce::File& file, const juce::String& reason)
    {
        AnalysisResult record;
        record.file = file;
        record.errorMessage = reason;
        return record;
    }

    bool isFailure() const { return errorMessage.isNotEmpty(); }
};
