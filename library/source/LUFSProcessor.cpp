#include "AMX2Lib.h"
#include "KWeightingFilters.h"
#include "LibraryLog.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

namespace DSP
{

namespace
{
constexpr float absoluteGate = -70.0f;
constexpr float integratedRelativeGate = 10.0f;
constexpr float lraRelativeGate = 20.0f;
constexpr double silentSampleLevel = -100.0;
constexpr double noPeakHold = -88888.0;
constexpr int blocksForStableIntegration = 30;
// Room for the gating-block lists of a quarter of an hour (ten blocks a second), so that a
// typical file never allocates while it is measured.
constexpr size_t reservedBlocks = 9000;
// Far wider than the rounding the multiplicative peak-hold magnitude gathers between raises.
constexpr double belowHoldMargin = 1.0 - 1e-6;
// Far wider than single-precision loudness and the float peak-hold level can stray (0.004 dB).
constexpr double belowPsrMargin = 1.0 - 1e-3;

// Index of the p-th percentile of n sorted values: single-precision arithmetic, halves to even.
size_t percentileIndex(size_t n, float percent)
{
    const float position = (float) (n - 1) * percent / 100.0f;
    return (size_t) std::nearbyint(position);
}

// Mean of a list of powers summed in single precision, as LUFS.
float meanLoudness(const std::vector<float>& powers)
{
    if (powers.empty())
        return LUFSProcessor::defaultMinLU;
    float sum = 0.0f;
    for (float p : powers)
        sum += p;
    return LUFSProcessor::gainToLUFS(sum / (float) powers.size(), LUFSProcessor::defaultMinLU);
}

// Low and high ends of the range: the 10 % and 95 % positions of the sorted powers, as LUFS.
std::pair<float, float> rangeOf(std::vector<float>& powers)
{
    std::sort(powers.begin(), powers.end());
    return { LUFSProcessor::gainToLUFS(powers[percentileIndex(powers.size(), 10.0f)], LUFSProcessor::defaultMinLU),
             LUFSProcessor::gainToLUFS(powers[percentileIndex(powers.size(), 95.0f)], LUFSProcessor::defaultMinLU) };
}

bool aboveGate(float power, float gate)
{
    return LUFSProcessor::gainToLUFS(power, LUFSProcessor::defaultMinLU) > gate;
}

// The relative gate over the blocks above the absolute gate, never below the absolute gate: it
// lies below the absolute one for programmes quieter than -60 LUFS.
float gateOf(float meanAboveAbsoluteGate, float relativeGate)
{
    return std::max(meanAboveAbsoluteGate - relativeGate, absoluteGate);
}

// Integrated loudness of the blocks above a gate: their powers averaged in double precision.
template <typename Blocks>
float integratedLoudnessAbove(const Blocks& blocks, float gate, bool gating)
{
    double sum = 0.0;
    size_t count = 0;
    for (auto block : blocks)
        if (!gating || aboveGate((float) block, gate))
        {
            sum += (float) block;
            ++count;
        }
    return count > 0 ? LUFSProcessor::gainToLUFS((float) (sum / (double) count), LUFSProcessor::defaultMinLU)
                     : LUFSProcessor::defaultMinLU;
}

// What meanLoudness gives for the blocks a window keeps above the absolute gate, from a whole list.
float meanLoudnessAboveAbsoluteGate(const std::vector<double>& powers)
{
    float sum = 0.0f;
    size_t count = 0;
    for (double p : powers)
        if (aboveGate((float) p, absoluteGate))
        {
            sum += (float) p;
            ++count;
        }
    return count > 0 ? LUFSProcessor::gainToLUFS(sum / (float) count, LUFSProcessor::defaultMinLU)
                     : LUFSProcessor::defaultMinLU;
}

// The published outputs of the window a type names; null for the integrated and range types.
template <typename Outputs>
Outputs* windowOutputs(LoudnessType type, Outputs& momentary, Outputs& shortTerm)
{
    return type == LoudnessType::momentary ? &momentary : type == LoudnessType::shortTerm ? &shortTerm : nullptr;
}
} // namespace

// One sliding window's state: running sums per channel over the last `length` weighted squared
// samples (each divided by the length), maxima, a gating block every hop and, for the short-term
// window, the peak hold and the lowest PSR. LoudnessMeter moves it on; only the evaluating thread
// touches it, except for the reset request and the published outputs.
class LoudnessWindow
{
public:
    LoudnessWindow(int windowLength, int hopLength, LoudnessOutputs& publishedOutputs)
        : length(windowLength), inverseLength(1.0f / (float) windowLength), hop(hopLength), outputs(publishedOutputs)
    {
        newBlocks.reserve(reservedBlocks);
        gatedBlocks.reserve(reservedBlocks);
    }

