// The realtime DR values in physical terms: a full-scale sine reads RMS 1.0 and ratio 1.0,
// silence decays the ratios by the 0.3 s rise time per block.
#include "AMX2Lib.h"
#include "VornLogger.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Values = DSP::DynamicRangeValues;
// Shared by the feeder's sample clock, every prepare call and k3For, so the expected per-block
// decay uses the rate the values were prepared with.
constexpr double sampleRate = 48000.0;

// Drives a DynamicRangeValues with stereo blocks of one fixed size, writing the same signal into
// both channels and keeping a running sample position across calls.
class Feeder
{
public:
    // The values are held by reference, so a Feeder must not outlive them; the buffer's length is
    // the block size every feed uses.
    explicit Feeder(Values& v, int blockSize = 512) : values(v), buffer(2, blockSize) {}

    void sine(double seconds, double amplitude = 1.0)
    {
        // The sine is evaluated at the absolute sample index, so consecutive sine calls continue
        // without a phase jump.
        feed(seconds, [&](int n)
             { return amplitude * std::sin(2.0 * juce::MathConstants<double>::pi * 997.0 * n / sampleRate); });
    }
    void silence(double seconds)
    {
        feed(seconds, [](int) { return 0.0; });
    }
    // One block holding a single click of the given height.
    void click(double amplitude)
    {
        // The position is read before feed advances it, so the single nonzero sample is the first
        // sample of the one block fed.
        const int at = position;
        feed(buffer.getNumSamples() / sampleRate, [&](int n) { return n == at ? amplitude : 0.0; });
    }
    // Each call to silence covers exactly one block, because blockSize / sampleRate rounds back to
    // blockSize samples.
    void silentBlocks(int count)
    {
        for (int i = 0; i < count; ++i)
            silence(buffer.getNumSamples() / sampleRate);
    }
    // Contents left by setSize do not matter, as feed overwrites every sample of every block.
    void setBlockSize(int n) { buffer.setSize(2, n); }

private:
    template <typename Signal>
    void feed(double seconds, Signal signal)
    {
        // Only whole blocks are fed, so the last one may run past total: 0.5 s is 24000 samples,
        // and at 512 that gives 47 blocks, or 24064 samples.
        const int total = (int) std::lround(seconds * sampleRate);
        for (int start = 0; start < total; start += buffer.getNumSamples())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample(c, i, (float) signal(position + i));
            position += buffer.getNumSamples();
            values.process(buffer);
        }
    }

    Values& values;
    juce::AudioBuffer<float> buffer;
    int position = 0;
};

// Per-block decay factor for a 0.3 s rise time: for 512 samples at 48 kHz it is exp(-2.2 * 512 /
// 14400), about 0.9248.
double k3For(int blockSize)
{
    return std::exp(-2.2 * blockSize / (0.3 * sampleRate));
}
} // namespace

TEST(DynamicRangeValues, FullScaleSineReadsRmsAndRatioOfOne)
{
    Values values;
    values.prepare(sampleRate, 512);
    // Fifteen seconds let the level filters settle before the readings are compared with 1.0.
    Feeder(values).sine(15.0);

    for (unsigned int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(values.getNormValue(c, Values::rmsLevel), 1.0, 0.005) << c;
        EXPECT_NEAR(values.getNormValue(c, Values::peakToRms), 1.0, 0.01) << c;
        EXPECT_NEAR(values.getNormValue(c, Values::maxSamplePeak), 1.0, 0.001) << c;
        EXPECT_NEAR(values.getNormValue(c, Values::peakHold), 1.0, 0.001) << c;
        EXPECT_NEAR(values.getNormValue(c, Values::lastBlockPeak), 1.0, 0.001) << c;
    }
    EXPECT_NEAR(values.getMonoDynamicRangeNorm(), 1.0, 0.01);
}

TEST(DynamicRangeValues, HalfScaleSineReadsHalfTheRmsAndTheSameRatio)
{
    Values values;
    values.prepare(sampleRate, 512);
    Feeder(values).sine(15.0, 0.5);
    EXPECT_NEAR(values.getNormValue(0, Values::rmsLevel), 0.5, 0.003);
    EXPECT_NEAR(values.getNormValue(0, Values::peakToRms), 1.0, 0.01);
}

