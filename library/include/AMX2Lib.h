// libVornAmpliscan2: the measurement classes of Ampliscan ZuDE.
//
// The library carries its own hidden copy of JUCE. Only the DSP classes below (and the ABI tag)
// are exported; across the boundary pass JUCE objects by reference (AudioBuffer<float>&),
// Range<float> by value and std types, never a juce::String, File, var or ValueTree by value.
// Callers load the library with dlopen before the first call of any member, then check the ABI
// tag with amx2libAbiMatches().
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#define AMX2LIB_API __attribute__((visibility("default")))

class VornLogger;

namespace DSP
{

enum class LoudnessType
{
    momentary = 0,
    shortTerm = 1,
    integrated = 2,
    lra = 3
};

class LoudnessMeter;

// Window powers published by the evaluating thread, read by any thread one value at a time.
struct LoudnessOutputs
{
    enum Index
    {
        channel0 = 0,
        channel1 = 1,
        combined = 2,
        maxChannel0 = 3,
        maxChannel1 = 4,
        maxCombined = 5,
        minPsr = 6,
        numOutputs = 7
    };
    static constexpr float noPsr = 88888.0f;

    std::array<std::atomic<float>, numOutputs> values;

    LoudnessOutputs() { resetAll(); }
    void resetCurrent()
    {
        for (int i = channel0; i <= combined; ++i)
            values[(size_t) i].store(0.0f);
    }
    void resetAll()
    {
        for (auto& v : values)
            v.store(0.0f);
        values[minPsr].store(noPsr);
    }
};

// BS.1770 loudness: K-weighting, momentary (400 ms) and short-term (3 s) windows sliding sample by
// sample, gated integrated loudness, loudness range, per-channel and combined maxima and the
// lowest peak-to-short-term-loudness ratio. Offline, the caller pushes blocks of any length and
// finishes with processOfflineIntegration(); in realtime mode a high-resolution timer evaluates
// what an audio thread pushes.
class AMX2LIB_API LUFSProcessor : public juce::HighResolutionTimer
{
public:
    static constexpr float defaultMinLU = -128.0f;

    // Loudness needs K-weighting, whose pre-filter shelf (1681.97 Hz) must lie below the Nyquist
    // frequency: at other rates every loudness value stays at its floor.
    static constexpr bool measuresAtSampleRate(double sampleRate)
    {
        return sampleRate > 2.0 * 1681.974450955533 && sampleRate < std::numeric_limits<double>::infinity();
    }

    explicit LUFSProcessor(VornLogger* logger = nullptr);
    ~LUFSProcessor() override;

    void prepareForOffline(double sampleRate, int blockSize, int numChannels);
    void prepareForRealtime(double sampleRate, int blockSize, int numChannels, int timerIntervalMs,
                            int integrationIntervalMs, int lraSnapshotMs);

    void processOfflineAudio(const juce::AudioBuffer<float>& block);
    void processRealtimeAudio(const juce::AudioBuffer<float>& block);
    // Integrated loudness and loudness range of everything pushed since the prepare call.
    void processOfflineIntegration();

    void reset(LoudnessType type);

    // Per-channel values read 3 dB above the combined scale, -125 when nothing was measured.
    float getChannelLUFSValue(LoudnessType type, size_t channel) const;
    float getChannelMaxLUFSValue(LoudnessType type, size_t channel, bool resetAfterRead);
    float getCombinedLUFSValue(LoudnessType type) const;
    float getCombinedMaxLUFSValue(LoudnessType type, bool resetAfterRead);
    // Lowest PSR in dB of the short-term window; 88888 when none was measured.
    float getCombinedMinPeakToLoudnessRatioValue(LoudnessType type, bool resetAfterRead);
    // Low and high loudness of the range in LUFS; the loudness range in LU is its length.
    juce::Range<float> getLRA_dB() const;
    juce::Range<float> getLRASnapshot_dB() const;

    void pauseIntegratedMeasurement(bool shouldPause);
    void setUseGatingForIntegratedValue_lui(bool shouldUseGating);
    bool isIntegratedMeasurementStable_lui() const;
    bool atLeastOneValInLastBatchOfNeValsGatedOut_lui() const;

