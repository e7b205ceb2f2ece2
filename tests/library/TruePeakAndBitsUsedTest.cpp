/*
 * Tests two measuring pieces: a true-peak oversampler with its per-channel detector, and a counter
 * of the bits that raw integer samples use. `TruePeakOversampler` must be prepared with a block
 * size and a type before `process`. It then turns each block into `getFactor()` outputs per input
 * sample, and keeps its delay line between calls so block boundaries leave the output unchanged.
 * `processPeak` returns only the largest output magnitude. `TruePeakDetector` holds one
 * oversampler and one running maximum per channel and reports that maximum in decibels. Each
 * alternative kernel is compared bit for bit against sums written out one output at a time.
 */
#include "AMX2Lib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace
{
// Full-scale sine at a quarter of the sample rate, 45 degrees in: every sample is +-0.7071,
// while the continuous waveform reaches 1.0.
std::vector<float> quarterRateSine(int numSamples)
{
    // Worked values: n = 0 gives sin(π/4) = 0.7071, n = 1 gives sin(3π/4) = 0.7071 and n = 2 gives
    // sin(5π/4) = −0.7071, so every sample sits at ±0.7071.
    std::vector<float> x((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        x[(size_t) n] = (float) std::sin(juce::MathConstants<double>::halfPi * n + juce::MathConstants<double>::pi / 4);
    return x;
}

// Runs the whole input through a single oversampler in consecutive blocks, so filter state carries
// across block boundaries as it would in a stream. It checks each block's output count and joins
// the outputs in order. For example, 1000 samples in blocks of 333 go in as 333, 333, 333 and 1.
std::vector<float> oversample(int type, const std::vector<float>& input, int blockSize)
{
    DSP::TruePeakOversampler oversampler;
    oversampler.prepare(blockSize, type);
    std::vector<float> result;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The last block may be shorter than `blockSize`, so its length is clamped to what
        // remains.
        const int n = (int) std::min((size_t) blockSize, input.size() - start);
        oversampler.process(input.data() + start, n);
        EXPECT_EQ(oversampler.getNumOutput(), (std::uint32_t) n * oversampler.getFactor());
        result.insert(result.end(), oversampler.getOutput(), oversampler.getOutput() + oversampler.getNumOutput());
    }
    return result;
}
} // namespace

TEST(TruePeakDetector, QuarterRateSineReadsAboveItsSamplePeak)
{
    // Steady-state maxima of the two filters on this signal (the onset rings higher, so the
    // first 200 samples only fill the delay lines).
    const struct
    {
        int type;
        double expectedMaximum;
    } cases[] = { { DSP::TruePeakOversampler::fourTimes, 1.005 }, { DSP::TruePeakOversampler::twoTimes, 1.012 } };

    const auto warmUp = quarterRateSine(200);
    const auto measured = quarterRateSine(400);
    for (auto& c : cases)
    {
        // Prepared for 400 samples so the whole measured block fits in one call.
        DSP::TruePeakDetector<float> detector(1);
        detector.oversamplers[0]->prepare(400, c.type);
        detector.process(0, warmUp.data(), (int) warmUp.size());
        *detector.channelMaxima[0] = 0.0f;
        detector.process(0, measured.data(), (int) measured.size());
        EXPECT_NEAR(*detector.channelMaxima[0], c.expectedMaximum, 0.001) << c.type;
    }

    DSP::TruePeakDetector<float> fourTimes(1);
    fourTimes.oversamplers[0]->prepare(400, DSP::TruePeakOversampler::fourTimes);
    fourTimes.process(0, warmUp.data(), (int) warmUp.size());
    *fourTimes.channelMaxima[0] = 0.0f;
    fourTimes.process(0, measured.data(), (int) measured.size());
    // A linear peak of 1.005 is 20·log10(1.005) ≈ 0.043 dB, so the four-times filter reports the
    // sine's true level of about 0 dB.
    EXPECT_NEAR(fourTimes.getTruePeak_dB(0), 0.04, 0.01);

    DSP::TruePeakDetector<float> none(1);
    none.oversamplers[0]->prepare(400, DSP::TruePeakOversampler::none);
    // Without oversampling the output is the samples themselves, so no warm-up is needed.
    none.process(0, measured.data(), (int) measured.size());
    // Only the samples are seen: 20·log10(0.7071) ≈ −3.01 dB, the 3 dB that oversampling recovers.
    EXPECT_NEAR(none.getTruePeak_dB(0), -3.01, 0.005);
}

TEST(TruePeakDetector, ImpulseShowsTheTabulatedPhasesInOrder)
{
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;

    // A unit impulse makes each output equal to one tap times 1, so the output is the filter taps
    // themselves.
    const auto four = oversample(DSP::TruePeakOversampler::fourTimes, impulse, 64);
    // Output i * 4 + p is tap i of phase p; phases 2 and 3 are phases 1 and 0 reversed.
    EXPECT_FLOAT_EQ(four[0 * 4 + 0], 0.001708984375f);
    EXPECT_FLOAT_EQ(four[6 * 4 + 0], 0.97216796875f);
    EXPECT_FLOAT_EQ(four[6 * 4 + 1], 0.77978515625f);
    EXPECT_FLOAT_EQ(four[0 * 4 + 2], -0.0189208984375f);
    EXPECT_FLOAT_EQ(four[5 * 4 + 2], 0.77978515625f);
    EXPECT_FLOAT_EQ(four[0 * 4 + 3], -0.00830078125f);
    EXPECT_FLOAT_EQ(four[11 * 4 + 3], 0.001708984375f);
    EXPECT_FLOAT_EQ(four[12 * 4 + 0], 0.0f); // the impulse has left the 12-tap delay line

    const auto two = oversample(DSP::TruePeakOversampler::twoTimes, impulse, 64);
    // Phase 0 is the input delayed by 25 samples; phase 1 the symmetric filter.
    EXPECT_FLOAT_EQ(two[25 * 2 + 0], 1.0f);
    EXPECT_FLOAT_EQ(two[24 * 2 + 0], 0.0f);
    EXPECT_FLOAT_EQ(two[0 * 2 + 1], -0.00854517240f);
    // Tap 0 and tap 51 are equal, as are taps 25 and 26 below: the 52-tap phase is symmetric about
    // its middle.
    EXPECT_FLOAT_EQ(two[51 * 2 + 1], -0.00854517240f);
    EXPECT_FLOAT_EQ(two[25 * 2 + 1], 0.636317790f);
    EXPECT_FLOAT_EQ(two[26 * 2 + 1], 0.636317790f);
}

TEST(TruePeakDetector, OutputIsBitIdenticalToTheSampleBySampleDelayLine)
{
    // The arithmetic as written out per sample: shift the delay line, single-precision products,
    // double-precision sums in tap order. Widely spread magnitudes make any other summation order
    // or precision show in the low bits.
    const auto reference = [](int type, const std::vector<float>& input)
    {
        // Four-times uses 12 taps per phase; two-times uses a 52-tap line for its filtered phase.
        const size_t numTaps = type == DSP::TruePeakOversampler::fourTimes ? 12 : 52;
        // Each phase's taps, from the impulse response (whose values the test above checks).
        std::vector<float> response(numTaps + 1, 0.0f);
        response[0] = 1.0f;
        // An impulse of `numTaps` + 1 samples yields every tap. Four-times needs indices up to
        // 11·4 + 3 = 47 and two-times up to 25·2 + 1 = 51, both inside the output.
        const auto outputs = oversample(type, response, (int) response.size());
        const size_t factor = type == DSP::TruePeakOversampler::fourTimes ? 4 : 2;
        std::vector<float> delayLine(numTaps, 0.0f);
        std::vector<float> result;
        for (float x : input)
        {
            // The newest sample goes in at index 0 before the sums, and the line shifts only after
            // them.
            delayLine[0] = x;
            if (factor == 4)
                for (size_t p = 0; p < 4; ++p)
                {
                    double sum = 0.0;
                    for (size_t k = 0; k < 12; ++k)
                        sum += delayLine[k] * outputs[k * 4 + p];
                    result.push_back((float) sum);
                }
            else
            {
                result.push_back(delayLine[25]);
                double sum = 0.0;
                for (size_t j = 0; j < 26; ++j)
                    sum += (delayLine[51 - j] + delayLine[j]) * outputs[j * 2 + 1];
                result.push_back((float) sum);
            }
            // Shifting from the top down keeps each old value from being overwritten before it
            // moves. With a `size_t` counter the loop stops once k reaches 0.
            for (size_t k = numTaps - 1; k >= 1; --k)
                delayLine[k] = delayLine[k - 1];
        }
        return result;
    };

    juce::Random random(17);
    std::vector<float> signal(5000);
    for (auto& x : signal)
        x = (random.nextFloat() * 2.0f - 1.0f) * std::pow(10.0f, -6.0f * random.nextFloat());
    for (int type : { DSP::TruePeakOversampler::fourTimes, DSP::TruePeakOversampler::twoTimes })
    {
        const auto expected = reference(type, signal);
        // Block sizes of 1, 5, 64 and the whole signal must all give identical bits, which proves
        // the delay line carries across calls.
        for (int blockSize : { 1, 5, 64, 5000 })
        {
            const auto actual = oversample(type, signal, blockSize);
            ASSERT_EQ(actual.size(), expected.size());
            // Compares raw bytes rather than using a float tolerance, so any rounding difference
            // fails the test.
            EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0)
                << "type " << type << ", blocks of " << blockSize;
        }
    }
}

