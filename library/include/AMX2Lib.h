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
#include <cstring>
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

    // Offline, after processOfflineIntegration(): the gating blocks measured since the prepare
    // call as mean-square powers, ten a second; the momentary type gives the 400 ms blocks of the
    // integrated loudness, the short-term type the 3 s blocks of the range. Block k of a window
    // ends k / 10 s after the window first filled.
    void getGatingBlockPowers(LoudnessType window, std::vector<double>& powers) const;
    // Gated integrated loudness in LUFS and the loudness range's low and high ends of any list of
    // such blocks, several files' pooled in their order for an album; the arithmetic of
    // processOfflineIntegration(), so one file's own blocks give its own values. defaultMinLU
    // when no block passes the gates.
    static float integratedLoudnessOfBlocks(const std::vector<double>& momentaryBlockPowers);
    static juce::Range<float> loudnessRangeOfBlocks(const std::vector<double>& shortTermBlockPowers);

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

// Kernels of the true-peak oversamplers. Each oversamples numSamples input samples (input[-past..-1]
// holding the samples before them), writes the output to out unless it is null, and returns the
// largest magnitude of the output (0 for no samples).
//
// Four times: output 4 i + p is the sum over taps k = 0..11 of input[i - k] x (tap k of phase p),
// each product in single precision, the sum in double precision in tap order from 0, stored as
// float; phases 2 and 3 are phases 1 and 0 reversed (BS.1770-4). So each product serves two
// phases: a chunk's products are formed once, as doubles, then summed.
// Two times: output 2 i is input[i - 25]; output 2 i + 1 the sum over j = 0..25 of
// (input[i + j - 51] + input[i - j]) x half[j], the pair added and multiplied in single
// precision, the sum in double precision in order from 0, stored as float.
//
// The kernels do this arithmetic on several samples at once, each lane exactly as written; the
// oversampler picks the widest the processor has, and every width gives the same bits.
namespace TruePeakKernels
{
constexpr size_t fourTimesChunk = 128;
// Products of a chunk's samples and the 11 before them, with room for a whole vector at the end.
constexpr size_t fourTimesRowLength = fourTimesChunk + 16;
constexpr size_t fourTimesProducts = 24 * fourTimesRowLength;

// Vectors of Width lanes, and what the kernels do with them. The helpers take vectors by
// reference: passed by value, their calling convention would differ between instruction sets.
template <int Width>
struct Lanes
{
    static constexpr int width = Width;
    // typedef, not using: GCC drops the attribute from an alias of a dependent size.
    typedef float Floats __attribute__((vector_size(4 * Width)));
    typedef double Doubles __attribute__((vector_size(8 * Width)));
    typedef int Ints __attribute__((vector_size(4 * Width)));