    // 10 log10(power) - 0.691 in single precision, or floor when power is not above 0.
    static float gainToLUFS(float power, float floor);

private:
    void hiResTimerCallback() override;
    void evaluate(const juce::AudioBuffer<float>* offlineBlock, bool forceIntegration);
    void checkBuffers(int numChannels, int numSamples);
    void resetLRAAtomics();
    void resetLUiAtomics();
    void logM(juce::StringRef text);

    std::atomic<bool> offlineMode { false };
    std::atomic<bool> pauseIntegrated { false };
    std::atomic<bool> useGating { true };
    LoudnessOutputs momentaryOutputs;
    LoudnessOutputs shortTermOutputs;
    std::unique_ptr<LoudnessMeter> meter; // K-weighting, both windows and the FIFO that feeds them
    std::int32_t integrationPeriodTicks = 1;
    std::int32_t tickCounter = 0;
    std::int32_t lraSnapshotLength = 0;
    std::atomic<bool> integratedResetPending { false };
    std::atomic<bool> lastBatchHadGatedOutValue { false };
    std::atomic<bool> integratedStable { false };
    std::vector<float> integratedBlocks;
    std::atomic<float> integratedLUFS { defaultMinLU };
    std::atomic<bool> lraResetPending { false };
    std::vector<float> lraBlocks;
    std::atomic<float> lraLow { defaultMinLU };
    std::atomic<float> lraHigh { defaultMinLU };
    std::atomic<float> lraSnapshotLow { defaultMinLU };
    std::atomic<float> lraSnapshotHigh { defaultMinLU };
    VornLogger* logger = nullptr;
};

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

// Counts the bits a file actually uses: the OR of all raw (left-justified) integer samples per
// channel; the lowest set bit is the finest step in use.
class AMX2LIB_API BitsUsed
{
public:
    static constexpr int wordLength = 32;

    BitsUsed();
    BitsUsed(const BitsUsed&);
    ~BitsUsed();
    BitsUsed& operator=(const BitsUsed&);

    // Largest count over the channels; 0 without channels.
    int getNumBitsUsed() const;
    // wordLength minus the trailing zero bits of the channel's mask; 0 for digital silence.
    int getNumBitsUsed(int channel) const;
    void process(int** data, int numSamples);
    void resetAndPrepare(int numChannels);

private:
    std::vector<int> channelMasks;
};

// Block-by-block meter of a live stereo signal: peaks, a peak hold with release, a smoothed
// RMS and smoothed peak-to-RMS ratios, published as linear values through atomic getters that
// any thread may call while process() runs on the audio thread.
class AMX2LIB_API DynamicRangeValues
{
public:
    enum ChannelValue
    {
        maxBlockPeak = 0, // highest block peak since the values were zeroed
        lastBlockPeak = 1,
        maxSamplePeak = 2, // highest sample magnitude since the last reset
        rmsLevel = 3,      // a full-scale sine reads 1.0
        peakToRms = 4,     // a full-scale sine reads 1.0
        peakHold = 5,
        numChannelValues = 6
    };

    explicit DynamicRangeValues(VornLogger* logger = nullptr);
    ~DynamicRangeValues();

    void prepare(double sampleRate, unsigned int blockSize);
    // Channels 0 and 1 are read; a buffer with fewer channels is ignored.
    void process(const juce::AudioBuffer<float>& buffer);
    // Zeroes the published values; the filters keep running.
    void resetValues();

    double getNormValue(unsigned int channel, ChannelValue value) const;
    double exchangeNormValue(unsigned int channel, ChannelValue value, double newValue);
    double getMonoDynamicRangeNorm() const;
    double exchangeMonoDynamicRangeNormValue(double newValue);

private:
    void updateTimeConstants();
    void zeroValues();
    void resetInternalValues();
    void logM(juce::StringRef text);