    // From any thread; the evaluating thread carries it out at its next run.
    void requestReset()
    {
        resetPending.store(true);
        outputs.resetCurrent();
    }

    // At the start of a run: maxima and the lowest PSR that a reader exchanged since they were
    // published continue from the value the reader left, and a requested reset is carried out.
    void beginRun()
    {
        const auto& v = outputs.values;
        for (size_t i = 0; i < publishedMaxima.size(); ++i)
            if (const float value = v[maximumIndex(i)].load(); value != publishedMaxima[i])
            {
                publishedMaxima[i] = value;
                maximum(i) = value;
            }
        if (const float value = v[LoudnessOutputs::minPsr].load(); value != publishedLowestPsr)
        {
            publishedLowestPsr = value;
            setLowestPsr(value);
        }

        if (resetPending.exchange(false))
        {
            restartSums();
            maxima = {};
            combinedMaximum = 0.0;
            setLowestPsr(LoudnessOutputs::noPsr);
            peakHoldLevel = noPeakHold;
            peakHoldMagnitude = 0.0;
            newBlocks.clear();
            gatedBlocks.clear();
            outputs.resetCurrent();
        }
    }

    // After a gap in the input the sums fill again from the samples after it; the maxima, the
    // lowest PSR, the peak hold and the gating blocks stay.
    void restartSums()
    {
        fill = 1;
        full = false;
        sums = {};
        hopCountdown = 0;
    }

    // Once the window has been full: the current powers, and the maxima and lowest PSR as far as
    // they moved. A reader that exchanged one of them meanwhile keeps its value, and the window
    // continues from it.
    void publish()
    {
        if (!full)
            return;
        auto& v = outputs.values;
        v[LoudnessOutputs::channel0].store((float) sums[0]);
        v[LoudnessOutputs::channel1].store((float) sums[1]);
        v[LoudnessOutputs::combined].store((float) (sums[0] + sums[1]));

        for (size_t i = 0; i < publishedMaxima.size(); ++i)
        {
            const float candidate = std::max(publishedMaxima[i], (float) maximum(i));
            if (candidate == publishedMaxima[i])
                continue;
            float expected = publishedMaxima[i];
            if (v[maximumIndex(i)].compare_exchange_strong(expected, candidate))
                publishedMaxima[i] = candidate;
            else
                maximum(i) = publishedMaxima[i] = expected;
        }

        const float candidate = std::min(publishedLowestPsr, lowestPsr);
        float expected = publishedLowestPsr;
        if (candidate == publishedLowestPsr)
            return;
        if (v[LoudnessOutputs::minPsr].compare_exchange_strong(expected, candidate))
            publishedLowestPsr = candidate;
        else
        {
            publishedLowestPsr = expected;
            setLowestPsr(expected);
        }
    }

    void setLowestPsr(float psr)
    {
        lowestPsr = psr;
        powerForLowestPsr = psr == LoudnessOutputs::noPsr ? 0.0 : std::pow(10.0, (0.691 - (double) psr) / 10.0);
    }

    const int length;
    const float inverseLength;
    const int hop;

    int fill = 1; // samples seen since the sums started, up to length
    bool full = false;
    std::array<double, 2> sums {};
    std::array<double, 2> maxima {};
    double combinedMaximum = 0.0;
    int hopCountdown = 0;
    float lowestPsr = LoudnessOutputs::noPsr;
    double powerForLowestPsr = 0.0; // 10^((0.691 - lowestPsr) / 10): times the held peak squared, the
                                    // power whose loudness would equal the lowest PSR
    double peakHoldLevel = noPeakHold;
    double peakHoldMagnitude = 0.0; // 10^(peakHoldLevel / 20), kept by multiplication between raises

    std::vector<float> newBlocks;   // gating blocks since the last integration step
    std::vector<float> gatedBlocks; // those above the absolute gate, since the reset

private:
    static size_t maximumIndex(size_t i) { return LoudnessOutputs::maxChannel0 + i; }
    double& maximum(size_t i) { return i < 2 ? maxima[i] : combinedMaximum; }

