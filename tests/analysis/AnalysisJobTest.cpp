// What one analysed file's record holds, checked against levels worked out by hand.
#include "AudioFixtures.h"
#include "BatchRunner.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace AudioFixtures;

namespace
{
// Copies the float's bits, so the comparisons that use it need exact equality and also tell apart
// values that compare equal as floats, such as -0 and +0.
juce::uint32 bitsOf(float value)
{
    juce::uint32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Amplitude to decibels, e.g. 0.5 gives about -6.02 dB and 0.25 about -12.04 dB.
double decibels(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

class AnalysisJobTest : public ::testing::Test
{
protected:
    // Cases in a loop reuse one name, so each write replaces the previous take.
    juce::File file(const juce::String& name) const { return folder.get().getChildFile(name); }
    ScopedTemporaryFolder folder;
};
} // namespace

TEST_F(AnalysisJobTest, LengthCheckRefusesLessThanTenSecondsAndAcceptsTenExactly)
{
    const PcmLayout layout; // stereo 44.1 kHz 16 bit
    struct Case
    {
        const char* name;
        double seconds;
        bool accepted;
    };
    // Ten seconds is the inclusive limit: 9.99 s is refused and 10.0 s accepted. An empty file
    // gets the same length message.
    for (const auto& c :
         { Case { "9.99 s", 9.99, false }, Case { "10.0 s", 10.0, true }, Case { "0 samples", 0.0, false } })
    {
        SCOPED_TRACE(c.name);
        // analyseOne runs a single file and returns its record, whether a result or a failure.
        const auto record = analyseOne(writeWav(file("take.wav"), sine(layout, c.seconds, 997.0, 0.5), layout));
        if (c.accepted)
            EXPECT_FALSE(record.isFailure()) << record.errorMessage;
        else
        {
            EXPECT_EQ(record.errorMessage, "Length is less than 10 seconds");
            // A refused record carries -1 for the format fields and 0 for its values, since
            // nothing was measured.
            EXPECT_EQ(record.sampleRate, -1.0);
            EXPECT_EQ(record.numChannels, -1);
            EXPECT_EQ(record.bitsUsed, -1);
            EXPECT_EQ(record.combinedValues[truePeakLevel], 0.0f);
        }
    }
}

TEST_F(AnalysisJobTest, MonoFileFillsTheCombinedValuesAndMarksEveryChannelValueNotApplicable)
{
    const PcmLayout layout { 1, 44100.0, 16, false };
    const double peak = 0.5;
    const auto samples = sine(layout, 12.0, 997.0, peak);
    const auto record = analyseOne(writeWav(file("mono.wav"), samples, layout));
    ASSERT_FALSE(record.isFailure()) << record.errorMessage;

    EXPECT_EQ(record.numChannels, 1);
    EXPECT_EQ(record.bitsPerSample, 16);
    EXPECT_EQ(record.bitsUsed, 16);
    // Every channel value of a mono file holds one bit pattern, the marker for not applicable, and
    // is checked bitwise.
    for (const auto& channel : record.channelValues)
        for (auto value : channel)
            EXPECT_EQ(bitsOf(value), 0x00800000u);

    // The largest quantised sample, and a sine's RMS read on the +3 dB scale: both the peak level.
    juce::int32 largest = 0;
    // The samples are 32-bit integers scaled to 0x7fffffff full scale; the largest magnitude gives
    // the sample peak.
    for (auto s : samples[0])
        largest = std::max(largest, std::abs(s));
    // The scaling runs in float before conversion to dB, so a 1e-4 tolerance holds. A largest
    // sample near half scale gives about -6.02 dB.
    const auto expectedSamplePeak = decibels((double) ((float) largest * (1.0f / (float) 0x7fffffff)));
    EXPECT_NEAR(record.combinedValues[samplePeakLevel], expectedSamplePeak, 1e-4);
    // A sine's RMS on this scale equals its peak level, -6.02 dB for 0.5.
    EXPECT_NEAR(record.combinedValues[rms], decibels(peak), 0.01);
    EXPECT_NEAR(record.combinedValues[truePeakLevel], decibels(peak), 0.05);
    // A mono signal counts once: 3 dB below the same signal in two channels.
    EXPECT_NEAR(record.combinedValues[integratedLoudness], decibels(peak) - 3.01 + 0.0, 0.1);
    // A steady tone has no loudness variation, so its dynamic range is 0.
    EXPECT_NEAR(record.combinedValues[dynamicRange], 0.0, 0.01);
    // A positive lowest PSR is kept as measured.
    EXPECT_NEAR(record.combinedValues[minPsr], 3.0, 0.1);
    // PLR is the true peak, capped at 0, minus the integrated loudness. Here that is -6.02 -
    // (-9.03), about 3.01 dB.
    EXPECT_FLOAT_EQ(record.combinedValues[plr],
                    std::min(record.combinedValues[truePeakLevel], 0.0f) - record.combinedValues[integratedLoudness]);
}

TEST_F(AnalysisJobTest, FloatingPointFileHasNoBitsUsedAndItsOwnWordLength)
{
    const PcmLayout layout { 2, 48000.0, 32, true };
    const auto record = analyseOne(writeWav(file("float.wav"), sine(layout, 10.5, 440.0, 0.25), layout));
    ASSERT_FALSE(record.isFailure()) << record.errorMessage;
    // A floating-point file has no integer word to count bits in, so bitsUsed is -1. bitsPerSample
    // still reports the 32-bit word.
    EXPECT_EQ(record.bitsUsed, -1);
    EXPECT_EQ(record.bitsPerSample, 32);
    EXPECT_EQ(record.sampleRate, 48000.0);
    EXPECT_NEAR(record.combinedValues[samplePeakLevel], decibels(0.25), 1e-3);
}

TEST_F(AnalysisJobTest, StereoDigitalSilenceGivesTheFloorsOfEveryMeter)
{
    const PcmLayout layout;
    const auto record = analyseOne(writeWav(file("silence.wav"), silence(layout, 11.0), layout));
    ASSERT_FALSE(record.isFailure()) << record.errorMessage;

    const auto minusInfinity = -std::numeric_limits<float>::infinity();
    // Silence sets no bits, so bitsUsed is 0.
    EXPECT_EQ(record.bitsUsed, 0);
    for (const auto& channel : record.channelValues)
    {
        // Each channel reads -100 for true peak and -125 for momentary and short-term loudness.
        // The combined meters below read -128.
        EXPECT_EQ(channel[truePeakLevel], -100.0f);
        EXPECT_EQ(channel[samplePeakLevel], minusInfinity);
        EXPECT_EQ(channel[rms], minusInfinity);
        EXPECT_EQ(channel[maxMomentaryLoudness], -125.0f);
        EXPECT_EQ(channel[maxShortTermLoudness], -125.0f);
        EXPECT_EQ(channel[dynamicRange], 0.0f);
        // These four values are only measured combined, so every channel holds 0 for them.
        for (auto notMeasuredPerChannel : { integratedLoudness, minPsr, plr, loudnessRange })
            EXPECT_EQ(channel[notMeasuredPerChannel], 0.0f);
    }
    const auto& combined = record.combinedValues;
    EXPECT_EQ(combined[truePeakLevel], -100.0f);
    EXPECT_EQ(combined[samplePeakLevel], minusInfinity);
    EXPECT_EQ(combined[rms], minusInfinity);
    EXPECT_EQ(combined[maxMomentaryLoudness], -128.0f);
    EXPECT_EQ(combined[maxShortTermLoudness], -128.0f);
    EXPECT_EQ(combined[integratedLoudness], -128.0f);
    EXPECT_EQ(combined[dynamicRange], 0.0f);
    // Neither ratio was measured: the placeholder, not -100 minus -128.
    EXPECT_EQ(combined[minPsr], AnalysisResult::notMeasured);
    EXPECT_EQ(combined[plr], AnalysisResult::notMeasured);
    EXPECT_EQ(combined[loudnessRange], 0.0f);
}

TEST_F(AnalysisJobTest, NegativeLowestPsrIsStoredAsZero)
{
    // K-weighting lifts 4 kHz by about 4 dB, so a stereo sine there is louder than its peak.
    const PcmLayout layout;
    const auto record = analyseOne(writeWav(file("bright.wav"), sine(layout, 10.5, 4000.0, 0.5), layout));
    ASSERT_FALSE(record.isFailure()) << record.errorMessage;
    // Short-term loudness more than 2 dB above the true peak makes the lowest PSR negative, and
    // the record clamps it to 0.
    EXPECT_GT(record.combinedValues[maxShortTermLoudness], record.combinedValues[truePeakLevel] + 2.0f);
    EXPECT_EQ(record.combinedValues[minPsr], 0.0f);
    EXPECT_LT(record.combinedValues[plr], -2.0f); // the PLR keeps its sign
}

TEST_F(AnalysisJobTest, TruePeakOversamplingFollowsTheSampleRate)
{
    // A quarter-sample-rate sine sampled 45 degrees off its crests: every sample sits 3 dB below
    // the true peak, which only an oversampled meter sees.
    struct Case
    {
        double sampleRate;
        bool oversampled;
    };
    const double peak = 0.5;
    // The boundary sits just above 96 kHz: 96000 is oversampled, 96001 is not, and 48001 still is.
    for (const auto& c : { Case { 44100.0, true }, Case { 48000.0, true }, Case { 48001.0, true },
                           Case { 96000.0, true }, Case { 96001.0, false }, Case { 192000.0, false } })
    {
        SCOPED_TRACE(c.sampleRate);
        const PcmLayout layout { 1, c.sampleRate, 24, false };
        // A quarter-rate sine at a 45-degree phase puts every sample at about 0.707 of the peak,
        // i.e. 3.01 dB below it.
        const auto samples = sine(layout, 10.0, c.sampleRate / 4.0, peak, juce::MathConstants<double>::pi / 4.0);
        const auto record = analyseOne(writeWav(file("quarter.wav"), samples, layout));
        ASSERT_FALSE(record.isFailure()) << record.errorMessage;
        EXPECT_NEAR(record.combinedValues[samplePeakLevel], decibels(peak) - 3.01, 0.01);
        // At rates above 96 kHz the true peak is expected to equal the sample peak within 0.001
        // dB.
        if (c.oversampled)
            EXPECT_NEAR(record.combinedValues[truePeakLevel], decibels(peak), 0.3);
        else
            EXPECT_NEAR(record.combinedValues[truePeakLevel], record.combinedValues[samplePeakLevel], 0.001);
    }
}

TEST_F(AnalysisJobTest, TruePeakIsNeverReportedUnderTheSamplePeak)
{
    // The continuous signal passes through its samples, but the interpolation filters reach a
    // lone click only to their centre tap (0.972, -0.25 dB): each channel reads its sample peak.
    const PcmLayout layout { 2, 48000.0, 24, false };
    auto samples = silence(layout, 10.5);
    const auto fullScale = (double) 0x7fffffff;
    // Clearing the low 8 bits makes the value exact in 24 bits, so the sample peak reads exactly
    // half scale.
    samples[0][250000] = (juce::int32) std::lround(0.5 * fullScale) & ~0xff;
    samples[1][300000] = (juce::int32) std::lround(-0.25 * fullScale) & ~0xff;
    const auto record = analyseOne(writeWav(file("clicks.wav"), samples, layout));
    ASSERT_FALSE(record.isFailure()) << record.errorMessage;

    for (size_t c = 0; c < 2; ++c)
    {
        // A lone click gives a true peak equal to its sample peak, -6.02 dB left and -12.04 dB
        // right.
        EXPECT_NEAR(record.channelValues[c][truePeakLevel], decibels(c == 0 ? 0.5 : 0.25), 1e-4) << c;
        EXPECT_EQ(record.channelValues[c][truePeakLevel], record.channelValues[c][samplePeakLevel]) << c;
    }
    // The combined true peak is the louder channel's, so it follows the left click.
    EXPECT_NEAR(record.combinedValues[truePeakLevel], decibels(0.5), 1e-4);
    // The true peak is below 0, so PLR uses it uncapped.
    EXPECT_FLOAT_EQ(record.combinedValues[plr], decibels(0.5) - record.combinedValues[integratedLoudness]);
}

TEST_F(AnalysisJobTest, TruePeakOversAreTheTenthsOfASecondAboveMinusOneDbtp)
{
    // A tone at -20 dBFS, 30.05 s long, with bursts of the same tone in the left channel. Tenth k
    // runs from k / 10 s; the last one, from 30 s, is cut short. 22.05 kHz has no whole number of
    // samples in a tenth.
    struct Burst
    {
        double start, seconds, decibels;
    };
    struct Case
    {
        const char* what;
        double rate;
        std::vector<Burst> bursts;
        std::vector<juce::Range<int>> overs;
    };
    // Overs are half-open ranges of tenth indices: {200, 201} is the single tenth starting at 20.0
    // s. The 22.05 kHz bursts from 5.05 s and 19.95 s each last 0.2 s and touch three tenths, 50
    // to 52 and 199 to 201. The last case's burst ends at 30.04 s, inside the short tenth 300.
    const Case cases[] = {
        { "none", 48000.0, {}, {} },
        { "full scale", 48000.0, { { 20.0, 0.05, 0.0 } }, { { 200, 201 } } },
        { "just over", 48000.0, { { 20.0, 0.05, -0.9 } }, { { 200, 201 } } },
        { "just under", 48000.0, { { 20.0, 0.05, -1.1 } }, {} },
        { "across three tenths, twice",
          22050.0,
          { { 5.05, 0.2, 0.0 }, { 19.95, 0.2, -0.5 } },
          { { 50, 53 }, { 199, 202 } } },
        { "in the last, short tenth", 48000.0, { { 30.01, 0.03, 0.0 } }, { { 300, 301 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PcmLayout layout { 2, c.rate, 24, false };
        // An amplitude of 0.1 is -20 dBFS in both channels, below the -1 dBTP threshold.
        auto samples = sine(layout, 30.05, 1000.0, 0.1);
        for (const auto& b : c.bursts)
        {
            const auto loud = sine(layout, b.seconds, 1000.0, std::pow(10.0, b.decibels / 20.0));
            // The burst overwrites the left channel from sample start × rate, truncated, e.g. 5.05
            // × 22050 = 111352.5 becomes 111352.
            std::copy(loud[0].begin(), loud[0].end(), samples[0].begin() + (std::ptrdiff_t)(b.start * c.rate));
        }
        const auto record = analyseOne(writeWav(file("bursts.wav"), samples, layout));
        ASSERT_FALSE(record.isFailure()) << record.errorMessage;
        EXPECT_EQ(record.series().truePeakOvers, c.overs);
        // As the report has it.
        EXPECT_EQ(c.overs.empty(), record.combinedValues[truePeakLevel] <= -1.0f)
            << record.combinedValues[truePeakLevel];
    }
}

TEST_F(AnalysisJobTest, LoudnessIsMeasuredAtEveryRateThatHasAKWeighting)
{
    // 1 kHz at -20 dBFS in both channels reads -20 LUFS (BS.1770's calibration) at any rate whose
    // Nyquist frequency lies above the K-weighting shelf (1.68 kHz); below, the file is refused.
    for (double rate : { 8000.0, 22050.0, 32000.0 })
    {
        SCOPED_TRACE(rate);
        const PcmLayout layout { 2, rate, 24, false };
        const auto record =
            analyseOne(writeWav(file("tone.wav"), sine(layout, 10.5, 1000.0, std::pow(10.0, -1.0)), layout));
        ASSERT_FALSE(record.isFailure()) << record.errorMessage;
        EXPECT_NEAR(record.combinedValues[integratedLoudness], -20.0, 0.05);
        EXPECT_NEAR(record.combinedValues[maxShortTermLoudness], -20.0, 0.05);
        // At -20 LUFS, PLR is the true peak plus 20 dB.
        EXPECT_NEAR(record.combinedValues[plr], record.combinedValues[truePeakLevel] + 20.0, 0.05);
    }

    const PcmLayout tooLow { 2, 3000.0, 16, false };
    const auto refused = analyseOne(writeWav(file("low.wav"), sine(tooLow, 10.5, 300.0, 0.5), tooLow));
    // 3000 Hz puts Nyquist at 1500 Hz, below the shelf, so the file is refused with its rate in
    // the message.
    EXPECT_EQ(refused.errorMessage, "Unsupported sample rate: 3000");
}

TEST_F(AnalysisJobTest, SameAudioInEveryFormatGivesIdenticalValues)
{
    const PcmLayout wav16;
    // The 24-bit AIFF holds 16-bit samples, so only 16 bits are used.
    const PcmLayout aiff24 { 2, 44100.0, 24, false };
    // The samples are generated on the 16-bit layout, so all three files hold the same values.
    const auto samples = music(wav16, 12.0, 7);

    const auto fromWav = analyseOne(writeWav(file("take.wav"), samples, wav16));
    const auto fromAiff = analyseOne(writeAiff(file("take.aiff"), samples, aiff24));
    const auto fromFlac = analyseOne(writeFlac(file("take.flac"), samples, wav16));
    ASSERT_FALSE(fromWav.isFailure() || fromAiff.isFailure() || fromFlac.isFailure());

    EXPECT_EQ(fromWav.bitsPerSample, 16);
    EXPECT_EQ(fromAiff.bitsPerSample, 24);
    EXPECT_EQ(fromAiff.bitsUsed, 16);
    EXPECT_EQ(fromFlac.bitsUsed, 16);
    for (const auto* other : { &fromAiff, &fromFlac })
    {
        // The ten indices cover every value type the record holds.
        for (size_t type = 0; type < 10; ++type)
        {
            // The values must match bit for bit, whichever file format the samples were read from.
            EXPECT_EQ(bitsOf(other->combinedValues[type]), bitsOf(fromWav.combinedValues[type])) << type;
            for (size_t c = 0; c < 2; ++c)
                EXPECT_EQ(bitsOf(other->channelValues[c][type]), bitsOf(fromWav.channelValues[c][type])) << type;
        }
    }
}