    std::array<std::array<std::atomic<double>, numChannelValues>, 2> channelValues;
    std::atomic<double> monoNorm { 0.0 };
    std::atomic<bool> resetPending { false };
    double sampleRate = -1.0;
    std::int32_t blockSize = 0;
    std::array<double, 2> hold {};
    std::array<double, 2> samplePeak {};
    std::array<double, 2> publishedSamplePeak {}; // as process() last published it
    std::array<double, 2> meanSquare {};
    std::array<double, 2> slowMeanSquare {};
    std::array<double, 2> ratio {};
    double combinedRatio = 0.0;
    double release = 0.0;              // per sample, T = 0.01 s
    double k1 = 0.0, oneMinusK1 = 1.0; // per sample, T = 0.5 s
    double k2 = 0.0, oneMinusK2 = 1.0; // per block, T = 0.5 s
    double k3 = 0.0, oneMinusK3 = 1.0; // per block, T = 0.3 s
    double k4 = 0.0, oneMinusK4 = 1.0; // per block, T = 1.67 s
    std::array<std::int32_t, 2> holdCounter {};
    std::int32_t holdLength = 0;
    std::array<double, 2> blockPeak {};
    VornLogger* logger = nullptr;
};

// Kernels of the four-times oversampler. Each computes, for input samples 0..numSamples-1
// (input[-11..-1] holding the samples before them), out[4 i + p] = the sum over taps k = 0..11 of
// input[i - k] x taps[k][p], each product in single precision, the sum in double precision in
// tap order, stored as float. The vector kernels do exactly that arithmetic, several chains at
// once; the oversampler picks the widest the processor has.
using FourTimesTaps = float[12][4];

inline void oversampleFourTimesPortable(const float* input, size_t numSamples, const FourTimesTaps& taps, float* out)
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        const float* newest = input + i;
        double sums[4] = { 0.0, 0.0, 0.0, 0.0 };
        for (std::ptrdiff_t k = 0; k < 12; ++k)
            for (size_t p = 0; p < 4; ++p)
                sums[p] += newest[-k] * taps[k][p];
        for (size_t p = 0; p < 4; ++p)
            out[4 * i + p] = (float) sums[p];
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// SSE2, which every x86-64 processor has: two samples at a time, each in two double pairs.
inline void oversampleFourTimesSse2(const float* input, size_t numSamples, const FourTimesTaps& taps, float* out)
{
    __m128 tapVectors[12];
    for (size_t k = 0; k < 12; ++k)
        tapVectors[k] = _mm_loadu_ps(taps[k]);
    size_t i = 0;
    for (; i + 2 <= numSamples; i += 2)
    {
        const float* newest = input + i;
        __m128d a01 = _mm_setzero_pd(), a23 = _mm_setzero_pd();
        __m128d b01 = _mm_setzero_pd(), b23 = _mm_setzero_pd();
        for (std::ptrdiff_t k = 0; k < 12; ++k)
        {
            const __m128 pa = _mm_mul_ps(_mm_set1_ps(newest[-k]), tapVectors[k]);
            const __m128 pb = _mm_mul_ps(_mm_set1_ps(newest[1 - k]), tapVectors[k]);
            a01 = _mm_add_pd(a01, _mm_cvtps_pd(pa));
            a23 = _mm_add_pd(a23, _mm_cvtps_pd(_mm_movehl_ps(pa, pa)));
            b01 = _mm_add_pd(b01, _mm_cvtps_pd(pb));
            b23 = _mm_add_pd(b23, _mm_cvtps_pd(_mm_movehl_ps(pb, pb)));
        }
        _mm_storeu_ps(out + 4 * i, _mm_movelh_ps(_mm_cvtpd_ps(a01), _mm_cvtpd_ps(a23)));
        _mm_storeu_ps(out + 4 * i + 4, _mm_movelh_ps(_mm_cvtpd_ps(b01), _mm_cvtpd_ps(b23)));
    }
    oversampleFourTimesPortable(input + i, numSamples - i, taps, out + 4 * i);
}

// AVX: the four phases' sums in one register, four samples at a time.
__attribute__((target("avx"))) inline void oversampleFourTimesAvx(const float* input, size_t numSamples,
                                                                  const FourTimesTaps& taps, float* out)
{
    __m128 tapVectors[12];
    for (size_t k = 0; k < 12; ++k)
        tapVectors[k] = _mm_loadu_ps(taps[k]);
    size_t i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const float* newest = input + i;
        __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
        __m256d s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
        for (std::ptrdiff_t k = 0; k < 12; ++k)
        {
            s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(newest[-k]), tapVectors[k])));
            s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(newest[1 - k]), tapVectors[k])));
            s2 = _mm256_add_pd(s2, _mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(newest[2 - k]), tapVectors[k])));
            s3 = _mm256_add_pd(s3, _mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(newest[3 - k]), tapVectors[k])));
        }
        _mm_storeu_ps(out + 4 * i, _mm256_cvtpd_ps(s0));
        _mm_storeu_ps(out + 4 * i + 4, _mm256_cvtpd_ps(s1));
        _mm_storeu_ps(out + 4 * i + 8, _mm256_cvtpd_ps(s2));
        _mm_storeu_ps(out + 4 * i + 12, _mm256_cvtpd_ps(s3));
    }
    oversampleFourTimesPortable(input + i, numSamples - i, taps, out + 4 * i);
}

