// The loudness processor against the EBU Tech 3341 and 3342 test signals and the BS.1770
// calibration, all generated here.
#include "AMX2Lib.h"
#include "KWeightingFilters.h"
#include "VornLogger.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using DSP::LoudnessType;

struct Segment
{
    double leftDbfs;
    double rightDbfs; // NAN: silent channel
    double seconds;
};

// Stereo sine segments, phase-continuous.
juce::AudioBuffer<float> makeSignal(const std::vector<Segment>& segments, double sampleRate, double frequency = 1000.0)
{
    int total = 0;
    for (auto& s : segments)
        total += (int) std::lround(s.seconds * sampleRate);
    juce::AudioBuffer<float> signal(2, total);
    int n = 0;
    for (auto& s : segments)
    {
        const int count = (int) std::lround(s.seconds * sampleRate);
        const double left = std::pow(10.0, s.leftDbfs / 20.0);
        const double right = std::isnan(s.rightDbfs) ? 0.0 : std::pow(10.0, s.rightDbfs / 20.0);
        for (int i = 0; i < count; ++i, ++n)
        {
            const double x = std::sin(2.0 * juce::MathConstants<double>::pi * frequency * n / sampleRate);
            signal.setSample(0, n, (float) (left * x));
            signal.setSample(1, n, (float) (right * x));
        }
    }
    return signal;
}

// As the analysis job does: blocks of the DR block length (about 3 s), the last one shorter.
int drBlockSize(double sampleRate)
{
    return (int) std::nearbyint(sampleRate * 132480.0 / 44100.0);
}

// Feeds the signal's first numChannels channels in blocks of blockSize, then integrates.
void feed(DSP::LUFSProcessor& processor, const juce::AudioBuffer<float>& signal, int blockSize, int numChannels)
{
    juce::AudioBuffer<float> block(numChannels, blockSize);
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min(blockSize, signal.getNumSamples() - start);
        block.setSize(numChannels, n, false, false, true);
        for (int c = 0; c < numChannels; ++c)
            block.copyFrom(c, 0, signal, c, start, n);
        processor.processOfflineAudio(block);
    }
    processor.processOfflineIntegration();
}

std::unique_ptr<DSP::LUFSProcessor> measure(const juce::AudioBuffer<float>& signal, double sampleRate,
                                            int blockSize = 0, int numChannels = 2)
{
    if (blockSize == 0)
        blockSize = drBlockSize(sampleRate);
    auto processor = std::make_unique<DSP::LUFSProcessor>();
    processor->prepareForOffline(sampleRate, blockSize, numChannels);
    feed(*processor, signal, blockSize, numChannels);
    return processor;
}

float lraOf(DSP::LUFSProcessor& p)
{
    return p.getLRA_dB().getLength();
}
} // namespace

TEST(LUFSProcessor, Tech3341IntegratedLoudness)
{
    const struct
    {
        const char* name;
        std::vector<Segment> segments;
        float expected;
    } cases[] = {
        { "-23 dBFS, 20 s", { { -23, -23, 20 } }, -23.0f },
        { "-33 dBFS, 20 s", { { -33, -33, 20 } }, -33.0f },
        { "relative gate", { { -36, -36, 10 }, { -23, -23, 60 }, { -36, -36, 10 } }, -23.0f },
        { "absolute gate",
          { { -72, -72, 10 }, { -36, -36, 10 }, { -23, -23, 60 }, { -36, -36, 10 }, { -72, -72, 10 } },
          -23.0f },
        { "level steps", { { -26, -26, 20 }, { -20, -20, 20.1 }, { -26, -26, 20 } }, -23.0f },
    };

    for (auto& c : cases)
    {
        auto p = measure(makeSignal(c.segments, 48000.0), 48000.0);
        EXPECT_NEAR(p->getCombinedLUFSValue(LoudnessType::integrated), c.expected, 0.1f) << c.name;
    }
}