    LoudnessOutputs& outputs;
    std::atomic<bool> resetPending { true };
    // The maxima and the lowest PSR as this thread last published them: a reader's exchange shows
    // as a difference.
    std::array<float, 3> publishedMaxima {};
    float publishedLowestPsr = LoudnessOutputs::noPsr;
};

// K-weighting and both windows, fed through one FIFO. The writer (the audio thread, or the offline
// caller) only copies samples in; the evaluating thread (the timer, or the offline caller) weights
// them and moves both windows on, sample by sample, in one pass. Each window reads the samples that
// leave it from one shared history of weighted squared samples.
class LoudnessMeter
{
public:
    LoudnessMeter(int channels, double sampleRate, int momentaryLength, int shortTermLength, int hop, int fifoSize,
                  LoudnessOutputs& momentaryOutputs, LoudnessOutputs& shortTermOutputs)
        : numChannels(std::clamp(channels, 1, 2)), momentary(momentaryLength, hop, momentaryOutputs),
          shortTerm(shortTermLength, hop, shortTermOutputs), fifoRing(numChannels, std::max(fifoSize, 1) + 1),
          fifo(fifoRing.getNumSamples()), history(2 * (size_t) (std::max(momentaryLength, shortTermLength) + 1), 0.0f),
          peakHoldDecay(0.5 / sampleRate), peakHoldDecayFactor(std::pow(10.0, -peakHoldDecay / 20.0))
    {
        kWeighting.prepare(KWeightingFilters::designFor(sampleRate), numChannels);
        fifoRing.clear();
    }

    // The writer's side. When the evaluating thread has fallen so far behind that a block does not
    // fit, the block is dropped and so is everything until the evaluating thread has seen the gap:
    // the reader's place in the FIFO belongs to the reader alone.
    void push(const juce::AudioBuffer<float>& block)
    {
        const int numSamples = block.getNumSamples();
        if (numSamples <= 0 || overrun.load())
            return;
        if (fifo.getFreeSpace() < numSamples)
        {
            overrun.store(true);
            return;
        }
        int start1, size1, start2, size2;
        fifo.prepareToWrite(numSamples, start1, size1, start2, size2);
        for (int c = 0; c < numChannels; ++c)
        {
            // A block with fewer channels leaves the others silent.
            if (c < block.getNumChannels())
            {
                fifoRing.copyFrom(c, start1, block, c, 0, size1);
                fifoRing.copyFrom(c, start2, block, c, size1, size2);
            }
            else
            {
                fifoRing.clear(c, start1, size1);
                fifoRing.clear(c, start2, size2);
            }
        }
        fifo.finishedWrite(size1 + size2);
    }

    // Offline only, where writer and evaluating thread are one: room for numSamples more, keeping
    // what waits in the FIFO.
    void ensureFifoHolds(int numSamples)
    {
        if (fifo.getFreeSpace() >= numSamples)
            return;
        const int ready = fifo.getNumReady();
        juce::AudioBuffer<float> grown(numChannels, ready + numSamples + 1);
        int start1, size1, start2, size2;
        fifo.prepareToRead(ready, start1, size1, start2, size2);
        for (int c = 0; c < numChannels; ++c)
        {
            grown.copyFrom(c, 0, fifoRing, c, start1, size1);
            grown.copyFrom(c, size1, fifoRing, c, start2, size2);
        }
        fifoRing = std::move(grown);
        fifo.setTotalSize(fifoRing.getNumSamples());
        fifo.finishedWrite(ready);
    }

    // The evaluating thread's side: everything pushed so far, then `direct`, a block that does not
    // go through the FIFO (offline, where the caller evaluates its own blocks).
    void run(bool useGating, bool paused, const juce::AudioBuffer<float>* direct)
    {
        momentary.beginRun();
        shortTerm.beginRun();

        const bool gap = overrun.load();
        evaluateFifo(useGating, paused);
        if (direct != nullptr && direct->getNumChannels() >= numChannels)
            evaluate(direct->getArrayOfReadPointers(), direct->getNumSamples(), useGating, paused);
        kWeighting.snapStatesToZero();
        if (gap)
        {
            momentary.restartSums();
            shortTerm.restartSums();
            overrun.store(false);
        }

        momentary.publish();
        shortTerm.publish();
    }

    const int numChannels;
    LoudnessWindow momentary;
    LoudnessWindow shortTerm;

private:
    void evaluateFifo(bool useGating, bool paused)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead(fifo.getNumReady(), start1, size1, start2, size2);
        for (auto [start, size] : { std::pair { start1, size1 }, std::pair { start2, size2 } })
        {
            const float* piece[2] = { fifoRing.getReadPointer(0, start),
                                      fifoRing.getReadPointer(numChannels - 1, start) };
            evaluate(piece, size, useGating, paused);
        }
        fifo.finishedRead(size1 + size2);
    }

    void evaluate(const float* const* input, int numSamples, bool useGating, bool paused)
    {
        if (numSamples <= 0)
            return;
        if (numChannels == 2)
            evaluate<2>(input, numSamples, useGating, paused);
        else
            evaluate<1>(input, numSamples, useGating, paused);
    }