inline bool processorHasAvx()
{
    static const bool hasAvx = __builtin_cpu_supports("avx");
    return hasAvx;
}
#endif

inline void oversampleFourTimes(const float* input, size_t numSamples, const FourTimesTaps& taps, float* out)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (processorHasAvx())
        oversampleFourTimesAvx(input, numSamples, taps, out);
    else
        oversampleFourTimesSse2(input, numSamples, taps, out);
#else
    oversampleFourTimesPortable(input, numSamples, taps, out);
#endif
}

// Oversamples one channel with the polyphase interpolation filters of ITU-R BS.1770-4
// (4x, 12 taps per phase) or a 52-tap half-band filter (2x), for true-peak estimation.
// Compiled by the caller; the library neither exports nor uses it.
class TruePeakOversampler
{
public:
    enum OversamplingType
    {
        none = 0,
        twoTimes = 1,
        fourTimes = 2,
    };

    // 4x up to 48 kHz, 2x up to 96 kHz, none above (and for 0 Hz).
    static int typeForSampleRate(double sampleRate)
    {
        const auto rate = (long long) sampleRate;
        if (rate >= 1 && rate <= 48000)
            return fourTimes;
        if (rate > 48000 && rate <= 96000)
            return twoTimes;
        return none;
    }

    void prepare(int maxBlockSize, int oversamplingType)
    {
        release();
        factor = oversamplingType == fourTimes ? 4u : oversamplingType == twoTimes ? 2u : 1u;
        numTaps = oversamplingType == fourTimes ? 12u : oversamplingType == twoTimes ? 52u : 0u;
        output.assign((size_t) std::max(maxBlockSize, 0) * factor, 0.0f);
        delayLine.assign(numTaps, 0.0f);
        history.assign(numTaps > 0 ? numTaps - 1 + (size_t) std::max(maxBlockSize, 0) : 0, 0.0f);
        phaseOutputs.assign(factor, 0.0f);
        coefficients.assign(factor, std::vector<float>(numTaps, 0.0f));

        if (oversamplingType == fourTimes)
            for (size_t k = 0; k < 12; ++k)
            {
                coefficients[0][k] = fourTimesPhase0[k];
                coefficients[1][k] = fourTimesPhase1[k];
                coefficients[2][k] = fourTimesPhase1[11 - k];
                coefficients[3][k] = fourTimesPhase0[11 - k];
            }
        else if (oversamplingType == twoTimes)
            std::copy(std::begin(twoTimesHalfPhase), std::end(twoTimesHalfPhase), coefficients[0].begin());

        numOutput = 0;
    }

    // The delay line carries over from the previous block. Each phase is one chain of double
    // additions in tap order, as written; the four chains of a sample run side by side and the
    // block is read in place instead of shifting the delay line per sample.
    void process(const float* samples, int numSamples)
    {
        const size_t n = (size_t) std::max(numSamples, 0);
        if (n * factor > output.size())
            output.resize(n * factor);
        numOutput = (std::uint32_t)(n * factor);

        if (factor == 1)
        {
            std::copy(samples, samples + n, output.begin());
            return;
        }
        if (n == 0)
            return;

        // history[past + i] is input sample i of this block; below it the delay line's samples.
        const size_t past = numTaps - 1;
        if (history.size() < past + n)
            history.resize(past + n);
        for (size_t k = 1; k <= past; ++k)
            history[past - k] = delayLine[k];
        std::copy(samples, samples + n, history.begin() + (std::ptrdiff_t) past);

        float* out = output.data();
        const float* input = history.data() + past;
        if (factor == 4)
        {
            // The taps of the four phases side by side, so that one vector step serves all four.
            alignas(16) FourTimesTaps taps;
            for (size_t k = 0; k < 12; ++k)
                for (size_t p = 0; p < 4; ++p)
                    taps[k][p] = coefficients[p][k];
            oversampleFourTimes(input, n, taps, out);
        }
        else
        {
            const float* c = coefficients[0].data();
            for (size_t i = 0; i < n; ++i)
            {
                const float* newest = input + i;
                double sum = 0.0;
                for (std::ptrdiff_t j = 0; j < 26; ++j)
                    sum += (newest[j - 51] + newest[-j]) * c[j];
                out[2 * i] = newest[-25];
                out[2 * i + 1] = (float) sum;
            }
        }

        for (size_t k = 1; k <= past; ++k)
            delayLine[k] = input[(std::ptrdiff_t) n - (std::ptrdiff_t) k];
        delayLine[0] = input[n - 1];
        for (size_t p = 0; p < factor; ++p)
            phaseOutputs[p] = out[(n - 1) * factor + p];
    }