TEST(LUFSProcessor, QuietProgrammesKeepTheAbsoluteGateBelowTheRelativeOne)
{
    // 20 s at -65 dBFS, then 20 s at -72 dBFS: the relative gates (-75 LUFS, -85 LUFS) lie below
    // -70 LUFS, which still gates out the quiet half. BS.1770-4 gives -65.0 LUFS, EBU Tech 3342 a
    // range under 1 LU (ffmpeg's ebur128: -65.0 LUFS, 0.8 LU).
    auto p = measure(makeSignal({ { -65, -65, 20 }, { -72, -72, 20 } }, 48000.0), 48000.0);
    EXPECT_NEAR(p->getCombinedLUFSValue(LoudnessType::integrated), -65.0f, 0.05f);
    EXPECT_LT(lraOf(*p), 1.0f);
    EXPECT_GT(lraOf(*p), 0.5f);
    EXPECT_TRUE(p->atLeastOneValInLastBatchOfNeValsGatedOut_lui());
}

TEST(LUFSProcessor, Tech3341ConstantToneMaximaEqualTheIntegratedLevel)
{
    auto p = measure(makeSignal({ { -23, -23, 20 } }, 48000.0), 48000.0);
    EXPECT_NEAR(p->getCombinedMaxLUFSValue(LoudnessType::momentary, false), -23.0f, 0.1f);
    EXPECT_NEAR(p->getCombinedMaxLUFSValue(LoudnessType::shortTerm, false), -23.0f, 0.1f);
    // Each channel carries half the power: +3 dB brings it to the combined scale.
    EXPECT_NEAR(p->getChannelMaxLUFSValue(LoudnessType::momentary, 0, false), -23.0f, 0.1f);
    EXPECT_NEAR(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 1, false), -23.0f, 0.1f);
    EXPECT_TRUE(p->isIntegratedMeasurementStable_lui());
}

TEST(LUFSProcessor, Tech3342LoudnessRange)
{
    const struct
    {
        std::vector<Segment> segments;
        float expected;
    } cases[] = {
        { { { -20, -20, 20 }, { -30, -30, 20 } }, 10.0f },
        { { { -20, -20, 20 }, { -15, -15, 20 } }, 5.0f },
        { { { -40, -40, 20 }, { -20, -20, 20 } }, 20.0f },
        { { { -50, -50, 20 }, { -35, -35, 20 }, { -20, -20, 20 }, { -35, -35, 20 }, { -50, -50, 20 } }, 15.0f },
    };
    for (auto& c : cases)
    {
        auto p = measure(makeSignal(c.segments, 48000.0), 48000.0);
        EXPECT_NEAR(lraOf(*p), c.expected, 1.0f) << c.expected;
    }
}

namespace
{
// Power gain of the two K-weighting stages at a frequency, from their transfer functions (the
// meter's pre-filter and high-pass poles; the high-pass numerator is BS.1770's 1, -2, 1).
double kWeightingGain_dB(double frequency, double sampleRate)
{
    const struct
    {
        double rate, b0, b1, b2, a1, a2, ha1, ha2;
    } table[] = {
        { 44100, 1.53088343, -2.65092063, 1.16898882, -1.66358519, 0.712536871, -1.98916972, 0.989199042 },
        { 48000, 1.53516614, -2.69164467, 1.1983099, -1.6905942, 0.73242557, -1.99004745, 0.99007225 },
        { 96000, 1.55974972, -2.92673969, 1.37822676, -1.84457457, 0.855811238, -1.99501753, 0.995023787 },
    };
    for (auto& t : table)
        if (t.rate == sampleRate)
        {
            const auto z = std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
            const auto pre = (t.b0 + t.b1 * z + t.b2 * z * z) / (1.0 + t.a1 * z + t.a2 * z * z);
            const auto high = (1.0 - 2.0 * z + z * z) / (1.0 + t.ha1 * z + t.ha2 * z * z);
            return 10.0 * std::log10(std::norm(pre * high));
        }
    return NAN;
}
} // namespace