    // Both channels side by side: each lane's arithmetic is exactly the scalar one, several values
    // per instruction. A mono meter carries a silent second channel, which changes no sum.
    using float2 = float __attribute__((vector_size(8)));
    using float4 = float __attribute__((vector_size(16)));
    using double2 = double __attribute__((vector_size(16)));
    using int4 = int __attribute__((vector_size(16)));

    // A window's state in locals for the loop: as members it would go through memory on every
    // sample, since the gating lists the loop appends to might alias it.
    struct Running
    {
        explicit Running(const LoudnessWindow& w)
            : sums { w.sums[0], w.sums[1] }, maxima { w.maxima[0], w.maxima[1] },
              combinedMaximum(w.combinedMaximum), inverseLength { w.inverseLength, w.inverseLength }, length(w.length),
              hop(w.hop), fill(w.fill), countdown(w.hopCountdown), full(w.full)
        {
        }
        void storeTo(LoudnessWindow& w) const
        {
            w.sums = { sums[0], sums[1] };
            w.maxima = { maxima[0], maxima[1] };
            w.combinedMaximum = combinedMaximum;
            w.fill = fill;
            w.full = full;
            w.hopCountdown = countdown;
        }

        // One sample into the window: the weighted squared samples that enter and leave it.
        // False while the window fills; once full, its combined power. `Full` says that it is.
        template <bool Full>
        bool advance(float2 entering, float2 leaving, double& combinedPower)
        {
            if (!Full && !full && fill < length)
            {
                sums += __builtin_convertvector(entering * inverseLength, double2);
                ++fill;
                return false;
            }
            if (Full || full)
                sums -= __builtin_convertvector(leaving * inverseLength, double2);
            sums += __builtin_convertvector(entering * inverseLength, double2);
            maxima = maxima < sums ? sums : maxima;
            full = true;
            combinedPower = sums[0] + sums[1];
            return true;
        }

        // A gating block every hop, unless paused; the combined maximum at every sample.
        void gate(LoudnessWindow& w, double combinedPower, bool useGating, bool paused)
        {
            if (!paused && --countdown <= 0)
            {
                w.newBlocks.push_back((float) combinedPower);
                if (useGating
                    && LUFSProcessor::gainToLUFS((float) combinedPower, LUFSProcessor::defaultMinLU) > absoluteGate)
                    w.gatedBlocks.push_back((float) combinedPower);
                countdown = hop;
            }
            combinedMaximum = std::max(combinedMaximum, combinedPower);
        }

        double2 sums, maxima;
        double combinedMaximum;
        const float2 inverseLength;
        const int length, hop;
        int fill, countdown;
        bool full;
    };

