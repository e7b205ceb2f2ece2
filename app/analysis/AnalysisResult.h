// The record of one analysed file, as the job writes it and every later stage reads it, and the
// places of its values: one definition for the job, the reports, the JSON and the tests.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cfloat>
#include <memory>
#include <vector>

// The ten measured quantities. The order is stored: it indexes the record and names the report
// rows' settings ("uiViewShow_<type>").
enum MeasurementType
{
    truePeakLevel = 0,
    samplePeakLevel = 1,
    rms = 2,
    maxMomentaryLoudness = 3,
    maxShortTermLoudness = 4,
    integratedLoudness = 5,
    dynamicRange = 6,
    minPsr = 7,
    plr = 8,
    loudnessRange = 9,
    numMeasurementTypes = 10
};

// Slots 0 and 1 select a result's per-channel values, slot 2 its values of the whole file.
enum ChannelSlot
{
    left = 0,
    right = 1,
    joint = 2
};

// "truePeakLevel", "samplePeakLevel", ...: the enumerators' names, as JSON and the command line
// write them; "" for any other value.
inline const char* measurementTypeName(int type)
{
    static constexpr const char* names[numMeasurementTypes] = {
        "truePeakLevel", "samplePeakLevel", "rms", "maxMomentaryLoudness", "maxShortTermLoudness", "integratedLoudness",
        "dynamicRange",  "minPsr",          "plr", "loudnessRange"
    };
    return type >= 0 && type < numMeasurementTypes ? names[type] : "";
}

// A file's momentary and short-term loudness ten times a second, as the mean-square powers of
// its gating blocks (K-weighted, channels summed; LUFS = 10 log10(power) - 0.691). Momentary
// block k covers the 400 ms that end at 0.4 s + k / 10 s, short-term block k the 3 s that end at
// 3 s + k / 10 s. Album loudness pools them; the graph reads them as LUFS. Eight bytes a tenth of
// a second: an hour holds 288 KB. Beside them, where the true peak goes over -1 dBTP, for the
// graph's overs: a few runs, or none, for most files.
struct LoudnessSeries
{
    static constexpr double pointsPerSecond = 10.0;
    static constexpr double momentaryWindowSeconds = 0.4;
    static constexpr double shortTermWindowSeconds = 3.0;

    std::vector<float> momentaryPowers;
    std::vector<float> shortTermPowers;
    // -1 dBTP, linear.
    static constexpr float overThreshold = 0.891250938f;
    // The tenths of a second whose true peak (the largest magnitude, across channels, of the
    // oversampled signal and of the samples) goes over overThreshold, as runs [start, end) of
    // tenth indices; tenth k covers k / 10 s up to (k + 1) / 10 s (the last may cover less).
    std::vector<juce::Range<int>> truePeakOvers;
    // The loudness range's low and high ends in LUFS, as the range was measured; the loudness
    // floor (-128) at both ends when it was not.
    juce::Range<float> loudnessRange { -128.0f, -128.0f };

    // End time in seconds of block `index` of a window `windowSeconds` long.
    static double endTimeOf(size_t index, double windowSeconds)
    {
        return windowSeconds + (double) index / pointsPerSecond;
    }
};

// Something a user must know to trust a result's values: a stable kind for scripts ("cut-short",
// "damaged-final-frame") and a sentence for people.
struct ResultNote
{
    juce::String kind;
    juce::String text;

    bool operator==(const ResultNote& other) const { return kind == other.kind && text == other.text; }
};

struct AnalysisResult
{
    static constexpr int numValues = numMeasurementTypes;
    using Values = std::array<float, numValues>;

    // The smallest normal float marks a value that does not apply (every per-channel value of a
    // mono file); the text functions print nothing for it.
    static constexpr float notApplicable = FLT_MIN;
    // A ratio that was not measured: the lowest PSR when no short-term window was measured, the
    // PLR when the integrated loudness stayed at its floor. The text functions print "n/a".
    static constexpr float notMeasured = 88888.0f;

    juce::File file;
    double sampleRate = -1.0;
    juce::int32 bitsPerSample = -1;
    juce::int32 bitsUsed = -1; // -1 for floating-point files
    juce::int32 numChannels = -1;
    juce::String codec;                     // "PCM", "FLAC", "MP3", "AAC", "ALAC", ...; empty in a failure record
    bool lossyCodec = false;                // its word length then says nothing: the codec's name stands for it
    std::array<Values, 2> channelValues {}; // [left or right][MeasurementType], dB
    Values combinedValues {};               // [MeasurementType], dB
    // Shared: the batch's, the run's and a view's copies of a record hold one series.
    std::shared_ptr<const LoudnessSeries> loudnessSeries; // null in a failure record
    juce::int64 numSamples = 0;                           // sample frames measured
    double lengthInSeconds = 0.0;                         // of the audio measured
    std::vector<ResultNote> notes;
    juce::String errorMessage; // set only in a failure record

    static AnalysisResult failure(const juce::File& file, const juce::String& reason)
    {
        AnalysisResult record;
        record.file = file;
        record.errorMessage = reason;
        return record;
    }

    bool isFailure() const { return errorMessage.isNotEmpty(); }

    // The series, empty when the record has none.
    const LoudnessSeries& series() const
    {
        static const LoudnessSeries none;
        return loudnessSeries != nullptr ? *loudnessSeries : none;
    }

    // The value of one type in one slot: per channel for left and right, the whole file's for
    // joint; notApplicable for anything else.
    float value(int type, int slot) const
    {
        if (type < 0 || type >= numMeasurementTypes)
            return notApplicable;
        if (slot == left || slot == right)
            return channelValues[(size_t) slot][(size_t) type];
        return slot == joint ? combinedValues[(size_t) type] : notApplicable;
    }

    float& channelValue(ChannelSlot channel, MeasurementType type)
    {
        return channelValues[(size_t) channel][(size_t) type];
    }
    float& combinedValue(MeasurementType type) { return combinedValues[(size_t) type]; }
};