TEST(LUFSProcessor, CalibrationSines)
{
    // A sine of amplitude a in one channel has mean square a^2 / 2 and reads 10 log10(a^2 / 2)
    // - 0.691 dB + the K-weighting gain at its frequency. At 997 Hz that gain is 0.691 dB at
    // 48 kHz (BS.1770's calibration: 0 dBFS in one channel reads -3.01 LUFS); at higher sample
    // rates the bilinear design leaves it a little lower (0.675 dB at 96 kHz).
    const double nan = std::nan("");
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const double gain = kWeightingGain_dB(997.0, rate);
        auto oneChannel = measure(makeSignal({ { 0.0, nan, 10 } }, rate, 997.0), rate);
        auto both = measure(makeSignal({ { -20.0, -20.0, 10 } }, rate, 997.0), rate);
        EXPECT_NEAR(oneChannel->getCombinedLUFSValue(LoudnessType::integrated), 10.0 * std::log10(0.5) - 0.691 + gain,
                    0.005)
            << rate;
        EXPECT_NEAR(both->getCombinedLUFSValue(LoudnessType::integrated), -20.0 - 0.691 + gain, 0.005) << rate;

        if (rate <= 48000.0)
        {
            EXPECT_NEAR(oneChannel->getCombinedLUFSValue(LoudnessType::integrated), -3.01f, 0.01f) << rate;
            EXPECT_NEAR(both->getCombinedLUFSValue(LoudnessType::integrated), -20.0f, 0.01f) << rate;
        }
    }
}

TEST(LUFSProcessor, SilentChannelReadsItsFloor)
{
    auto p = measure(makeSignal({ { -20.0, std::nan(""), 10 } }, 44100.0), 44100.0);
    EXPECT_EQ(p->getChannelMaxLUFSValue(LoudnessType::momentary, 1, false), -125.0f);
    EXPECT_EQ(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 1, false), -125.0f);
    EXPECT_GT(p->getChannelMaxLUFSValue(LoudnessType::momentary, 0, false), -30.0f);
}

TEST(LUFSProcessor, EveryRateWithItsNyquistAboveTheShelfIsWeighted)
{
    // A 1 kHz sine at -20 dBFS in both channels reads -20 LUFS: the K-weighting gain there is
    // within 0.05 dB of the 0.691 dB that calibrates BS.1770 at every rate.
    for (double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 24000.0, 32000.0, 64000.0, 768000.0 })
    {
        auto p = measure(makeSignal({ { -20, -20, 12 } }, rate), rate);
        EXPECT_NEAR(p->getCombinedLUFSValue(LoudnessType::integrated), -20.0f, 0.05f) << rate;
        EXPECT_NEAR(p->getCombinedMaxLUFSValue(LoudnessType::momentary, false), -20.0f, 0.05f) << rate;
        EXPECT_NEAR(p->getCombinedMaxLUFSValue(LoudnessType::shortTerm, false), -20.0f, 0.05f) << rate;
        EXPECT_NEAR(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 1, false), -20.0f, 0.05f) << rate;
        EXPECT_NEAR(lraOf(*p), 0.0f, 0.01f) << rate;
    }

    // Below twice the shelf frequency there is no K-weighting: floors, as before any measurement.
    EXPECT_FALSE(DSP::LUFSProcessor::measuresAtSampleRate(3363.0));
    EXPECT_TRUE(DSP::LUFSProcessor::measuresAtSampleRate(3364.0));
    auto p = measure(makeSignal({ { -10, -10, 12 } }, 3000.0, 300.0), 3000.0);
    EXPECT_EQ(p->getCombinedMaxLUFSValue(LoudnessType::momentary, false), -128.0f);
    EXPECT_EQ(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 0, false), -125.0f);
    EXPECT_EQ(p->getCombinedLUFSValue(LoudnessType::integrated), -128.0f);
    EXPECT_EQ(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false), 88888.0f);
}