    template <int Channels>
    void evaluate(const float* const* input, int numSamples, bool useGating, bool paused)
    {
        Running m(momentary), s(shortTerm);
        double holdLevel = shortTerm.peakHoldLevel;
        double holdMagnitude = shortTerm.peakHoldMagnitude;
        float lowest = shortTerm.lowestPsr;
        double powerForLowest = shortTerm.powerForLowestPsr;

        const auto historySize = (int) (history.size() / 2);
        float* past = history.data(); // pairs of channels
        // Ring positions wrap by comparison: a division per sample would cost more than the sums.
        const auto wrapped = [historySize](int position) { return position < 0 ? position + historySize : position; };
        int now = historyPosition;
        int leavingMomentary = wrapped(now - momentary.length);
        int leavingShortTerm = wrapped(now - shortTerm.length);

        // Moves both windows on by one sample: x its unweighted samples, weighted its K-weighted.
        // `Full` says that both windows are full, as they are for all but their first samples.
        const auto measure = [&](auto full, float2 x, float2 weighted) __attribute__((always_inline))
        {
            constexpr bool Full = decltype(full)::value;

            // The peak hold follows the unweighted samples. Most stay clearly below the held
            // peak; the level of those that might not is taken exactly, so every decision is the
            // level's own.
            holdLevel -= peakHoldDecay;
            holdMagnitude *= peakHoldDecayFactor;
            const float a[2] = { std::abs(x[0]), std::abs(x[1]) };
            const double below = holdMagnitude * belowHoldMargin;
            if (holdLevel < silentSampleLevel || a[0] >= below || (Channels == 2 && a[1] >= below))
                for (int c = 0; c < Channels; ++c)
                {
                    if (holdLevel >= silentSampleLevel && a[c] < holdMagnitude * belowHoldMargin)
                        continue;
                    const double level = a[c] == 0.0f ? silentSampleLevel
                                                      : std::max(silentSampleLevel, 20.0 * std::log10((double) a[c]));
                    if (level > holdLevel)
                    {
                        holdLevel = level;
                        holdMagnitude = std::pow(10.0, level / 20.0);
                    }
                }

            const float2 squared = weighted * weighted;
            float2 leavesMomentary, leavesShortTerm;
            std::memcpy(&leavesMomentary, past + 2 * leavingMomentary, sizeof(float2));
            std::memcpy(&leavesShortTerm, past + 2 * leavingShortTerm, sizeof(float2));
            std::memcpy(past + 2 * now, &squared, sizeof(float2));
            now = now + 1 == historySize ? 0 : now + 1;
            leavingMomentary = leavingMomentary + 1 == historySize ? 0 : leavingMomentary + 1;
            leavingShortTerm = leavingShortTerm + 1 == historySize ? 0 : leavingShortTerm + 1;

            double power;
            if (m.template advance<Full>(squared, leavesMomentary, power))
                m.gate(momentary, power, useGating, paused);

            if (s.template advance<Full>(squared, leavesShortTerm, power))
            {
                // A new lowest PSR needs a power near or above the one at which peak hold minus
                // loudness equals the lowest so far; only those powers get their loudness taken.
                if (power > 0.0 && power >= holdMagnitude * holdMagnitude * powerForLowest * belowPsrMargin)
                {
                    const float psr =
                        (float) holdLevel - LUFSProcessor::gainToLUFS((float) power, LUFSProcessor::defaultMinLU);
                    if (psr < lowest)
                    {
                        lowest = psr;
                        powerForLowest = std::pow(10.0, (0.691 - (double) lowest) / 10.0);
                    }
                }
                s.gate(shortTerm, power, useGating, false);
            }
        };

        // K-weighting, pipelined: lanes 0 and 1 run the shelf of channels 0 and 1 on sample i,
        // lanes 2 and 3 the high-pass on the shelf's output for sample i - 1.
        const auto& shelf = kWeighting.shelf;
        const auto& highPass = kWeighting.highPass;
        const float4 b0 = { shelf.b0, shelf.b0, highPass.b0, highPass.b0 };
        const float4 b1 = { shelf.b1, shelf.b1, highPass.b1, highPass.b1 };
        const float4 b2 = { shelf.b2, shelf.b2, highPass.b2, highPass.b2 };
        const float4 a1 = { shelf.a1, shelf.a1, highPass.a1, highPass.a1 };
        const float4 a2 = { shelf.a2, shelf.a2, highPass.a2, highPass.a2 };
        auto& states = kWeighting.states;
        float4 lv1 = { states[0][0], states[1][0], states[0][2], states[1][2] };
        float4 lv2 = { states[0][1], states[1][1], states[0][3], states[1][3] };
        const auto filter = [&](float4 in) __attribute__((always_inline))
        {
            const float4 out = in * b0 + lv1;
            lv1 = in * b1 - out * a1 + lv2;
            lv2 = in * b2 - out * a2;
            return out;
        };
        const float* const left = input[0];
        const float* const right = input[Channels - 1];
        const auto samplesAt = [left, right](int i) { return float2 { left[i], Channels == 2 ? right[i] : 0.0f }; };

        // The first sample passes the shelf only, the last one the high-pass only: the other
        // stage's lanes keep their state.
        const float4 stateBefore1 = lv1, stateBefore2 = lv2;
        float2 x = samplesAt(0);
        float4 out = filter(float4 { x[0], x[1], 0.0f, 0.0f });
        lv1 = __builtin_shuffle(lv1, stateBefore1, int4 { 0, 1, 6, 7 });
        lv2 = __builtin_shuffle(lv2, stateBefore2, int4 { 0, 1, 6, 7 });

        const auto step = [&](auto full, int i) __attribute__((always_inline))
        {
            const float2 next = samplesAt(i);
            out = filter(float4 { next[0], next[1], out[0], out[1] });
            measure(full, x, float2 { out[2], out[3] });
            x = next;
        };
        for (int i = 1; i < numSamples;)
        {
            if (m.full && s.full)
                for (; i < numSamples; ++i)
                    step(std::true_type {}, i);
            else
                for (; i < numSamples && !(m.full && s.full); ++i)
                    step(std::false_type {}, i);
        }

        const float4 shelfState1 = lv1, shelfState2 = lv2;
        out = filter(float4 { 0.0f, 0.0f, out[0], out[1] });
        lv1 = __builtin_shuffle(shelfState1, lv1, int4 { 0, 1, 6, 7 });
        lv2 = __builtin_shuffle(shelfState2, lv2, int4 { 0, 1, 6, 7 });
        measure(std::false_type {}, x, float2 { out[2], out[3] });

        states[0] = { lv1[0], lv2[0], lv1[2], lv2[2] };
        states[1] = { lv1[1], lv2[1], lv1[3], lv2[3] };
        m.storeTo(momentary);
        s.storeTo(shortTerm);
        shortTerm.peakHoldLevel = holdLevel;
        shortTerm.peakHoldMagnitude = holdMagnitude;
        shortTerm.lowestPsr = lowest;
        shortTerm.powerForLowestPsr = powerForLowest;
        historyPosition = now;
    }

