#include "AMX2Lib.h"

#include <algorithm>
#include <cmath>

namespace DSP
{

namespace
{
constexpr double referenceRate = 44100.0;
constexpr double referenceBlockSize = 132480.0;
constexpr double binThreshold = 1e-8;
constexpr int floorBin = 9000; // -90 dB
constexpr int emptyBin = 9999;

// Bin of a power quantity: 0.01 dB per bin, truncated towards the louder bin.
int binOf(double power)
{
    const int bin = power > binThreshold ? (int) (-1000.0 * std::log10(power)) : emptyBin;
    return std::clamp(bin, 0, floorBin);
}
} // namespace

DynamicRangeValuesOffline::DynamicRangeValuesOffline() = default;
DynamicRangeValuesOffline::~DynamicRangeValuesOffline() = default;
DynamicRangeValuesOffline& DynamicRangeValuesOffline::operator=(const DynamicRangeValuesOffline&) = default;

void DynamicRangeValuesOffline::prepare(int channels, double sampleRate)
{
    numChannels = std::clamp(channels, 0, (int) peakHistogram.size());
    // Multiply first, then divide; nearbyint rounds halves to even.
    blockSize = (int) std::nearbyint(sampleRate * referenceBlockSize / referenceRate);
    reset();
}

void DynamicRangeValuesOffline::reset()
{
    sumPower.fill(0.0);
    maxPeakSquared.fill(0.0);
    for (auto& h : peakHistogram)
        h.fill(0);
    for (auto& h : rmsHistogram)
        h.fill(0);
    blockCount = 0;
}

void DynamicRangeValuesOffline::processBlock(const float** channelData, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = channelData[c];
        double peak = 0.0;
        double sum = 0.0;
        bool atRunningMax = false; // the previous sample set or repeated the running maximum
        int repeats = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            const float squaredF = x[i] * x[i];
            const double squared = squaredF;

            if (squared == peak && atRunningMax)
                ++repeats;
            else if (squared > peak)
            {
                peak = squared;
                atRunningMax = true;
            }
            else
                atRunningMax = false;

            sum += squared;
        }

        // A clipped block that holds its maximum for exactly three samples counts as full scale.
        if (peak > 0.9999 && repeats == 2)
            peak = 1.0;

        const double blockPeakSquared = peak;
        const double blockPower = 2.0 * sum / numSamples;

        sumPower[(size_t) c] += blockPower;
        if (blockPeakSquared > maxPeakSquared[(size_t) c])
            maxPeakSquared[(size_t) c] = blockPeakSquared;

        ++peakHistogram[(size_t) c][(size_t) binOf(blockPeakSquared)];
        ++rmsHistogram[(size_t) c][(size_t) binOf(blockPower)];
    }

    ++blockCount;
}

double DynamicRangeValuesOffline::getDR(int channel) const
{
    const auto& peaks = peakHistogram[(size_t) channel];
    const auto& powers = rmsHistogram[(size_t) channel];

    // Second-highest block peak.
    int secondPeakBin = numStat;
    for (int i = 0, total = 0; i < numStat; ++i)
    {
        total += peaks[(size_t) i];
        if (total >= 2)
        {
            secondPeakBin = i;
            break;
        }
    }
    const double peakLevel = secondPeakBin * -0.01;

    // Power mean of the loudest 20 % of the blocks (at least one).
    std::int64_t numBlocks = 0;
    for (auto count : powers)
        numBlocks += count;
    std::int64_t loudest = (std::int64_t)(0.2 * (double) numBlocks);
    if (loudest == 0)
        loudest = 1;

    double sum = 0.0;
    std::int64_t quota = loudest;
    for (int i = 0; i < numStat && quota > 0; ++i)
    {
        const std::int64_t count = powers[(size_t) i];
        if (count > 0)
        {
            const std::int64_t taken = std::min(quota, count);
            sum += (double) taken * std::pow(10.0, i * -0.001);
            quota -= taken;
        }
    }

    return peakLevel - 10.0 * std::log10(sum / (double) loudest);
}

double DynamicRangeValuesOffline::getCompositDR() const
{
    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
        sum += getDR(c);
    return sum / numChannels;
}

double DynamicRangeValuesOffline::getAlbumDR(const std::vector<double>& values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / (double) values.size();
}

// Emit the in-class members and the static constant in the library as well, so that the class
// is exported whole, as callers of other builds may bind any of them.
namespace
{
[[maybe_unused]] __attribute__((used)) const void* const keepInlineMembers[] = {
    reinterpret_cast<const void*>(&DynamicRangeValuesOffline::numStat),
};
[[maybe_unused]] __attribute__((used)) double (DynamicRangeValuesOffline::*const keepPeak)(int) const =
    &DynamicRangeValuesOffline::getMaxPeak_dB;
[[maybe_unused]] __attribute__((used)) double (DynamicRangeValuesOffline::*const keepRms)(int) const =
    &DynamicRangeValuesOffline::getAvgRMS_dB;
[[maybe_unused]] __attribute__((used)) int (DynamicRangeValuesOffline::*const keepBlockSize)() const =
    &DynamicRangeValuesOffline::getBlockSize;
} // namespace

} // namespace DSP
