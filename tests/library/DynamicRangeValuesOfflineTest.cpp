// The offline DR meter against values computed independently: by hand for the small cases, and
// by a sort-based reference (not a histogram walk) for signals of many blocks.
#include "AMX2Lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Meter = DSP::DynamicRangeValuesOffline;
using Channel = std::vector<float>;

// Square wave of amplitude a: every sample squares to a * a, the block power is 2 * a * a.
void appendSquare(Channel& channel, float amplitude, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        channel.push_back(i % 2 == 0 ? amplitude : -amplitude);
}

// Cuts the channels into consecutive blocks of the meter's block size, the last one shorter.
std::unique_ptr<Meter> measure(const std::vector<Channel>& channels, double sampleRate, int* numBlocks = nullptr)
{
    auto meter = std::make_unique<Meter>();
    meter->prepare((int) channels.size(), sampleRate);
    const int total = (int) channels.front().size();
    int blocks = 0;
    for (int start = 0; start < total; start += meter->getBlockSize(), ++blocks)
    {
        const int n = std::min(meter->getBlockSize(), total - start);
        std::vector<const float*> pointers;
        for (auto& c : channels)
            pointers.push_back(c.data() + start);
        meter->processBlock(pointers.data(), n);
    }
    if (numBlocks != nullptr)
        *numBlocks = blocks;
    return meter;
}

// Level in dB quantised to 0.01 dB towards the louder value, within -90..0 dB.
double quantisedLevel(double power)
{
    if (power <= 1e-8)
        return -90.0;
    const double hundredths = std::trunc(-100.0 * 10.0 * std::log10(power));
    return -std::clamp(hundredths, 0.0, 9000.0) / 100.0;
}

struct BlockLevels
{
    double peakSquared;
    double power;
};

// DR from per-block levels: second-highest peak minus the power mean of the loudest 20 %.
double referenceDR(std::vector<BlockLevels> blocks)
{
    std::vector<double> peaks, powers;
    for (auto& b : blocks)
    {
        peaks.push_back(quantisedLevel(b.peakSquared));
        powers.push_back(quantisedLevel(b.power));
    }
    std::sort(peaks.rbegin(), peaks.rend());
    std::sort(powers.rbegin(), powers.rend());

    const double secondPeak = peaks.size() >= 2 ? peaks[1] : -100.0;
    const size_t loudest = std::max<size_t>(1, (size_t) (0.2 * (double) powers.size()));
    double sum = 0.0;
    for (size_t i = 0; i < loudest; ++i)
        sum += std::pow(10.0, powers[i] / 10.0);
    return secondPeak - 10.0 * std::log10(sum / (double) loudest);
}

BlockLevels squareBlock(float amplitude)
{
    const double squared = (double) (amplitude * amplitude);
    return { squared, 2.0 * squared };
}

constexpr int blockAt44k = 132480;
} // namespace

TEST(DynamicRangeValuesOffline, BlockSizeScalesWithSampleRateRoundedToNearest)
{
    const struct
    {
        double sampleRate;
        int blockSize;
    } cases[] = {
        { 44100.0, 132480 },  { 48000.0, 144196 }, { 88200.0, 264960 }, { 96000.0, 288392 },
        { 192000.0, 576784 }, { 22050.0, 66240 },  { 32000.0, 96131 },  { 176400.0, 529920 },
    };
    for (auto& c : cases)
    {
        Meter meter;
        meter.prepare(2, c.sampleRate);
        EXPECT_EQ(meter.getBlockSize(), c.blockSize) << c.sampleRate;
    }
}

TEST(DynamicRangeValuesOffline, HandComputedCases)
{
    // Square waves: peak level 20 log10(a), block power level 20 log10(a) + 3.01 dB.
    const struct
    {
        const char* name;
        std::vector<float> blockAmplitudes;
        double expectedDR;
    } cases[] = {
        // One block: no second peak, so P = -100 dB; power 0.5 is bin 301 (-3.01 dB).
        { "one block", { 0.5f }, -100.0 + 3.01 },
        // Peaks 0.25 and 0.24990001 share bin 602; loudest power 0.5 is bin 301.
        { "two peaks in one bin", { 0.5f, 0.4999f }, -6.02 + 3.01 },
        // Second-highest of peaks in bins 91, 602, 1204 is 602; loudest power 1.62 clamps to bin 0.
        { "second-highest peak", { 0.9f, 0.5f, 0.25f }, -6.02 },
        // Four blocks: m = trunc(0.8) = 0, so the loudest block alone (bin 301) is the mean.
        { "fewer than five blocks", { 0.5f, 0.25f, 0.25f, 0.125f }, -12.04 + 3.01 },
        // Everything above full scale lands in bin 0 for peaks and powers.
        { "over full scale", { 1.5f, 1.2f }, 0.0 },
    };

    for (auto& c : cases)
    {
        Channel channel;
        for (float a : c.blockAmplitudes)
            appendSquare(channel, a, blockAt44k);
        auto meter = measure({ channel }, 44100.0);
        EXPECT_NEAR(meter->getDR(0), c.expectedDR, 1e-9) << c.name;
    }
}