    KWeightingFilters kWeighting;
    juce::AudioBuffer<float> fifoRing;
    juce::AbstractFifo fifo;
    std::atomic<bool> overrun { false };
    std::vector<float> history; // weighted squared samples, channel pairs, the last at historyPosition - 1
    int historyPosition = 0;
    const double peakHoldDecay;       // dB per sample
    const double peakHoldDecayFactor; // the decay as a factor on the magnitude
};

LUFSProcessor::LUFSProcessor(VornLogger* l) : logger(l)
{
    logM("ctor");
    logM("ctor end");
}

LUFSProcessor::~LUFSProcessor()
{
    logM("dtor");
    stopTimer();
    meter.reset();
    logM("dtor end");
}

void LUFSProcessor::prepareForOffline(double sampleRate, int blockSize, int numChannels)
{
    stopTimer();
    offlineMode = true;
    integrationPeriodTicks = 1;
    tickCounter = 0;
    lraSnapshotLength = 0;
    integratedBlocks.reserve(reservedBlocks);
    lraBlocks.reserve(reservedBlocks);

    // Offline blocks skip the FIFO; it holds only what processRealtimeAudio is handed meanwhile.
    const int hop = (int) std::lround(sampleRate * 0.1f);
    const int momentaryLength = (int) std::lround(sampleRate * 0.4f);
    const int shortTermLength = (int) std::lround(sampleRate * (3000.0f * 0.001f));
    meter = std::make_unique<LoudnessMeter>(numChannels, sampleRate, momentaryLength, shortTermLength, hop, blockSize,
                                            momentaryOutputs, shortTermOutputs);

    momentaryOutputs.resetAll();
    shortTermOutputs.resetAll();
    for (auto type : { LoudnessType::momentary, LoudnessType::shortTerm, LoudnessType::integrated, LoudnessType::lra })
        reset(type);
}

void LUFSProcessor::prepareForRealtime(double sampleRate, int blockSize, int numChannels, int timerIntervalMs,
                                       int integrationIntervalMs, int lraSnapshotMs)
{
    stopTimer();
    integrationPeriodTicks = timerIntervalMs > 0 ? integrationIntervalMs / timerIntervalMs : integrationIntervalMs;
    offlineMode = false;
    tickCounter = 0;
    lraSnapshotLength = (int) std::lround(lraSnapshotMs / 100.0);
    integratedBlocks.reserve(reservedBlocks);
    lraBlocks.reserve(reservedBlocks);

    // The FIFO gives the timer four periods' grace beyond one block.
    const auto lengthOf = [&](float milliseconds) { return (int) std::lround(milliseconds * 0.001f * sampleRate); };
    const int fifoSize = (int) std::lround(4.0 * timerIntervalMs * 0.001 * sampleRate) + std::max(blockSize, 0);
    meter = std::make_unique<LoudnessMeter>(numChannels, sampleRate, lengthOf(400.0f), lengthOf(3000.0f),
                                            lengthOf(100.0f), fifoSize, momentaryOutputs, shortTermOutputs);

    momentaryOutputs.resetAll();
    shortTermOutputs.resetAll();
    for (auto type : { LoudnessType::momentary, LoudnessType::shortTerm, LoudnessType::integrated, LoudnessType::lra })
        reset(type);

    startTimer(std::max(1, timerIntervalMs));
}

void LUFSProcessor::processOfflineAudio(const juce::AudioBuffer<float>& block)
{
    if (meter == nullptr)
        return;
    // Blocks with fewer channels than prepared take the FIFO, which fills the missing ones with
    // silence.
    const bool direct = block.getNumChannels() >= meter->numChannels;
    if (!direct)
        processRealtimeAudio(block);
    evaluate(direct ? &block : nullptr, false);
}

void LUFSProcessor::processOfflineIntegration()
{
    evaluate(nullptr, true);
}

void LUFSProcessor::processRealtimeAudio(const juce::AudioBuffer<float>& block)
{
    if (meter == nullptr)
        return;
    if (offlineMode)
        checkBuffers(meter->numChannels, block.getNumSamples());
    meter->push(block);
}