TEST(TruePeakDetector, EveryKernelWidthGivesTheSameBitsAndPeak)
{
    // The oversampler uses the widest kernel this processor has; the others must agree bit for
    // bit wherever the program runs, on the output and on its largest magnitude. Random taps
    // (phases 2 and 3 the reverse of 1 and 0) and widely spread magnitudes make any other
    // summation order or precision show; 1001 samples leave partial vectors and chunks.
    namespace K = DSP::TruePeakKernels;
    juce::Random random(23);
    // The 51 samples ahead of the input let the widest reach, i − 51, stay inside the buffer for
    // the first output.
    std::vector<float> history(51 + 1001);
    for (auto& x : history)
        x = (random.nextFloat() * 2.0f - 1.0f) * std::pow(10.0f, -7.0f * random.nextFloat());
    float phase0[12], phase1[12], half[26];
    for (auto* taps : { phase0, phase1 })
        for (size_t k = 0; k < 12; ++k)
            taps[k] = random.nextFloat() - 0.5f;
    for (auto& tap : half)
        tap = random.nextFloat() - 0.5f;

    const float* input = history.data() + 51;
    const size_t n = history.size() - 51;
    // Scratch space of `K::fourTimesProducts` doubles for the four-times kernels.
    std::vector<double> products(K::fourTimesProducts);

    // The arithmetic as written, one output at a time.
    std::vector<float> four(4 * n), two(2 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const float* taps[4] = { phase0, phase1, phase1, phase0 };
        for (size_t p = 0; p < 4; ++p)
        {
            double sum = 0.0;
            for (size_t k = 0; k < 12; ++k)
                sum += input[(std::ptrdiff_t)(i - k)] * taps[p][p < 2 ? k : 11 - k];
            four[4 * i + p] = (float) sum;
        }
        double sum = 0.0;
        for (std::ptrdiff_t j = 0; j < 26; ++j)
            sum += (input[(std::ptrdiff_t) i + j - 51] + input[(std::ptrdiff_t) i - j]) * half[j];
        // The unfiltered phase is the input delayed by 25 samples.
        two[2 * i] = input[(std::ptrdiff_t) i - 25];
        two[2 * i + 1] = (float) sum;
    }
    const auto largestMagnitude = [](const std::vector<float>& v)
    {
        float m = 0.0f;
        for (float x : v)
            m = std::max(m, std::abs(x));
        return m;
    };

    using FourTimes = float (*)(const float*, size_t, const float*, const float*, double*, float*);
    using TwoTimes = float (*)(const float*, size_t, const float*, float*);
    std::vector<std::tuple<const char*, FourTimes, TwoTimes>> kernels { { "portable", K::fourTimesPortable,
                                                                          K::twoTimesPortable } };
#if defined(__GNUC__) && defined(__x86_64__)
    // Vector kernels join the list only when a run-time check finds the processor supports them.
    if (K::processorHasAvx())
        kernels.emplace_back("AVX", K::fourTimesAvx, K::twoTimesAvx);
    if (K::processorHasAvx512())
        kernels.emplace_back("AVX-512", K::fourTimesAvx512, K::twoTimesAvx512);
#endif
    kernels.emplace_back("widest", K::fourTimesWidest, K::twoTimesWidest);
    // Each kernel must return the largest output magnitude exactly, both when it writes the output
    // and when it is given nullptr and only measures.
    for (const auto& [name, fourTimes, twoTimes] : kernels)
    {
        std::vector<float> actual(4 * n);
        EXPECT_EQ(fourTimes(input, n, phase0, phase1, products.data(), actual.data()), largestMagnitude(four)) << name;
        EXPECT_EQ(std::memcmp(actual.data(), four.data(), sizeof(float) * four.size()), 0) << name;
        EXPECT_EQ(fourTimes(input, n, phase0, phase1, products.data(), nullptr), largestMagnitude(four)) << name;

        actual.assign(2 * n, 0.0f);
        EXPECT_EQ(twoTimes(input, n, half, actual.data()), largestMagnitude(two)) << name;
        EXPECT_EQ(std::memcmp(actual.data(), two.data(), sizeof(float) * two.size()), 0) << name;
        EXPECT_EQ(twoTimes(input, n, half, nullptr), largestMagnitude(two)) << name;
    }
}