TEST(KWeightingFilters, PrototypeGivesTheStandardsCoefficientsAndTabulatedRatesKeepTheirOwn)
{
    // BS.1770-4 Table 1 and 2 (48 kHz), to the precision it prints them.
    const auto prototype = DSP::KWeightingFilters::designFor(48000.0 * (1.0 + 1e-12));
    const auto& shelf = prototype.shelf;
    const auto& highPass = prototype.highPass;
    const std::pair<float, double> coefficients[] = {
        { shelf.b0, 1.53512485958697 },
        { shelf.b1, -2.69169618940638 },
        { shelf.b2, 1.19839281085285 },
        { shelf.a1, -1.69065929318241 },
        { shelf.a2, 0.73248077421585 },
        { highPass.b0, 1.0 },
        { highPass.b1, -2.0 },
        { highPass.b2, 1.0 },
        { highPass.a1, -1.99004745483398 },
        { highPass.a2, 0.99007225036621 },
    };
    for (const auto& [ours, standard] : coefficients)
        EXPECT_NEAR(ours, standard, 2e-7);

    // At the tabulated rates the table stands, as every earlier measurement had it.
    const auto tabulated = DSP::KWeightingFilters::designFor(48000.0);
    EXPECT_EQ(tabulated.shelf.b0, 1.53516614f);
    EXPECT_EQ(tabulated.highPass.a2, 0.99007225f);
}

TEST(LUFSProcessor, ShorterThanTheShortTermWindowLeavesShortTermValuesAtTheirFloors)
{
    auto p = measure(makeSignal({ { -20, -20, 2.9 } }, 44100.0), 44100.0, 132480);
    EXPECT_EQ(p->getCombinedMaxLUFSValue(LoudnessType::shortTerm, false), -128.0f);
    EXPECT_EQ(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 0, false), -125.0f);
    EXPECT_EQ(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false), 88888.0f);
    EXPECT_EQ(lraOf(*p), 0.0f);
    EXPECT_NEAR(p->getCombinedMaxLUFSValue(LoudnessType::momentary, false), -20.0f, 0.2f);
    EXPECT_NEAR(p->getCombinedLUFSValue(LoudnessType::integrated), -20.0f, 0.2f);
}

TEST(LUFSProcessor, MinimumPsrOfASteadySineIsItsCrestFactorAgainstItsLoudness)
{
    // Peak hold at the sine's peak (-20 dBFS, within 0.5 dB/s decay between peaks), loudness -20 LUFS.
    auto p = measure(makeSignal({ { -20, -20, 10 } }, 48000.0, 997.0), 48000.0);
    EXPECT_NEAR(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false), 0.0f, 0.05f);
    EXPECT_EQ(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::momentary, false), 88888.0f);
    EXPECT_NEAR(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, true), 0.0f, 0.05f);
    EXPECT_EQ(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false), 88888.0f);
}

TEST(LUFSProcessor, PercentilePositionsRoundHalvesToEven)
{
    // 3.5 s of a rising level gives six short-term blocks (3.0 s to 3.5 s), each louder than the
    // one before: the 10 % position (0.5) is the first block, the 95 % one (4.75) the last.
    const double rate = 48000.0;
    auto rising = measure(makeSignal({ { -30, -30, 3.0 }, { -10, -10, 0.5 } }, rate), rate);
    auto steady = measure(makeSignal({ { -30, -30, 3.0 } }, rate), rate);

    EXPECT_FLOAT_EQ(rising->getLRA_dB().getStart(), steady->getCombinedMaxLUFSValue(LoudnessType::shortTerm, false));
    EXPECT_FLOAT_EQ(rising->getLRA_dB().getEnd(), rising->getCombinedMaxLUFSValue(LoudnessType::shortTerm, false));
}