    void release()
    {
        delayLine = {};
        history = {};
        output = {};
        phaseOutputs = {};
        coefficients = {};
        numOutput = 0;
    }

    const float* getOutput() const { return output.data(); }
    std::uint32_t getNumOutput() const { return numOutput; }
    std::uint32_t getFactor() const { return factor; }

private:
    static constexpr float fourTimesPhase0[12] = { 0.001708984375f,  0.010986328125f,   -0.0196533203125f,
                                                   0.033203125f,     -0.0594482421875f, 0.1373291015625f,
                                                   0.97216796875f,   -0.102294921875f,  0.047607421875f,
                                                   -0.026611328125f, 0.014892578125f,   -0.00830078125f };
    static constexpr float fourTimesPhase1[12] = { -0.0291748046875f, 0.029296875f,      -0.0517578125f,
                                                   0.089111328125f,   -0.16650390625f,   0.465087890625f,
                                                   0.77978515625f,    -0.2003173828125f, 0.1015625f,
                                                   -0.0582275390625f, 0.0330810546875f,  -0.0189208984375f };
    // First half of the symmetric 52-tap phase; the other phase is a pure delay.
    static constexpr float twoTimesHalfPhase[26] = { -0.00854517240f, 0.00330566731f, -0.00393336359f, 0.00465606479f,
                                                     -0.00544590084f, 0.00633484311f, -0.00733798044f, 0.00845117308f,
                                                     -0.00969037786f, 0.0110830991f,  -0.0126499329f,  0.0144164702f,
                                                     -0.0164219271f,  0.0187147856f,  -0.0213603545f,  0.0244540665f,
                                                     -0.0281291921f,  0.0325775445f,  -0.0380964875f,  0.0451692231f,
                                                     -0.0546304211f,  0.0680610016f,  -0.0888526663f,  0.125822216f,
                                                     -0.211302519f,   0.636317790f };

    std::vector<float> delayLine;
    std::vector<float> history;
    std::vector<float> output;
    std::uint32_t numOutput = 0;
    std::uint32_t factor = 1;
    std::vector<float> phaseOutputs;
    std::vector<std::vector<float>> coefficients;
    std::uint32_t numTaps = 0;
};

// One oversampler and one running maximum magnitude per channel.
template <typename SampleType>
class TruePeakDetector
{
public:
    explicit TruePeakDetector(size_t numChannels)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            oversamplers.push_back(std::make_unique<TruePeakOversampler>());
            channelMaxima.push_back(std::make_unique<SampleType>(SampleType(0)));
        }
        oversamplers.shrink_to_fit();
        channelMaxima.shrink_to_fit();
    }
    virtual ~TruePeakDetector() = default;

    // Oversamples one block of a channel and raises its maximum to the block's largest magnitude.
    void process(size_t channel, const SampleType* samples, int numSamples)
    {
        auto& oversampler = *oversamplers[channel];
        oversampler.process(samples, numSamples);
        if (oversampler.getNumOutput() == 0)
            return;
        const auto range =
            juce::FloatVectorOperations::findMinAndMax(oversampler.getOutput(), (int) oversampler.getNumOutput());
        const SampleType v = std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
        if (v > *channelMaxima[channel])
            *channelMaxima[channel] = v;
    }

    // 20 log10 of the highest magnitude seen; minus infinity for digital silence.
    double getTruePeak_dB(size_t channel) const { return 20.0 * std::log10((double) *channelMaxima[channel]); }

    std::vector<std::unique_ptr<TruePeakOversampler>> oversamplers;
    std::vector<std::unique_ptr<SampleType>> channelMaxima;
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