TEST(TruePeakDetector, PeakOfEachBlockIsTheLargestMagnitudeOfItsOutput)
{
    juce::Random random(31);
    std::vector<float> signal(3000);
    for (auto& x : signal)
        x = random.nextFloat() * 2.0f - 1.0f;
    // Type 0 is included too, the copy-through case.
    for (int type : { 0, 1, 2 })
        for (int blockSize : { 1, 37, 1000 })
        {
            // Two oversamplers fed the same blocks keep identical delay lines, so each block's
            // peak can be compared with the written output.
            DSP::TruePeakOversampler writing, peakOnly;
            writing.prepare(blockSize, type);
            peakOnly.prepare(blockSize, type);
            for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
            {
                const int n = (int) std::min((size_t) blockSize, signal.size() - start);
                writing.process(signal.data() + start, n);
                float expected = 0.0f;
                for (std::uint32_t i = 0; i < writing.getNumOutput(); ++i)
                    expected = std::max(expected, std::abs(writing.getOutput()[i]));
                // The peak must equal the largest |output| of the same block exactly, not just
                // approximately.
                ASSERT_EQ(peakOnly.processPeak(signal.data() + start, n), expected)
                    << "type " << type << ", blocks of " << blockSize << ", at " << start;
            }
        }
}

// Steady 0.5 in: after settling, every phase must output within 0.015 of 0.5.
TEST(TruePeakDetector, InterpolatingPhasesPassDirectCurrent)
{
    // A constant passes every phase at about its own level: the filters interpolate.
    const std::vector<float> dc(200, 0.5f);
    for (int type : { DSP::TruePeakOversampler::fourTimes, DSP::TruePeakOversampler::twoTimes })
    {
        const auto out = oversample(type, dc, 200);
        // Only the last 8 outputs are checked, after the delay lines have filled. That is 2 inputs
        // at four times and 4 at two times.
        for (size_t i = out.size() - 8; i < out.size(); ++i)
            EXPECT_NEAR(out[i], 0.5, 0.015) << type << " " << i;
    }
}