    template <typename Vector, typename Value>
    static void load(Vector& v, const Value* p)
    {
        std::memcpy(&v, p, sizeof(v));
    }
    template <typename Vector, typename Value>
    static void store(Value* p, const Vector& v)
    {
        std::memcpy(p, &v, sizeof(v));
    }
    // Raises each lane of peaks to the magnitude of v's.
    static void raiseToMagnitude(Floats& peaks, const Floats& v)
    {
        const Floats magnitude = (Floats) ((Ints) v & 0x7fffffff);
        peaks = peaks < magnitude ? magnitude : peaks;
    }
    static float largest(const Floats& v)
    {
        float lanes[Width];
        std::memcpy(lanes, &v, sizeof(lanes));
        return *std::max_element(lanes, lanes + Width);
    }
};

// Two lanes: SSE2, which every x86-64 processor has, or the like elsewhere.
struct PortableLanes : Lanes<2>
{
    static void widen(Doubles& d, const Floats& v) { d = __builtin_convertvector(v, Doubles); }
};

#if defined(__GNUC__) && defined(__x86_64__)
// GCC's generic conversion splits a widening of more than two lanes into pieces; the
// instruction set converts them at once.
struct AvxLanes : Lanes<4>
{
    __attribute__((target("avx"))) static void widen(Doubles& d, const Floats& v)
    {
        d = (Doubles) _mm256_cvtps_pd((__m128) v);
    }
};

struct Avx512Lanes : Lanes<8>
{
    __attribute__((target("avx512f"))) static void widen(Doubles& d, const Floats& v)
    {
        d = (Doubles) _mm512_maskz_cvtps_pd((__mmask8) 0xff, (__m256) v);
    }
};
#endif

template <typename L>
inline float fourTimes(const float* input, size_t numSamples, const float* phase0, const float* phase1,
                       double* products, float* out)
{
    using Floats = typename L::Floats;
    using Doubles = typename L::Doubles;
    constexpr auto width = (size_t) L::width;
    Floats peaks {};
    float peak = 0.0f;
    const auto row = [products](size_t phase, size_t tap) { return products + (2 * tap + phase) * fourTimesRowLength; };

    for (size_t start = 0; start < numSamples; start += fourTimesChunk)
    {
        const size_t count = std::min(fourTimesChunk, numSamples - start);
        const size_t numProducts = count + 11;
        const float* first = input + start - 11; // the product at m belongs to first[m]
        for (size_t k = 0; k < 12; ++k)
        {
            double* row0 = row(0, k);
            double* row1 = row(1, k);
            const Floats tap0 = Floats {} + phase0[k], tap1 = Floats {} + phase1[k];
            size_t m = 0;
            for (; m + width <= numProducts; m += width)
            {
                Floats x;
                Doubles product;
                L::load(x, first + m);
                L::widen(product, x * tap0);
                L::store(row0 + m, product);
                L::widen(product, x * tap1);
                L::store(row1 + m, product);
            }
            for (; m < numProducts; ++m)
            {
                row0[m] = first[m] * phase0[k];
                row1[m] = first[m] * phase1[k];
            }
        }

        // Output sample start + t takes input[start + t - k] from position t + 11 - k.
        size_t t = 0;
        for (; t + width <= count; t += width)
        {
            Doubles sums[4] = {};
            for (size_t k = 0; k < 12; ++k)
            {
                const size_t m = t + 11 - k;
                Doubles terms[4];
                L::load(terms[0], row(0, k) + m);
                L::load(terms[1], row(1, k) + m);
                L::load(terms[2], row(1, 11 - k) + m);
                L::load(terms[3], row(0, 11 - k) + m);
                for (size_t p = 0; p < 4; ++p)
                    sums[p] += terms[p];
            }
            for (size_t p = 0; p < 4; ++p)
            {
                const Floats y = __builtin_convertvector(sums[p], Floats);
                L::raiseToMagnitude(peaks, y);
                if (out != nullptr)
                    for (size_t w = 0; w < width; ++w)
                        out[4 * (start + t + w) + p] = y[w];
            }
        }
        for (; t < count; ++t)
        {
            double sums[4] = {};
            for (size_t k = 0; k < 12; ++k)
            {
                const size_t m = t + 11 - k;
                sums[0] += row(0, k)[m];
                sums[1] += row(1, k)[m];
                sums[2] += row(1, 11 - k)[m];
                sums[3] += row(0, 11 - k)[m];
            }
            for (size_t p = 0; p < 4; ++p)
            {
                const auto y = (float) sums[p];
                peak = std::max(peak, std::abs(y));
                if (out != nullptr)
                    out[4 * (start + t) + p] = y;
            }
        }
    }
    return std::max(peak, L::largest(peaks));
}

template <typename L>
inline float twoTimes(const float* input, size_t numSamples, const float* half, float* out)
{
    using Floats = typename L::Floats;
    using Doubles = typename L::Doubles;
    constexpr auto width = (size_t) L::width;
    Floats peaks {};
    float peak = 0.0f;
    size_t i = 0;
    for (; i + width <= numSamples; i += width)
    {
        const float* newest = input + i;
        Doubles sum {};
        for (std::ptrdiff_t j = 0; j < 26; ++j)
        {
            Floats older, newer;
            Doubles term;
            L::load(older, newest + j - 51);
            L::load(newer, newest - j);
            L::widen(term, (older + newer) * (Floats {} + half[j]));
            sum += term;
        }
        Floats delayed;
        L::load(delayed, newest - 25);
        const Floats interpolated = __builtin_convertvector(sum, Floats);
        L::raiseToMagnitude(peaks, delayed);
        L::raiseToMagnitude(peaks, interpolated);
        if (out != nullptr)
            for (size_t w = 0; w < width; ++w)
            {
                out[2 * (i + w)] = delayed[w];
                out[2 * (i + w) + 1] = interpolated[w];
            }
    }
    for (; i < numSamples; ++i)
    {
        const float* newest = input + i;
        double sum = 0.0;
        for (std::ptrdiff_t j = 0; j < 26; ++j)
            sum += (newest[j - 51] + newest[-j]) * half[j];
        const auto interpolated = (float) sum;
        peak = std::max({ peak, std::abs(newest[-25]), std::abs(interpolated) });
        if (out != nullptr)
        {
            out[2 * i] = newest[-25];
            out[2 * i + 1] = interpolated;
        }
    }
    return std::max(peak, L::largest(peaks));
}

inline float fourTimesPortable(const float* input, size_t numSamples, const float* phase0, const float* phase1,
                               double* products, float* out)
{
    return fourTimes<PortableLanes>(input, numSamples, phase0, phase1, products, out);
}

inline float twoTimesPortable(const float* input, size_t numSamples, const float* half, float* out)
{
    return twoTimes<PortableLanes>(input, numSamples, half, out);
}

#if defined(__GNUC__) && defined(__x86_64__)
// flatten: the kernel and its helpers are compiled into these functions, for their instruction set.
__attribute__((flatten, target("avx"))) inline float fourTimesAvx(const float* input, size_t numSamples,
                                                                  const float* phase0, const float* phase1,
                                                                  double* products, float* out)
{
    return fourTimes<AvxLanes>(input, numSamples, phase0, phase1, products, out);
}

__attribute__((flatten, target("avx"))) inline float twoTimesAvx(const float* input, size_t numSamples,
                                                                 const float* half, float* out)
{
    return twoTimes<AvxLanes>(input, numSamples, half, out);
}

__attribute__((flatten, target("avx512f"))) inline float fourTimesAvx512(const float* input, size_t numSamples,
                                                                         const float* phase0, const float* phase1,
                                                                         double* products, float* out)
{
    return fourTimes<Avx512Lanes>(input, numSamples, phase0, phase1, products, out);
}

__attribute__((flatten, target("avx512f"))) inline float twoTimesAvx512(const float* input, size_t numSamples,
                                                                        const float* half, float* out)
{
    return twoTimes<Avx512Lanes>(input, numSamples, half, out);
}

inline bool processorHasAvx()
{
    static const bool hasAvx = __builtin_cpu_supports("avx");
    return hasAvx;
}

inline bool processorHasAvx512()
{
    static const bool hasAvx512 = __builtin_cpu_supports("avx512f");
    return hasAvx512;
}
#endif

inline float fourTimesWidest(const float* input, size_t numSamples, const float* phase0, const float* phase1,
                             double* products, float* out)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (processorHasAvx512())
        return fourTimesAvx512(input, numSamples, phase0, phase1, products, out);
    if (processorHasAvx())
        return fourTimesAvx(input, numSamples, phase0, phase1, products, out);
#endif
    return fourTimesPortable(input, numSamples, phase0, phase1, products, out);
}