TEST(LUFSProcessor, BlockSizeDoesNotChangeAnyResult)
{
    const double rate = 44100.0;
    const auto signal = makeSignal({ { -30, -24, 5 }, { -12, -18, 7.3 }, { -40, -45, 4 }, { -20, -20, 6 } }, rate);
    auto reference = measure(signal, rate);
    for (int blockSize : { 132300, 150001, 400000, 4410 })
    {
        auto p = measure(signal, rate, blockSize);
        for (auto type : { LoudnessType::momentary, LoudnessType::shortTerm })
        {
            EXPECT_EQ(p->getCombinedMaxLUFSValue(type, false), reference->getCombinedMaxLUFSValue(type, false));
            for (size_t c = 0; c < 2; ++c)
                EXPECT_EQ(p->getChannelMaxLUFSValue(type, c, false), reference->getChannelMaxLUFSValue(type, c, false));
        }
        EXPECT_EQ(p->getCombinedLUFSValue(LoudnessType::integrated),
                  reference->getCombinedLUFSValue(LoudnessType::integrated))
            << blockSize;
        EXPECT_EQ(p->getLRA_dB(), reference->getLRA_dB()) << blockSize;
        EXPECT_EQ(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false),
                  reference->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false))
            << blockSize;
    }
}

TEST(LUFSProcessor, GatingOffAveragesEveryBlockAndStabilityNeedsThirtyBlocks)
{
    const double rate = 48000.0;
    // Half tone, half near-silence: gating keeps the tone only, no gating halves the power.
    const auto signal = makeSignal({ { -20, -20, 10 }, { -90, -90, 10 } }, rate);

    auto gated = measure(signal, rate);
    auto ungated = std::make_unique<DSP::LUFSProcessor>();
    ungated->setUseGatingForIntegratedValue_lui(false);
    ungated->prepareForOffline(rate, drBlockSize(rate), 2);
    feed(*ungated, signal, drBlockSize(rate), 2);

    // Of 197 gating blocks (0.4 s to 20 s), 97 hold only the tone and three hold 3/4, 1/2 and 1/4
    // of it: the plain mean is half the tone's power. With gating only the tone blocks count.
    const float tone =
        measure(makeSignal({ { -20, -20, 10 } }, rate), rate)->getCombinedLUFSValue(LoudnessType::integrated);
    EXPECT_NEAR(gated->getCombinedLUFSValue(LoudnessType::integrated), tone, 0.1f);
    EXPECT_NEAR(ungated->getCombinedLUFSValue(LoudnessType::integrated), tone - 10.0f * std::log10(197.0f / 98.5f),
                0.02f);
    EXPECT_TRUE(gated->atLeastOneValInLastBatchOfNeValsGatedOut_lui());
    EXPECT_FALSE(ungated->atLeastOneValInLastBatchOfNeValsGatedOut_lui());

    // Momentary gating blocks start at 0.4 s and follow every 0.1 s: 3.2 s give 29, 3.3 s give 30.
    EXPECT_FALSE(measure(makeSignal({ { -20, -20, 3.2 } }, rate), rate)->isIntegratedMeasurementStable_lui());
    EXPECT_TRUE(measure(makeSignal({ { -20, -20, 3.3 } }, rate), rate)->isIntegratedMeasurementStable_lui());
}

TEST(LUFSProcessor, ResetsAndReadAndResetGetters)
{
    auto p = measure(makeSignal({ { -20, -20, 5 } }, 48000.0), 48000.0);
    const float max = p->getCombinedMaxLUFSValue(LoudnessType::momentary, true);
    EXPECT_NEAR(max, -20.0f, 0.1f);
    EXPECT_EQ(p->getCombinedMaxLUFSValue(LoudnessType::momentary, false), -128.0f);
    EXPECT_NEAR(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 0, true), -20.0f, 0.1f);
    EXPECT_EQ(p->getChannelMaxLUFSValue(LoudnessType::shortTerm, 0, false), -125.0f);

    EXPECT_NEAR(p->getCombinedLUFSValue(LoudnessType::momentary), -20.0f, 0.1f);
    p->reset(LoudnessType::momentary);
    EXPECT_EQ(p->getCombinedLUFSValue(LoudnessType::momentary), -128.0f);
    EXPECT_EQ(p->getChannelLUFSValue(LoudnessType::momentary, 0), -125.0f);
    p->reset(LoudnessType::integrated);
    EXPECT_EQ(p->getCombinedLUFSValue(LoudnessType::integrated), -128.0f);
    EXPECT_FALSE(p->isIntegratedMeasurementStable_lui());
    p->reset(LoudnessType::lra);
    EXPECT_EQ(p->getLRA_dB(), juce::Range<float>(-128.0f, -128.0f));

    EXPECT_EQ(p->getCombinedLUFSValue(LoudnessType::lra), -128.0f);
    EXPECT_EQ(p->getChannelLUFSValue(LoudnessType::integrated, 0), -128.0f);
    EXPECT_EQ(p->getCombinedMinPeakToLoudnessRatioValue(LoudnessType::integrated, false), 0.0f);
    EXPECT_EQ(DSP::LUFSProcessor::gainToLUFS(0.0f, -77.0f), -77.0f);
    EXPECT_FLOAT_EQ(DSP::LUFSProcessor::gainToLUFS(1.0f, -77.0f), -0.691f);
}