TEST(TruePeakDetector, BlockSplitDoesNotChangeTheOutputAndLargeBlocksGrowTheBuffer)
{
    std::vector<float> signal(1000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) std::sin(0.3 * (double) i) * (float) (i % 7) / 7.0f;

    for (int type : { 0, 1, 2 })
    {
        const auto whole = oversample(type, signal, 1000);
        // Vector equality is exact, so splitting into blocks of 7 or 333 may not change a single
        // output.
        EXPECT_EQ(oversample(type, signal, 7), whole) << type;
        EXPECT_EQ(oversample(type, signal, 333), whole) << type;

        // Prepared for 64 samples, handed 1000 at once.
        DSP::TruePeakOversampler small;
        small.prepare(64, type);
        // Handing 1000 samples to an oversampler prepared for 64 must enlarge its output buffer
        // rather than truncate.
        small.process(signal.data(), 1000);
        ASSERT_EQ(small.getNumOutput(), whole.size());
        EXPECT_EQ(std::vector<float>(small.getOutput(), small.getOutput() + small.getNumOutput()), whole) << type;
    }

    EXPECT_EQ(oversample(0, signal, 100), signal); // no oversampling copies the input
}

TEST(TruePeakDetector, OversamplingFollowsTheSampleRate)
{
    const struct
    {
        double sampleRate;
        int type;
    } cases[] = { { 44100.0, 2 }, { 48000.0, 2 }, { 48000.9, 2 },  { 48001.0, 1 }, { 88200.0, 1 },
                  { 96000.0, 1 }, { 96001.0, 0 }, { 192000.0, 0 }, { 0.0, 0 },     { 8000.0, 2 } };
    for (auto& c : cases)
        EXPECT_EQ(DSP::TruePeakOversampler::typeForSampleRate(c.sampleRate), c.type) << c.sampleRate;
}