inline float twoTimesWidest(const float* input, size_t numSamples, const float* half, float* out)
{
#if defined(__GNUC__) && defined(__x86_64__)
    if (processorHasAvx512())
        return twoTimesAvx512(input, numSamples, half, out);
    if (processorHasAvx())
        return twoTimesAvx(input, numSamples, half, out);
#endif
    return twoTimesPortable(input, numSamples, half, out);
}
} // namespace TruePeakKernels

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

    // The output buffer is allocated by the first process() call: a meter that only needs the
    // peak (processPeak) never holds a block's oversampled signal.
    void prepare(int maxBlockSize, int oversamplingType)
    {
        release();
        factor = oversamplingType == fourTimes ? 4u : oversamplingType == twoTimes ? 2u : 1u;
        numTaps = oversamplingType == fourTimes ? 12u : oversamplingType == twoTimes ? 52u : 0u;
        outputCapacity = (size_t) std::max(maxBlockSize, 0) * factor;
        delayLine.assign(numTaps, 0.0f);
        joined.assign(numTaps > 0 ? numTaps - 1 + headLength : 0, 0.0f);
        coefficients.assign(factor, std::vector<float>(numTaps, 0.0f));
        if (oversamplingType == fourTimes)
        {
            products.assign(TruePeakKernels::fourTimesProducts, 0.0);
            for (size_t k = 0; k < 12; ++k)
            {
                coefficients[0][k] = fourTimesPhase0[k];
                coefficients[1][k] = fourTimesPhase1[k];
                coefficients[2][k] = fourTimesPhase1[11 - k];
                coefficients[3][k] = fourTimesPhase0[11 - k];
            }
        }
        else if (oversamplingType == twoTimes)
            std::copy(std::begin(twoTimesHalfPhase), std::end(twoTimesHalfPhase), coefficients[0].begin());
        numOutput = 0;
    }

    // Oversamples one block into getOutput(), by input sample and then phase. The delay line
    // carries over from the previous block.
    void process(const float* samples, int numSamples)
    {
        const size_t n = (size_t) std::max(numSamples, 0);
        if (output.size() < std::max(n * factor, outputCapacity))
            output.resize(std::max(n * factor, outputCapacity));
        numOutput = (std::uint32_t)(n * factor);
        run(samples, n, output.data());
    }

    // The same, keeping only the largest magnitude of the oversampled block (0 for no samples).
    float processPeak(const float* samples, int numSamples)
    {
        numOutput = 0;
        return run(samples, (size_t) std::max(numSamples, 0), nullptr);
    }

    void release()
    {
        delayLine = {};
        joined = {};
        products = {};
        output = {};
        coefficients = {};
        outputCapacity = 0;
        numOutput = 0;
    }

    const float* getOutput() const { return output.data(); }
    std::uint32_t getNumOutput() const { return numOutput; }
    std::uint32_t getFactor() const { return factor; }