TEST(DynamicRangeValuesOffline, DigitalSilenceReadsZeroDRAndMinusInfinityPeak)
{
    Channel silence((size_t) blockAt44k * 3, 0.0f);
    auto meter = measure({ silence }, 44100.0);
    EXPECT_NEAR(meter->getDR(0), 0.0, 1e-9);
    EXPECT_EQ(meter->getMaxPeak_dB(0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(meter->getAvgRMS_dB(0), -std::numeric_limits<double>::infinity());
}

TEST(DynamicRangeValuesOffline, PeakAboveFullScaleIsKeptUnclampedInMaxPeak)
{
    Channel channel;
    appendSquare(channel, 1.5f, blockAt44k);
    auto meter = measure({ channel }, 44100.0);
    EXPECT_NEAR(meter->getMaxPeak_dB(0), 20.0 * std::log10(1.5), 1e-6);
}

TEST(DynamicRangeValuesOffline, ExactlyTwoRepeatsOfTheRunningMaximumReadFullScale)
{
    const float hot = 0.99996f; // squares to more than 0.9999
    const double hotPeak_dB = 10.0 * std::log10((double) (hot * hot));
    const struct
    {
        const char* name;
        std::vector<float> samples;
        double expectedPeak_dB;
    } cases[] = {
        { "three equal samples: two repeats", { hot, hot, hot }, 0.0 },
        { "sign does not matter", { -hot, hot, -hot }, 0.0 },
        { "one repeat", { hot, hot }, hotPeak_dB },
        { "three repeats", { hot, hot, hot, hot }, hotPeak_dB },
        { "repeats count over the whole block", { 0.5f, 0.5f, hot, hot }, 0.0 },
        { "a repeat after a lower sample is no repeat", { hot, 0.1f, hot, hot }, hotPeak_dB },
        { "two repeats below the threshold", { 0.5f, 0.5f, 0.5f }, 10.0 * std::log10(0.25) },
    };

    for (auto& c : cases)
    {
        auto meter = std::make_unique<Meter>();
        meter->prepare(1, 44100.0);
        const float* data = c.samples.data();
        meter->processBlock(&data, (int) c.samples.size());
        EXPECT_DOUBLE_EQ(meter->getMaxPeak_dB(0), c.expectedPeak_dB) << c.name;
    }
}

TEST(DynamicRangeValuesOffline, TenSecondsAt44kGiveFourBlocksTheShortOneCountedAlike)
{
    // 441000 samples: three full blocks of 132480 and one of 43560.
    Channel channel;
    appendSquare(channel, 0.5f, 3 * blockAt44k);
    appendSquare(channel, 0.25f, 43560);
    ASSERT_EQ(channel.size(), 441000u);

    int numBlocks = 0;
    auto meter = measure({ channel }, 44100.0, &numBlocks);
    EXPECT_EQ(numBlocks, 4);
    // Power mean over four blocks: (3 x 0.5 + 0.125) / 4.
    EXPECT_NEAR(meter->getAvgRMS_dB(0), 10.0 * std::log10(0.40625), 1e-9);
    EXPECT_NEAR(meter->getDR(0), -6.02 + 3.01, 1e-9);
}

TEST(DynamicRangeValuesOffline, ManyBlocksMatchTheSortedReference)
{
    // Ten blocks give m = 2: the short last block is the second-loudest and enters the mean.
    const std::vector<float> full = { 0.25f, 0.5f, 0.1f, 0.3f, 0.05f, 0.2f, 0.35f, 0.15f, 0.22f };
    const float shortBlockAmplitude = 0.4f;

    Channel channel;
    std::vector<BlockLevels> reference;
    for (float a : full)
    {
        appendSquare(channel, a, blockAt44k);
        reference.push_back(squareBlock(a));
    }
    appendSquare(channel, shortBlockAmplitude, 1000);
    reference.push_back(squareBlock(shortBlockAmplitude));

    auto meter = measure({ channel }, 44100.0);
    EXPECT_NEAR(meter->getDR(0), referenceDR(reference), 1e-9);
    // Hand check of the same: second peak 0.4 -> -7.95 dB; powers 0.5 (-3.01) and 0.32 (-4.94).
    EXPECT_NEAR(meter->getDR(0), -7.95 - 10.0 * std::log10((std::pow(10.0, -0.301) + std::pow(10.0, -0.494)) / 2.0),
                1e-9);
}

TEST(DynamicRangeValuesOffline, MusicLikeSignalMatchesTheSortedReferencePerChannel)
{
    // Sixty blocks of a decaying, swelling envelope; left and right differ.
    std::vector<Channel> channels(2);
    std::vector<std::vector<BlockLevels>> reference(2);
    for (int b = 0; b < 60; ++b)
        for (int c = 0; c < 2; ++c)
        {
            const float a = (float) (0.05 + 0.9 * std::abs(std::sin(0.37 * b + c)));
            appendSquare(channels[(size_t) c], a, blockAt44k);
            reference[(size_t) c].push_back(squareBlock(a));
        }

    auto meter = measure(channels, 44100.0);
    const double left = referenceDR(reference[0]);
    const double right = referenceDR(reference[1]);
    EXPECT_NEAR(meter->getDR(0), left, 1e-9);
    EXPECT_NEAR(meter->getDR(1), right, 1e-9);
    EXPECT_NEAR(meter->getCompositDR(), (left + right) / 2.0, 1e-9);
}

TEST(DynamicRangeValuesOffline, MonoCompositeEqualsItsChannel)
{
    Channel channel;
    for (float a : { 0.3f, 0.6f, 0.1f, 0.45f, 0.2f, 0.7f })
        appendSquare(channel, a, blockAt44k);
    auto meter = measure({ channel }, 44100.0);
    EXPECT_EQ(meter->getCompositDR(), meter->getDR(0));
}

TEST(DynamicRangeValuesOffline, AlbumDRIsThePlainMean)
{
    EXPECT_DOUBLE_EQ(Meter::getAlbumDR({ 8.4, 9.1 }), 8.75);
    EXPECT_DOUBLE_EQ(Meter::getAlbumDR({ 12.0 }), 12.0);
    EXPECT_TRUE(std::isnan(Meter::getAlbumDR({})));
}

TEST(DynamicRangeValuesOffline, ResetStartsAFreshMeasurementAndCopiesAreIndependent)
{
    Channel loud, quiet;
    for (float a : { 0.9f, 0.8f, 0.95f })
        appendSquare(loud, a, blockAt44k);
    for (float a : { 0.1f, 0.4f, 0.2f })
        appendSquare(quiet, a, blockAt44k);

    auto fresh = measure({ quiet }, 44100.0);
    auto reused = measure({ loud }, 44100.0);

    auto copy = std::make_unique<Meter>();
    *copy = *reused;
    EXPECT_EQ(copy->getDR(0), reused->getDR(0));
    EXPECT_EQ(copy->getMaxPeak_dB(0), reused->getMaxPeak_dB(0));
    EXPECT_EQ(copy->getBlockSize(), reused->getBlockSize());

    reused->reset();
    EXPECT_EQ(reused->getBlockSize(), blockAt44k);
    for (int start = 0; start < (int) quiet.size(); start += blockAt44k)
    {
        const float* data = quiet.data() + start;
        reused->processBlock(&data, blockAt44k);
    }
    EXPECT_EQ(reused->getDR(0), fresh->getDR(0));
    EXPECT_EQ(reused->getAvgRMS_dB(0), fresh->getAvgRMS_dB(0));
    EXPECT_EQ(reused->getMaxPeak_dB(0), fresh->getMaxPeak_dB(0));
    EXPECT_NE(copy->getDR(0), reused->getDR(0)); // the copy kept the loud measurement
}

TEST(DynamicRangeValuesOffline, MoreThanTwoChannelsMeasureTheFirstTwo)
{
    Channel a, b, c;
    appendSquare(a, 0.5f, 100);
    appendSquare(b, 0.25f, 100);
    appendSquare(c, 0.125f, 100);
    auto meter = std::make_unique<Meter>();
    meter->prepare(3, 44100.0);
    const float* pointers[] = { a.data(), b.data(), c.data() };
    meter->processBlock(pointers, 100);
    EXPECT_NEAR(meter->getMaxPeak_dB(0), 20.0 * std::log10(0.5), 1e-9);
    EXPECT_NEAR(meter->getMaxPeak_dB(1), 20.0 * std::log10(0.25), 1e-9);
}