void LUFSProcessor::reset(LoudnessType type)
{
    switch (type)
    {
        case LoudnessType::momentary:
            if (meter != nullptr)
                meter->momentary.requestReset();
            momentaryOutputs.resetCurrent();
            break;
        case LoudnessType::shortTerm:
            if (meter != nullptr)
                meter->shortTerm.requestReset();
            shortTermOutputs.resetCurrent();
            break;
        case LoudnessType::integrated:
            integratedResetPending = true;
            resetLUiAtomics();
            break;
        case LoudnessType::lra:
            lraResetPending = true;
            resetLRAAtomics();
            break;
    }
}

float LUFSProcessor::getChannelLUFSValue(LoudnessType type, size_t channel) const
{
    const auto* outputs = windowOutputs(type, momentaryOutputs, shortTermOutputs);
    if (outputs == nullptr || channel > 1)
        return defaultMinLU;
    return gainToLUFS(outputs->values[LoudnessOutputs::channel0 + channel].load(), defaultMinLU) + 3.0f;
}

float LUFSProcessor::getChannelMaxLUFSValue(LoudnessType type, size_t channel, bool resetAfterRead)
{
    auto* outputs = windowOutputs(type, momentaryOutputs, shortTermOutputs);
    if (outputs == nullptr || channel > 1)
        return defaultMinLU;
    auto& value = outputs->values[LoudnessOutputs::maxChannel0 + channel];
    return gainToLUFS(resetAfterRead ? value.exchange(0.0f) : value.load(), defaultMinLU) + 3.0f;
}

float LUFSProcessor::getCombinedLUFSValue(LoudnessType type) const
{
    switch (type)
    {
        case LoudnessType::momentary:
            return gainToLUFS(momentaryOutputs.values[LoudnessOutputs::combined].load(), defaultMinLU);
        case LoudnessType::shortTerm:
            return gainToLUFS(shortTermOutputs.values[LoudnessOutputs::combined].load(), defaultMinLU);
        case LoudnessType::integrated:
            return integratedLUFS.load();
        case LoudnessType::lra:
            break;
    }
    return defaultMinLU;
}

float LUFSProcessor::getCombinedMaxLUFSValue(LoudnessType type, bool resetAfterRead)
{
    auto* outputs = windowOutputs(type, momentaryOutputs, shortTermOutputs);
    if (outputs == nullptr)
        return defaultMinLU;
    auto& value = outputs->values[LoudnessOutputs::maxCombined];
    return gainToLUFS(resetAfterRead ? value.exchange(0.0f) : value.load(), defaultMinLU);
}

float LUFSProcessor::getCombinedMinPeakToLoudnessRatioValue(LoudnessType type, bool resetAfterRead)
{
    auto* outputs = windowOutputs(type, momentaryOutputs, shortTermOutputs);
    if (outputs == nullptr)
        return 0.0f;
    auto& value = outputs->values[LoudnessOutputs::minPsr];
    return resetAfterRead ? value.exchange(LoudnessOutputs::noPsr) : value.load();
}

juce::Range<float> LUFSProcessor::getLRA_dB() const
{
    const float low = lraLow.load();
    return { low, std::max(lraHigh.load(), low) };
}

juce::Range<float> LUFSProcessor::getLRASnapshot_dB() const
{
    const float low = lraSnapshotLow.load();
    return { low, std::max(lraSnapshotHigh.load(), low) };
}

void LUFSProcessor::pauseIntegratedMeasurement(bool shouldPause)
{
    pauseIntegrated = shouldPause;
}

void LUFSProcessor::setUseGatingForIntegratedValue_lui(bool shouldUseGating)
{
    useGating = shouldUseGating;
}

bool LUFSProcessor::isIntegratedMeasurementStable_lui() const
{
    return integratedStable.load();
}

bool LUFSProcessor::atLeastOneValInLastBatchOfNeValsGatedOut_lui() const
{
    return lastBatchHadGatedOutValue.load();
}

float LUFSProcessor::gainToLUFS(float power, float floor)
{
    return power > 0.0f ? 10.0f * std::log10(power) - 0.691f : floor;
}

void LUFSProcessor::hiResTimerCallback()
{
    evaluate(nullptr, false);
}