private:
    // The block is read in place; only its first samples are copied, behind the previous block's
    // last ones, so that every filter finds the samples before it.
    static constexpr size_t headLength = 64; // at least the 51 past samples of the 2x filter

    float run(const float* samples, size_t n, float* out)
    {
        if (n == 0)
            return 0.0f;
        if (factor == 1)
        {
            if (out != nullptr)
                std::copy(samples, samples + n, out);
            const auto range = juce::FloatVectorOperations::findMinAndMax(samples, (int) n);
            return std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
        }

        const size_t past = numTaps - 1;
        const size_t head = std::min(n, headLength);
        for (size_t k = 1; k <= past; ++k)
            joined[past - k] = delayLine[k - 1];
        std::copy(samples, samples + head, joined.begin() + (std::ptrdiff_t) past);

        float peak = oversample(joined.data() + past, head, out);
        if (n > head)
            peak = std::max(peak, oversample(samples + head, n - head, out != nullptr ? out + head * factor : nullptr));

        // The delay line, newest first: the last numTaps samples of the block and those before it.
        const float* newestFirst = n >= numTaps ? samples + n - 1 : joined.data() + past + n - 1;
        for (size_t k = 0; k < numTaps; ++k)
            delayLine[k] = newestFirst[-(std::ptrdiff_t) k];
        return peak;
    }

    float oversample(const float* input, size_t n, float* out)
    {
        if (factor == 4)
            return TruePeakKernels::fourTimesWidest(input, n, coefficients[0].data(), coefficients[1].data(),
                                                    products.data(), out);
        return TruePeakKernels::twoTimesWidest(input, n, coefficients[0].data(), out);
    }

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

    std::vector<float> delayLine; // the last numTaps input samples, newest at index 0
    std::vector<float> joined;    // the samples before a block, then its first headLength samples
    std::vector<double> products; // the four-times kernel's products of one chunk
    std::vector<float> output;
    size_t outputCapacity = 0;
    std::uint32_t numOutput = 0;
    std::uint32_t factor = 1;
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

    // Oversamples one block of a channel and raises its maximum to the block's largest magnitude,
    // which it returns.
    SampleType process(size_t channel, const SampleType* samples, int numSamples)
    {
        const SampleType v = oversamplers[channel]->processPeak(samples, numSamples);
        if (v > *channelMaxima[channel])
            *channelMaxima[channel] = v;
        return v;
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