TEST(LUFSProcessor, ReadAndResetGettersStartTheNextMaximumAndMinimumAfresh)
{
    // K-weighting lifts a 4 kHz tone by about 3.3 dB, so it reads louder than its peak: the lowest
    // PSR of the first part is its peak minus its loudness. A 1 kHz tone of the same peak reads as
    // loud as its peak: PSR 0.
    const double rate = 48000.0;
    const float brightLoudness = (float) (-10.0 - 0.691 + kWeightingGain_dB(4000.0, rate));
    const auto bright = makeSignal({ { -10, -10, 5 } }, rate, 4000.0);
    const auto plain = makeSignal({ { -10, -10, 8 } }, rate, 1000.0);
    DSP::LUFSProcessor p;
    p.prepareForOffline(rate, drBlockSize(rate), 2);
    const auto push = [&](const juce::AudioBuffer<float>& signal)
    {
        juce::AudioBuffer<float> block(2, drBlockSize(rate));
        for (int start = 0; start < signal.getNumSamples(); start += block.getNumSamples())
        {
            const int n = std::min(drBlockSize(rate), signal.getNumSamples() - start);
            block.setSize(2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, signal, c, start, n);
            p.processOfflineAudio(block);
        }
    };

    push(bright);
    push(plain);
    EXPECT_NEAR(p.getCombinedMaxLUFSValue(LoudnessType::momentary, true), brightLoudness, 0.05f);
    EXPECT_NEAR(p.getChannelMaxLUFSValue(LoudnessType::shortTerm, 1, true), brightLoudness, 0.05f);
    EXPECT_NEAR(p.getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, true), -10.0f - brightLoudness,
                0.05f);

    push(plain);
    EXPECT_NEAR(p.getCombinedMaxLUFSValue(LoudnessType::momentary, false), -10.0f, 0.05f);
    EXPECT_NEAR(p.getChannelMaxLUFSValue(LoudnessType::shortTerm, 1, false), -10.0f, 0.05f);
    EXPECT_NEAR(p.getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false), 0.0f, 0.05f);
    // Maxima that were not reset keep the loud part.
    EXPECT_NEAR(p.getCombinedMaxLUFSValue(LoudnessType::shortTerm, false), brightLoudness, 0.05f);
    EXPECT_NEAR(p.getChannelMaxLUFSValue(LoudnessType::shortTerm, 0, false), brightLoudness, 0.05f);
}

