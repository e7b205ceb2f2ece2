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

// A sample's square in single precision, as the meter sums and compares it.
double squareOf(float x)
{
    return (double) (x * x);
}

// The sum of the squares in sample order (each addition one double rounding after the other, so
// the order is the result's) and the largest square.
void sumAndPeakOf(const float* x, int numSamples, double& sum, double& peak)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double squared = squareOf(x[i]);
        peak = std::max(peak, squared);
        sum += squared;
    }
}

// The same for two channels at once: each lane's arithmetic is the single channel's.
void sumsAndPeaksOfPair(const float* left, const float* right, int numSamples, std::array<double, 2>& sums,
                        std::array<double, 2>& peaks)
{
    using float2 = float __attribute__((vector_size(8)));
    using double2 = double __attribute__((vector_size(16)));
    double2 sum = { sums[0], sums[1] }, peak = { peaks[0], peaks[1] };
    for (int i = 0; i < numSamples; ++i)
    {
        const float2 x = { left[i], right[i] };
        const double2 squared = __builtin_convertvector(x * x, double2);
        peak = peak < squared ? squared : peak;
        sum += squared;
    }
    sums = { sum[0], sum[1] };
    peaks = { peak[0], peak[1] };
}

// How often a sample repeats the running maximum of the squares directly after a sample that set
// or repeated it, over the whole block. Only a block near full scale needs it.
int repeatsOfRunningMaximum(const float* x, int numSamples)
{
    double peak = 0.0;
    bool atRunningMax = false;
    int repeats = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double squared = squareOf(x[i]);
        if (squared == peak && atRunningMax)
            ++repeats;
        else if (squared > peak)
        {
            peak = squared;
            atRunningMax = true;
        }
        else
            atRunningMax = false;
    }
    return repeats;
}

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
    std::array<double, 2> peaks {}, sums {};
    if (numChannels == 2)
        sumsAndPeaksOfPair(channelData[0], channelData[1], numSamples, sums, peaks);
    else if (numChannels == 1)
        sumAndPeakOf(channelData[0], numSamples, sums[0], peaks[0]);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto ch = (size_t) c;
        double peak = peaks[ch];
        // A clipped block that holds its maximum for exactly three samples counts as full scale.
        if (peak > 0.9999 && repeatsOfRunningMaximum(channelData[c], numSamples) == 2)
            peak = 1.0;

        const double blockPeakSquared = peak;
        const double blockPower = 2.0 * sums[ch] / numSamples;

        sumPower[ch] += blockPower;
        if (blockPeakSquared > maxPeakSquared[ch])
            maxPeakSquared[ch] = blockPeakSquared;

        ++peakHistogram[ch][(size_t) binOf(blockPeakSquared)];
        ++rmsHistogram[ch][(size_t) binOf(blockPower)];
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