// One step of the evaluating thread: the pending resets, everything pushed (and, offline, the
// caller's block), then every integrationPeriodTicks-th time, or when forced, an integration step.
void LUFSProcessor::evaluate(const juce::AudioBuffer<float>* offlineBlock, bool forceIntegration)
{
    if (meter == nullptr)
        return;
    auto& momentaryWindow = meter->momentary;
    auto& shortTermWindow = meter->shortTerm;
    const bool gating = useGating.load();

    bool expected = true;
    if (integratedResetPending.compare_exchange_strong(expected, false))
    {
        momentaryWindow.newBlocks.clear();
        momentaryWindow.gatedBlocks.clear();
        integratedBlocks.clear();
        resetLUiAtomics();
    }
    expected = true;
    if (lraResetPending.compare_exchange_strong(expected, false))
    {
        shortTermWindow.newBlocks.clear();
        shortTermWindow.gatedBlocks.clear();
        lraBlocks.clear();
        resetLRAAtomics();
    }

    meter->run(gating, pauseIntegrated.load(), offlineBlock);

    if (offlineBlock != nullptr || (!forceIntegration && ++tickCounter < integrationPeriodTicks))
        return;
    tickCounter = 0;

    if (auto& newBlocks = momentaryWindow.newBlocks; !newBlocks.empty())
    {
        const float gate = gateOf(meanLoudness(momentaryWindow.gatedBlocks), integratedRelativeGate);

        bool someGatedOut = false;
        for (float block : newBlocks)
        {
            integratedBlocks.push_back(block);
            someGatedOut = someGatedOut || !aboveGate(block, gate);
        }
        if ((int) integratedBlocks.size() >= blocksForStableIntegration)
            integratedStable = true;
        lastBatchHadGatedOutValue = gating && someGatedOut;
        newBlocks.clear();

        if (const float value = integratedLoudnessAbove(integratedBlocks, gate, gating); value > defaultMinLU)
            integratedLUFS = value;
    }

    if (auto& newBlocks = shortTermWindow.newBlocks; !newBlocks.empty())
    {
        const float gate = gateOf(meanLoudness(shortTermWindow.gatedBlocks), lraRelativeGate);
        lraBlocks.insert(lraBlocks.end(), newBlocks.begin(), newBlocks.end());
        newBlocks.clear();

        if (!offlineMode && lraSnapshotLength > 0)
        {
            const size_t n = std::min(lraBlocks.size(), (size_t) lraSnapshotLength);
            std::vector<float> snapshot(lraBlocks.end() - (std::ptrdiff_t) n, lraBlocks.end());
            const auto [low, high] = rangeOf(snapshot);
            lraSnapshotLow = low;
            lraSnapshotHigh = high;
        }

        std::vector<float> passed;
        for (float block : lraBlocks)
            if (aboveGate(block, gate))
                passed.push_back(block);
        if (!passed.empty())
        {
            const auto [low, high] = rangeOf(passed);
            lraLow = low;
            lraHigh = high;
        }
    }
}

void LUFSProcessor::getGatingBlockPowers(LoudnessType window, std::vector<double>& powers) const
{
    powers.clear();
    if (window == LoudnessType::momentary)
        powers.assign(integratedBlocks.begin(), integratedBlocks.end());
    else if (window == LoudnessType::shortTerm)
        powers.assign(lraBlocks.begin(), lraBlocks.end());
}

float LUFSProcessor::integratedLoudnessOfBlocks(const std::vector<double>& momentaryBlockPowers)
{
    const float gate = gateOf(meanLoudnessAboveAbsoluteGate(momentaryBlockPowers), integratedRelativeGate);
    return integratedLoudnessAbove(momentaryBlockPowers, gate, true);
}

juce::Range<float> LUFSProcessor::loudnessRangeOfBlocks(const std::vector<double>& shortTermBlockPowers)
{
    const float gate = gateOf(meanLoudnessAboveAbsoluteGate(shortTermBlockPowers), lraRelativeGate);
    std::vector<float> passed;
    for (double block : shortTermBlockPowers)
        if (aboveGate((float) block, gate))
            passed.push_back((float) block);
    if (passed.empty())
        return { defaultMinLU, defaultMinLU };
    const auto [low, high] = rangeOf(passed);
    return { low, std::max(high, low) };
}

// Offline, where the caller also evaluates: room in the FIFO for a block of numSamples.
void LUFSProcessor::checkBuffers(int numChannels, int numSamples)
{
    if (meter != nullptr && numChannels == meter->numChannels)
        meter->ensureFifoHolds(numSamples);
}

void LUFSProcessor::resetLRAAtomics()
{
    lraLow = defaultMinLU;
    lraHigh = defaultMinLU;
    lraSnapshotLow = defaultMinLU;
    lraSnapshotHigh = defaultMinLU;
}

void LUFSProcessor::resetLUiAtomics()
{
    integratedStable = false;
    lastBatchHadGatedOutValue = false;
    integratedLUFS = defaultMinLU;
}

void LUFSProcessor::logM(juce::StringRef text)
{
    LibraryLog::write(logger, "LUFSP: ", text);
}

[[maybe_unused]] __attribute__((used)) static const float* const keepDefaultMinLU = &LUFSProcessor::defaultMinLU;

} // namespace DSP