TEST(DynamicRangeValues, SilenceDecaysRatiosPerBlockAndKeepsTheMaxima)
{
    Values values;
    values.prepare(sampleRate, 512);
    Feeder feeder(values);
    feeder.sine(5.0, 0.5);
    const double rmsBefore = values.getNormValue(0, Values::rmsLevel);
    feeder.click(0.9); // raises the hold, which then holds for 1.67 x 0.7 s

    // Within the hold length the hold stays; well after it, it has released.
    feeder.silence(0.5);
    // The comparison is exact against 0.9f because the held value is the float sample itself.
    EXPECT_EQ(values.getNormValue(0, Values::peakHold), (double) 0.9f);
    EXPECT_LT(values.getNormValue(0, Values::rmsLevel), rmsBefore);
    feeder.silence(1.5);
    // By now 2 s of silence have passed, which is longer than the hold length.
    EXPECT_LT(values.getNormValue(0, Values::peakHold), 1e-6);

    // Hold released below the RMS: each silent block multiplies the ratios by k3.
    const double ratioBefore = values.getNormValue(1, Values::peakToRms);
    const double monoBefore = values.getMonoDynamicRangeNorm();
    ASSERT_GT(ratioBefore, 0.0);
    feeder.silentBlocks(1);
    EXPECT_NEAR(values.getNormValue(1, Values::peakToRms), ratioBefore * k3For(512), 1e-12);
    EXPECT_NEAR(values.getMonoDynamicRangeNorm(), monoBefore * k3For(512), 1e-12);

    // A new block length recomputes the per-block coefficients.
    feeder.setBlockSize(1024);
    const double ratioAt512 = values.getNormValue(1, Values::peakToRms);
    feeder.silentBlocks(1);
    EXPECT_NEAR(values.getNormValue(1, Values::peakToRms), ratioAt512 * k3For(1024), 1e-12);

    // The maxima still hold the click, while lastBlockPeak reads only the last, silent block.
    EXPECT_EQ(values.getNormValue(0, Values::maxBlockPeak), (double) 0.9f);
    EXPECT_EQ(values.getNormValue(0, Values::maxSamplePeak), (double) 0.9f);
    EXPECT_EQ(values.getNormValue(0, Values::lastBlockPeak), 0.0);
}

TEST(DynamicRangeValues, ResetZeroesThePublishedValuesAndRestartsPeaksAndRatios)
{
    Values values;
    values.prepare(sampleRate, 512);
    Feeder feeder(values);
    feeder.sine(2.0);

    values.resetValues();
    EXPECT_EQ(values.getNormValue(0, Values::maxSamplePeak), 0.0);
    EXPECT_EQ(values.getNormValue(1, Values::rmsLevel), 0.0);
    EXPECT_EQ(values.getMonoDynamicRangeNorm(), 0.0);

    // 512 / 48000 s is exactly one block of quarter-scale sine.
    feeder.sine(512 / sampleRate, 0.25);
    EXPECT_NEAR(values.getNormValue(0, Values::maxSamplePeak), 0.25, 0.001); // not the earlier 1.0
    EXPECT_NEAR(values.getNormValue(0, Values::maxBlockPeak), 0.25, 0.001);
    // The RMS still carries the full-scale history from before the reset, so it reads above the
    // new sine's amplitude.
    EXPECT_GT(values.getNormValue(0, Values::rmsLevel), 0.25); // the filters kept running

    // Both channels were fed identical samples, so channel 1's old value equals channel 0's
    // current one.
    EXPECT_EQ(values.exchangeNormValue(1, Values::maxBlockPeak, 0.5), values.getNormValue(0, Values::maxBlockPeak));
    EXPECT_EQ(values.getNormValue(1, Values::maxBlockPeak), 0.5);
    values.exchangeMonoDynamicRangeNormValue(3.0);
    EXPECT_EQ(values.exchangeMonoDynamicRangeNormValue(0.0), 3.0);
}

