// libVornAmpliscan2: the measurement classes of Ampliscan ZuDE.
//
// The library carries its own hidden copy of JUCE. Only the DSP classes below (and the ABI tag)
// are exported; across the boundary pass JUCE objects by reference (AudioBuffer<float>&),
// Range<float> by value and std types, never a juce::String, File, var or ValueTree by value.
// Callers load the library with dlopen before the first call of any member, then check the ABI
// tag with amx2libAbiMatches().
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#define AMX2LIB_API __attribute__((visibility("default")))

class VornLogger;

namespace DSP
{

// Offline PMF dynamic-range meter: per-channel DR, composite DR of a file, album DR of a set.
// Feed consecutive blocks of getBlockSize() samples (the last one may be shorter), then query.
// Holds four tables of numStat counters: embed it in a heap-allocated owner.
class AMX2LIB_API DynamicRangeValuesOffline
{
public:
    static constexpr int numStat = 10000;

    DynamicRangeValuesOffline();
    ~DynamicRangeValuesOffline();
    DynamicRangeValuesOffline(const DynamicRangeValuesOffline&) = default;
    DynamicRangeValuesOffline& operator=(const DynamicRangeValuesOffline&);

    // Channel counts beyond the two the meter has storage for are measured as two.
    void prepare(int numChannels, double sampleRate);
    void reset();
    void processBlock(const float** channelData, int numSamples);

    double getDR(int channel) const;
    double getCompositDR() const;
    static double getAlbumDR(const std::vector<double>& values);

    // Non-finite for a silent channel or before the first block. In-class members are marked
    // one by one: the class's own mark does not export inline members.
    AMX2LIB_API double getMaxPeak_dB(int channel) const { return 10.0 * std::log10(maxPeakSquared[(size_t) channel]); }
    AMX2LIB_API double getAvgRMS_dB(int channel) const
    {
        return 10.0 * std::log10(sumPower[(size_t) channel] / blockCount);
    }
    AMX2LIB_API int getBlockSize() const { return blockSize; }

private:
    using Histogram = std::array<std::int32_t, numStat>;

    std::array<Histogram, 2> peakHistogram;
    std::array<Histogram, 2> rmsHistogram;
    std::int32_t blockCount = -1;
    std::int32_t numChannels = -1;
    std::int32_t blockSize = -1;
    std::array<double, 2> sumPower;
    std::array<double, 2> maxPeakSquared;
};

} // namespace DSP

extern "C"
{
    // What both sides of the boundary must agree on: the same JUCE, build type and layout of the
    // types that cross it. The library reports its own; the caller compares with its own.
    struct AMX2LibAbiTag
    {
        int juceMajorVersion;
        int juceMinorVersion;
        int juceBuildNumber;
        int juceDebug;
        int sizeOfAudioBuffer;
        int sizeOfFloatRange;
        int sizeOfDoubleVector;
        int sizeOfHighResolutionTimer;
        const char* projectName;
        const char* companyName;
        const char* versionString;
    };

    AMX2LIB_API const AMX2LibAbiTag* amx2libGetAbiTag();
}

// The tag as the including side compiles it; the texts are left for the library to fill.
inline AMX2LibAbiTag amx2libExpectedAbiTag()
{
    AMX2LibAbiTag tag {};
    tag.juceMajorVersion = JUCE_MAJOR_VERSION;
    tag.juceMinorVersion = JUCE_MINOR_VERSION;
    tag.juceBuildNumber = JUCE_BUILDNUMBER;
#if JUCE_DEBUG
    tag.juceDebug = 1;
#else
    tag.juceDebug = 0;
#endif
    tag.sizeOfAudioBuffer = (int) sizeof(juce::AudioBuffer<float>);
    tag.sizeOfFloatRange = (int) sizeof(juce::Range<float>);
    tag.sizeOfDoubleVector = (int) sizeof(std::vector<double>);
    tag.sizeOfHighResolutionTimer = (int) sizeof(juce::HighResolutionTimer);
    return tag;
}

inline bool amx2libAbiMatches(const AMX2LibAbiTag& library, const AMX2LibAbiTag& expected)
{
    return library.juceMajorVersion == expected.juceMajorVersion
           && library.juceMinorVersion == expected.juceMinorVersion
           && library.juceBuildNumber == expected.juceBuildNumber && library.juceDebug == expected.juceDebug
           && library.sizeOfAudioBuffer == expected.sizeOfAudioBuffer
           && library.sizeOfFloatRange == expected.sizeOfFloatRange
           && library.sizeOfDoubleVector == expected.sizeOfDoubleVector
           && library.sizeOfHighResolutionTimer == expected.sizeOfHighResolutionTimer;
}