TEST(LUFSProcessor, PreparingAgainMeasuresTheNextFileAfresh)
{
    const double rate = 44100.0;
    DSP::LUFSProcessor p;
    p.prepareForOffline(rate, drBlockSize(rate), 2);
    feed(p, makeSignal({ { -10, -10, 5 } }, rate, 4000.0), drBlockSize(rate), 2);
    p.prepareForOffline(rate, drBlockSize(rate), 2);
    feed(p, makeSignal({ { -30, -30, 5 } }, rate), drBlockSize(rate), 2);

    for (auto type : { LoudnessType::momentary, LoudnessType::shortTerm })
    {
        EXPECT_NEAR(p.getCombinedMaxLUFSValue(type, false), -30.0f, 0.05f);
        EXPECT_NEAR(p.getChannelMaxLUFSValue(type, 1, false), -30.0f, 0.05f);
    }
    EXPECT_NEAR(p.getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false), 0.0f, 0.05f);
    EXPECT_NEAR(p.getCombinedLUFSValue(LoudnessType::integrated), -30.0f, 0.05f);
}

TEST(LUFSProcessor, RealtimeOverrunDropsTheIncomingSamplesAndTheWindowsRecover)
{
    // The producer outruns the timer once: a loud block longer than the FIFO's free space (four
    // timer periods). It is dropped; the windows restart their sums after the gap and keep their
    // maxima.
    const double rate = 48000.0;
    const int blockSize = 480; // 10 ms
    DSP::LUFSProcessor p;
    p.prepareForRealtime(rate, blockSize, 2, 10, 100, 3000);

    const auto steady = makeSignal({ { -20, -20, 2.2 } }, rate);
    const auto loud = makeSignal({ { -6, -6, 0.1 } }, rate);
    int position = 0;
    juce::AudioBuffer<float> block(2, blockSize);
    const auto feedSteady = [&](int numBlocks)
    {
        for (int i = 0; i < numBlocks; ++i, position += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, steady, c, position, blockSize);
            p.processRealtimeAudio(block);
            juce::Thread::sleep(10);
        }
    };

    feedSteady(100);
    p.processRealtimeAudio(loud); // 100 ms at once
    feedSteady(100);
    juce::Thread::sleep(100);

    EXPECT_NEAR(p.getCombinedLUFSValue(LoudnessType::momentary), -20.0f, 0.1f);
    EXPECT_NEAR(p.getChannelLUFSValue(LoudnessType::momentary, 1), -20.0f, 0.1f);
    EXPECT_NEAR(p.getCombinedMaxLUFSValue(LoudnessType::momentary, false), -20.0f, 0.1f);
    EXPECT_NEAR(p.getCombinedLUFSValue(LoudnessType::integrated), -20.0f, 0.1f);
}

TEST(LUFSProcessor, MonoUsesOneChannel)
{
    const double rate = 44100.0;
    auto p = measure(makeSignal({ { -20, std::nan(""), 8 } }, rate, 997.0), rate, 0, 1);
    EXPECT_NEAR(p->getCombinedLUFSValue(LoudnessType::integrated), -23.01f, 0.05f);
    EXPECT_EQ(p->getChannelMaxLUFSValue(LoudnessType::momentary, 1, false), -125.0f);

    // One-channel blocks handed to a stereo processor leave its second channel silent.
    const auto signal = makeSignal({ { -20, std::nan(""), 8 } }, rate, 997.0);
    DSP::LUFSProcessor stereo;
    stereo.prepareForOffline(rate, drBlockSize(rate), 2);
    feed(stereo, signal, drBlockSize(rate), 1);
    EXPECT_EQ(stereo.getCombinedLUFSValue(LoudnessType::integrated), p->getCombinedLUFSValue(LoudnessType::integrated));
    EXPECT_EQ(stereo.getChannelMaxLUFSValue(LoudnessType::shortTerm, 1, false), -125.0f);
}