TEST(DynamicRangeValues, ExchangingAMaximumStartsTheNextOneFromTheGivenValue)
{
    // Each of the two maxima is checked on each channel with fresh values, and the trace labels
    // the enum value and channel.
    for (auto value : { Values::maxSamplePeak, Values::maxBlockPeak })
        for (unsigned int channel : { 0u, 1u })
        {
            SCOPED_TRACE(juce::String(value) + ", channel " + juce::String(channel));
            Values values;
            values.prepare(sampleRate, 512);
            Feeder feeder(values);
            feeder.sine(1.0, 0.5);
            EXPECT_NEAR(values.exchangeNormValue(channel, value, 0.0), 0.5, 0.001);
            feeder.sine(1.0, 0.25);
            EXPECT_NEAR(values.getNormValue(channel, value), 0.25, 0.001); // not the earlier 0.5

            // A value other than 0 is where the new maximum starts.
            EXPECT_NEAR(values.exchangeNormValue(channel, value, 0.3), 0.25, 0.001);
            feeder.sine(1.0, 0.25);
            // An exact match shows that a quieter 0.25 sine leaves the seeded 0.3 in place.
            EXPECT_EQ(values.getNormValue(channel, value), 0.3);
            feeder.sine(1.0, 0.4);
            EXPECT_NEAR(values.getNormValue(channel, value), 0.4, 0.001);
        }
}

TEST(DynamicRangeValues, ExactlyTwoRepeatsOfAHotMaximumReadFullScale)
{
    // Its square exceeds 0.9999; three alternating-sign samples at the start of the block read
    // exactly 1.0, while two or four keep the sample's own value.
    const float hot = 0.99996f;
    const struct
    {
        int numHotSamples;
        double expectedPeak;
    } cases[] = { { 3, 1.0 }, { 2, (double) hot }, { 4, (double) hot } };

    for (auto& c : cases)
    {
        Values values;
        // The block size is 8 so that one cleared buffer of 8 samples is a whole block.
        values.prepare(sampleRate, 8);
        juce::AudioBuffer<float> block(2, 8);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.numHotSamples; ++i)
                block.setSample(ch, i, i % 2 == 0 ? hot : -hot);
        values.process(block);
        EXPECT_EQ(values.getNormValue(0, Values::maxSamplePeak), c.expectedPeak) << c.numHotSamples;
    }
}

// Readers alternate between the two channels and reset every 1000 reads while the writer runs;
// every value read must be finite and within 0 to 1.01.
TEST(DynamicRangeValues, ReadersOnAnotherThreadSeeWholeValues)
{
    Values values;
    values.prepare(sampleRate, 256);
    std::atomic<bool> done { false };

    juce::Thread::launch(
        [&]
        {
            // The feeder's block size matches the 256 passed to prepare.
            Feeder(values, 256).sine(20.0);
            done = true;
        });
    unsigned int reads = 0;
    do
    {
        const double v = values.getNormValue(reads % 2, Values::rmsLevel);
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0 && v < 1.01) << v;
        if (++reads % 1000 == 0)
            values.resetValues();
    } while (!done);
}

TEST(DynamicRangeValues, LogsConstructionAndDestructionThroughTheGivenLogger)
{
    // The log file is read only after the inner scope has closed, so both values objects and the
    // logger have been destroyed.
    ScopedTemporaryHome home;
    {
        VornLogger logger("Ampliscan ZuDE", "7");
        {
            Values values(&logger);
        }
        // The expected tags hold one ctor/dtor pair only, which comes from the logged instance.
        Values silent; // no logger: writes nothing
    }
    juce::StringArray tags;
    // Keeps the text after the tag, so the check does not depend on the rest of each log line.
    for (auto& line : juce::StringArray::fromLines(VornLogger::getLogFile("Ampliscan ZuDE").loadFileAsString()))
        if (line.contains("DynRangeVals: "))
            tags.add(line.fromFirstOccurrenceOf("DynRangeVals: ", false, false));
    EXPECT_EQ(tags, juce::StringArray({ "ctor", "ctor end", "dtor", "dtor end" }));
}