TEST(TruePeakDetector, SilenceKeepsTheMaximumAtZero)
{
    // Two channels, each with its own oversampler and maximum, checked separately.
    DSP::TruePeakDetector<float> detector(2);
    ASSERT_EQ(detector.oversamplers.size(), 2u);
    const std::vector<float> silence(500, 0.0f);
    for (size_t c = 0; c < 2; ++c)
    {
        detector.oversamplers[c]->prepare(500, DSP::TruePeakOversampler::fourTimes);
        detector.process(c, silence.data(), 500);
        EXPECT_EQ(*detector.channelMaxima[c], 0.0f);
        // A maximum of zero gives log of zero, reported as negative infinity.
        EXPECT_EQ(detector.getTruePeak_dB(c), -std::numeric_limits<double>::infinity());
    }
}

TEST(BitsUsed, CountsFromTheLowestBitInUse)
{
    const struct
    {
        unsigned int mask;
        int bits;
    } cases[] = { { 0x80000000u, 1 }, { 0xFFFF0000u, 16 }, { 0x00000001u, 32 },
                  { 0u, 0 },          { 0x00000100u, 24 }, { 0x7FFFFF00u, 24 } };
    for (auto& c : cases)
    {
        DSP::BitsUsed bits;
        bits.resetAndPrepare(1);
        int sample = (int) c.mask;
        int* data[] = { &sample };
        bits.process(data, 1);
        EXPECT_EQ(bits.getNumBitsUsed(0), c.bits) << std::hex << c.mask;
        // Without a channel argument the count covers all channels.
        EXPECT_EQ(bits.getNumBitsUsed(), c.bits) << std::hex << c.mask;
    }
}

TEST(BitsUsed, PaddedSixteenBitAudioInTwentyFourBitsReadsSixteen)
{
    // Raw samples as a decoder delivers them: left-justified, so a 24-bit word sits in bits 8-31
    // and 16-bit audio padded to 24 bits leaves bits 8-15 empty too.
    std::vector<int> left, right;
    for (int i = 0; i < 1000; ++i)
    {
        // An amplitude of 30000 fits in 16 signed bits.
        const int sixteenBit = (int) (30000.0 * std::sin(0.01 * i));
        // The shift is done on unsigned so that negative values shift without signed overflow. It
        // places the 16-bit value in bits 16–31, leaving bits 0–15 empty.
        left.push_back((int) ((unsigned int) sixteenBit << 16));
        right.push_back(0); // digital silence
    }
    int* data[] = { left.data(), right.data() };

    DSP::BitsUsed bits;
    bits.resetAndPrepare(2);
    bits.process(data, 1000);
    EXPECT_EQ(bits.getNumBitsUsed(0), 16);
    EXPECT_EQ(bits.getNumBitsUsed(1), 0);
    // The overall count is the largest across channels: 16 and 0 give 16.
    EXPECT_EQ(bits.getNumBitsUsed(), 16);

    // One sample with the 24-bit step set raises the count; copies keep their own masks.
    DSP::BitsUsed copy(bits);
    int fine = 0x100;
    int* one[] = { &fine, &fine };
    // 0x100 sets bit 8, so both channels now read 32 − 8 = 24.
    bits.process(one, 1);
    EXPECT_EQ(bits.getNumBitsUsed(), 24);
    EXPECT_EQ(copy.getNumBitsUsed(), 16);
    copy = bits;
    // Assignment takes over the masks; channel 1, silent until then, now reads 24 from the single
    // sample.
    EXPECT_EQ(copy.getNumBitsUsed(1), 24);

    // Resetting clears every mask, and zero channels also reports 0.
    bits.resetAndPrepare(2);
    EXPECT_EQ(bits.getNumBitsUsed(), 0);
    bits.resetAndPrepare(0);
    EXPECT_EQ(bits.getNumBitsUsed(), 0);
}