TEST(LUFSProcessor, RealtimeModeIsReadWhileAnotherThreadFeedsIt)
{
    const double rate = 48000.0;
    const int blockSize = 480; // 10 ms
    DSP::LUFSProcessor p;
    p.prepareForRealtime(rate, blockSize, 2, 10, 100, 3000);

    const auto signal = makeSignal({ { -23, -23, 1.5 } }, rate);
    std::atomic<bool> done { false };
    juce::Thread::launch(
        [&]
        {
            juce::AudioBuffer<float> block(2, blockSize);
            for (int start = 0; start + blockSize <= signal.getNumSamples(); start += blockSize)
            {
                for (int c = 0; c < 2; ++c)
                    block.copyFrom(c, 0, signal, c, start, blockSize);
                p.processRealtimeAudio(block);
                juce::Thread::sleep(10);
            }
            done = true;
        });
    while (!done)
    {
        const float m = p.getCombinedLUFSValue(LoudnessType::momentary);
        EXPECT_TRUE(m == -128.0f || (m > -24.0f && m < -22.0f)) << m;
        juce::Thread::sleep(1);
    }
    juce::Thread::sleep(300); // a few timer ticks and one integration step
    EXPECT_NEAR(p.getCombinedLUFSValue(LoudnessType::momentary), -23.0f, 0.1f);
    EXPECT_NEAR(p.getCombinedLUFSValue(LoudnessType::integrated), -23.0f, 0.1f);
}

TEST(LUFSProcessor, LogsConstructionAndDestructionThroughTheGivenLogger)
{
    ScopedTemporaryHome home;
    {
        VornLogger logger("Ampliscan ZuDE", "9");
        DSP::LUFSProcessor p(&logger);
    }
    juce::StringArray tags;
    for (auto& line : juce::StringArray::fromLines(VornLogger::getLogFile("Ampliscan ZuDE").loadFileAsString()))
        if (line.contains("LUFSP: "))
            tags.add(line.fromFirstOccurrenceOf("LUFSP: ", false, false));
    EXPECT_EQ(tags, juce::StringArray({ "ctor", "ctor end", "dtor", "dtor end" }));
}

TEST(KWeightingFilters, SameOutputAsJuceFiltersChannelByChannelWhateverTheBlocks)
{
    // The fused pass must not change a single bit of what JUCE's filters give, including the
    // state snapped to zero at every block end (a long fade into silence reaches it).
    const juce::dsp::IIR::Coefficients<float> shelf(1.53088343f, -2.65092063f, 1.16898882f, 1.0f, -1.66358519f,
                                                    0.712536871f);
    const juce::dsp::IIR::Coefficients<float> highPass(1.0f, -2.0f, 1.0f, 1.0f, -1.98916972f, 0.989199042f);
    using JuceFilter =
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    juce::Random random(5);
    for (int numChannels : { 1, 2 })
        for (int blockSize : { 1, 17, 4410 })
        {
            SCOPED_TRACE(juce::String(numChannels) + " channel(s), blocks of " + juce::String(blockSize));
            juce::AudioBuffer<float> signal(numChannels, 44100);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                {
                    const float fade = i < 22050 ? 1.0f : 0.0f;
                    signal.setSample(c, i, fade * (random.nextFloat() * 2.0f - 1.0f));
                }

            JuceFilter juceShelf, juceHighPass;
            *juceShelf.state = shelf;
            *juceHighPass.state = highPass;
            const juce::dsp::ProcessSpec processSpec { 44100.0, (juce::uint32) blockSize, (juce::uint32) numChannels };
            juceShelf.prepare(processSpec);
            juceHighPass.prepare(processSpec);
            DSP::KWeightingFilters fused;
            fused.prepare(shelf, highPass, numChannels);

            auto expected = signal, actual = signal;
            for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            {
                const int n = std::min(blockSize, signal.getNumSamples() - start);
                auto block = juce::dsp::AudioBlock<float>(expected).getSubBlock((size_t) start, (size_t) n);
                juceShelf.process(juce::dsp::ProcessContextReplacing<float>(block));
                juceHighPass.process(juce::dsp::ProcessContextReplacing<float>(block));
                float* channels[2] = { actual.getWritePointer(0) + start,
                                       actual.getWritePointer(numChannels - 1) + start };
                fused.process(channels, numChannels, n);
            }
            for (int c = 0; c < numChannels; ++c)
                EXPECT_EQ(std::memcmp(expected.getReadPointer(c), actual.getReadPointer(c),
                                      sizeof(float) * (size_t) signal.getNumSamples()),
                          0);
        }
}
