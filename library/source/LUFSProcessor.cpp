#include "AMX2Lib.h"
#include "KWeightingFilters.h"
#include "LibraryLog.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <climits>
#include <cmath>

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
void rangeOf(std::vector<float>& powers, std::atomic<float>& low, std::atomic<float>& high)
{
    std::sort(powers.begin(), powers.end());
    low.store(LUFSProcessor::gainToLUFS(powers[percentileIndex(powers.size(), 10.0f)], LUFSProcessor::defaultMinLU));
    high.store(LUFSProcessor::gainToLUFS(powers[percentileIndex(powers.size(), 95.0f)], LUFSProcessor::defaultMinLU));
}

template <typename Value>
void lowerTo(std::atomic<Value>& published, Value candidate)
{
    if (candidate < published.load())
        published.store(candidate);
}

template <typename Value>
void raiseTo(std::atomic<Value>& published, Value candidate)
{
    if (candidate > published.load())
        published.store(candidate);
}

// The published outputs of the window a type names; null for the integrated and range types.
template <typename Outputs>
Outputs* windowOutputs(LoudnessType type, Outputs& momentary, Outputs& shortTerm)
{
    return type == LoudnessType::momentary ? &momentary : type == LoudnessType::shortTerm ? &shortTerm : nullptr;
}
} // namespace

// One sliding window: a ring of weighted squared samples (already divided by the window length)
// fed through a FIFO, running sums per channel, maxima, gating blocks every hop and, for the
// short-term window, the peak hold and the lowest PSR.
class LoudnessWindow
{
public:
    LoudnessWindow(int channels, int windowLength, int ringSize, int hopLength, double sampleRate, bool tracksPsr,
                   LoudnessOutputs& publishedOutputs)
        : numChannels(std::clamp(channels, 1, 2)), powerRing(numChannels, ringSize),
          sampleRing(numChannels, tracksPsr ? ringSize : 0), fifo(ringSize), length(windowLength),
          inverseLength(1.0f / (float) windowLength), peakHoldDecay(0.5 / sampleRate),
          peakHoldDecayFactor(std::pow(10.0, -peakHoldDecay / 20.0)), hop(hopLength), outputs(publishedOutputs),
          trackPsr(tracksPsr)
    {
        powerRing.clear();
        sampleRing.clear();
        newBlocks.reserve(reservedBlocks);
        gatedBlocks.reserve(reservedBlocks);
    }

    void requestReset()
    {
        resetPending.store(true);
        fifo.reset();
        outputs.resetCurrent();
    }

    // The first `channels` channels of both buffers hold numSamples samples.
    void pushSamples(const juce::AudioBuffer<float>& weightedSquared, const juce::AudioBuffer<float>& unweighted,
                     int channels, int numSamples)
    {
        channels = std::min(channels, numChannels);
        if (fifo.getFreeSpace() < numSamples)
            fifo.finishedRead(std::min(numSamples - fifo.getFreeSpace(), fifo.getNumReady()));

        int start1, size1, start2, size2;
        fifo.prepareToWrite(numSamples, start1, size1, start2, size2);
        const auto writePiece = [&](int ringStart, int sourceStart, int count)
        {
            if (count <= 0)
                return;
            for (int c = 0; c < channels; ++c)
            {
                powerRing.copyFrom(c, ringStart, weightedSquared, c, sourceStart, count);
                juce::FloatVectorOperations::multiply(powerRing.getWritePointer(c, ringStart), inverseLength, count);
                if (trackPsr)
                    sampleRing.copyFrom(c, ringStart, unweighted, c, sourceStart, count);
            }
        };
        writePiece(start1, 0, size1);
        writePiece(start2, size1, size2);
        fifo.finishedWrite(size1 + size2);
    }

    void processPending(bool useGating, bool paused)
    {
        if (resetPending.exchange(false))
            resetState();

        const int ringSize = fifo.getTotalSize();
        const int numReady = fifo.getNumReady();
        int start1, size1, start2, size2;
        fifo.prepareToRead(numReady, start1, size1, start2, size2);
        const int writePosition = (start1 + numReady) % ringSize;

        const float* power[2] = { powerRing.getReadPointer(0), powerRing.getReadPointer(numChannels - 1) };
        const float* samples[2] = { trackPsr ? sampleRing.getReadPointer(0) : nullptr,
                                    trackPsr ? sampleRing.getReadPointer(numChannels - 1) : nullptr };

        // The state lives in locals during the loop: as members it would go through memory on
        // every sample, since the gating lists the loop appends to might alias it.
        auto sums = runningSums;
        auto maxima = channelMaxima;
        auto combinedMax = combinedMaximum;
        auto isFull = full;
        auto filled = fill;
        auto holdLevel = peakHoldLevel;
        auto holdMagnitude = peakHoldMagnitude;
        auto lowest = lowestPsr;
        auto powerForLowest = powerForLowestPsr;
        auto countdown = hopCountdown;

        // Ring positions wrap by comparison: a division per sample would cost more than the sums.
        int leaving = readPosition - length;
        if (leaving < 0)
            leaving += ringSize;
        for (int i = readPosition; i != writePosition;
             i = i + 1 == ringSize ? 0 : i + 1, leaving = leaving + 1 == ringSize ? 0 : leaving + 1)
        {
            if (trackPsr)
            {
                holdLevel -= peakHoldDecay;
                holdMagnitude *= peakHoldDecayFactor;
                for (int c = 0; c < numChannels; ++c)
                {
                    const float s = std::abs(samples[c][i]);
                    // Most samples stay clearly below the held peak; the level of those that
                    // might not is taken exactly, so every decision is the level's own.
                    if (holdLevel >= silentSampleLevel && s < holdMagnitude * belowHoldMargin)
                        continue;
                    const double level =
                        s == 0.0f ? silentSampleLevel : std::max(silentSampleLevel, 20.0 * std::log10((double) s));
                    if (level > holdLevel)
                    {
                        holdLevel = level;
                        holdMagnitude = std::pow(10.0, level / 20.0);
                    }
                }
            }

            if (!isFull && filled < length)
            {
                for (int c = 0; c < numChannels; ++c)
                    sums[(size_t) c] += power[c][i];
                ++filled;
                continue;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                if (isFull)
                    sums[(size_t) c] -= power[c][leaving];
                sums[(size_t) c] += power[c][i];
                maxima[(size_t) c] = std::max(maxima[(size_t) c], sums[(size_t) c]);
            }
            isFull = true;

            const double combinedPower = sums[0] + sums[1];
            const auto loudness = [&]
            { return LUFSProcessor::gainToLUFS((float) combinedPower, LUFSProcessor::defaultMinLU); };

            // A new lowest PSR needs a power near or above the one at which peak hold minus
            // loudness equals the lowest so far; only those powers get their loudness taken.
            if (trackPsr && combinedPower > 0.0
                && combinedPower >= holdMagnitude * holdMagnitude * powerForLowest * belowPsrMargin)
            {
                const float psr = (float) holdLevel - loudness();
                if (psr < lowest)
                {
                    lowest = psr;
                    powerForLowest = std::pow(10.0, (0.691 - (double) lowest) / 10.0);
                }
            }

            if (!paused && --countdown <= 0)
            {
                newBlocks.push_back((float) combinedPower);
                if (useGating && loudness() > absoluteGate)
                    gatedBlocks.push_back((float) combinedPower);
                countdown = hop;
            }

            combinedMax = std::max(combinedMax, combinedPower);
        }

        runningSums = sums;
        channelMaxima = maxima;
        combinedMaximum = combinedMax;
        full = isFull;
        fill = filled;
        peakHoldLevel = holdLevel;
        peakHoldMagnitude = holdMagnitude;
        lowestPsr = lowest;
        powerForLowestPsr = powerForLowest;
        hopCountdown = countdown;
        readPosition = writePosition;

        // The last `length` samples stay in the FIFO: they leave the window later.
        fifo.finishedRead(std::max(0, numReady - length));

        if (full)
            publish();
    }

    std::vector<float> newBlocks;   // gating blocks since the last integration step
    std::vector<float> gatedBlocks; // those above the absolute gate, since the reset

private:
    void resetState()
    {
        readPosition = 0;
        fill = 1;
        full = false;
        runningSums = {};
        channelMaxima = {};
        combinedMaximum = 0.0;
        lowestPsr = LoudnessOutputs::noPsr;
        powerForLowestPsr = 0.0;
        peakHoldLevel = noPeakHold;
        peakHoldMagnitude = 0.0;
        hopCountdown = 0;
        newBlocks.clear();
        gatedBlocks.clear();
    }

    void publish()
    {
        using Index = LoudnessOutputs::Index;
        auto& v = outputs.values;
        v[Index::channel0].store((float) runningSums[0]);
        v[Index::channel1].store((float) runningSums[1]);
        v[Index::combined].store((float) (runningSums[0] + runningSums[1]));
        raiseTo(v[Index::maxChannel0], (float) channelMaxima[0]);
        raiseTo(v[Index::maxChannel1], (float) channelMaxima[1]);
        raiseTo(v[Index::maxCombined], (float) combinedMaximum);
        lowerTo(v[Index::minPsr], lowestPsr);
    }

    const int numChannels;
    std::atomic<bool> resetPending { true };
    juce::AudioBuffer<float> powerRing;
    juce::AudioBuffer<float> sampleRing;
    juce::AbstractFifo fifo;
    const int length;
    const float inverseLength;
    int readPosition = 0;
    int fill = 1;
    bool full = false;
    std::array<double, 2> runningSums {};
    std::array<double, 2> channelMaxima {};
    double combinedMaximum = 0.0;
    float lowestPsr = LoudnessOutputs::noPsr;
    double powerForLowestPsr = 0.0; // 10^((0.691 - lowestPsr) / 10): times the held peak squared, the
                                    // power whose loudness would equal the lowest PSR
    const double peakHoldDecay;
    const double peakHoldDecayFactor; // the decay as a factor on the magnitude
    double peakHoldLevel = noPeakHold;
    double peakHoldMagnitude = 0.0; // 10^(peakHoldLevel / 20), kept by multiplication between raises
    int hopCountdown = 0;
    const int hop;
    LoudnessOutputs& outputs;
    const bool trackPsr;
};

LUFSProcessor::LUFSProcessor(VornLogger* l) : logger(l)
{
    logM("ctor");
    kWeighting = std::make_unique<KWeightingFilters>();
    logM("ctor end");
}

LUFSProcessor::~LUFSProcessor()
{
    logM("dtor");
    stopTimer();
    momentaryWindow.reset();
    shortTermWindow.reset();
    kWeighting.reset();
    logM("dtor end");
}

void LUFSProcessor::prepareForOffline(double sampleRate, int blockSize, int numChannels)
{
    stopTimer();
    offlineMode = true;
    integrationPeriodTicks = 1;
    tickCounter = 0;
    lraSnapshotLength = 0;
    checkBuffers(numChannels, blockSize);
    kWeighting->prepare(KWeightingFilters::designFor(sampleRate), numChannels);
    integratedBlocks.reserve(reservedBlocks);
    lraBlocks.reserve(reservedBlocks);

    // The ring holds three blocks, so that a block never overflows it; blocks shorter than the
    // short-term window get a ring sized for the window instead, which changes no result.
    const int hop = (int) std::lround(sampleRate * 0.1f);
    const int momentaryLength = (int) std::lround(sampleRate * 0.4f);
    const int shortTermLength = (int) std::lround(sampleRate * (3000.0f * 0.001f));
    const int ringSize = 3 * std::max(blockSize, shortTermLength) + 1;
    momentaryWindow = std::make_unique<LoudnessWindow>(numChannels, momentaryLength, ringSize, hop, sampleRate, false,
                                                       momentaryOutputs);
    shortTermWindow = std::make_unique<LoudnessWindow>(numChannels, shortTermLength, ringSize, hop, sampleRate, true,
                                                       shortTermOutputs);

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
    checkBuffers(numChannels, blockSize);
    kWeighting->prepare(KWeightingFilters::designFor(sampleRate), numChannels);
    integratedBlocks.reserve(reservedBlocks);
    lraBlocks.reserve(reservedBlocks);

    const auto lengthOf = [&](float milliseconds) { return (int) std::lround(milliseconds * 0.001f * sampleRate); };
    const auto ringFor = [&](int length)
    { return (int) std::lround(4.0 * timerIntervalMs * 0.001 * sampleRate + length); };
    const int hop = lengthOf(100.0f);
    const int momentaryLength = lengthOf(400.0f);
    const int shortTermLength = lengthOf(3000.0f);
    momentaryWindow = std::make_unique<LoudnessWindow>(numChannels, momentaryLength, ringFor(momentaryLength), hop,
                                                       sampleRate, false, momentaryOutputs);
    shortTermWindow = std::make_unique<LoudnessWindow>(numChannels, shortTermLength, ringFor(shortTermLength), hop,
                                                       sampleRate, true, shortTermOutputs);

    for (auto type : { LoudnessType::momentary, LoudnessType::shortTerm, LoudnessType::integrated, LoudnessType::lra })
        reset(type);

    startTimer(std::max(1, timerIntervalMs));
}

void LUFSProcessor::processOfflineAudio(const juce::AudioBuffer<float>& block)
{
    processRealtimeAudio(block);
    tickCounter = INT_MIN / 2; // evaluate, but do not integrate
    hiResTimerCallback();
}

void LUFSProcessor::processOfflineIntegration()
{
    tickCounter = integrationPeriodTicks;
    hiResTimerCallback();
}

void LUFSProcessor::processRealtimeAudio(const juce::AudioBuffer<float>& block)
{
    if (momentaryWindow == nullptr || shortTermWindow == nullptr)
        return;

    const int numSamples = block.getNumSamples();
    const int numChannels = std::min(block.getNumChannels(), workBuffer.getNumChannels());
    checkBuffers(workBuffer.getNumChannels(), numSamples);
    for (int c = 0; c < numChannels; ++c)
        workBuffer.copyFrom(c, 0, block, c, 0, numSamples);

    kWeighting->process(workBuffer.getArrayOfWritePointers(), numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = workBuffer.getWritePointer(c);
        juce::FloatVectorOperations::multiply(x, x, numSamples);
    }

    momentaryWindow->pushSamples(workBuffer, block, numChannels, numSamples);
    shortTermWindow->pushSamples(workBuffer, block, numChannels, numSamples);
}

void LUFSProcessor::reset(LoudnessType type)
{
    switch (type)
    {
        case LoudnessType::momentary:
            if (momentaryWindow != nullptr)
                momentaryWindow->requestReset();
            momentaryOutputs.resetCurrent();
            break;
        case LoudnessType::shortTerm:
            if (shortTermWindow != nullptr)
                shortTermWindow->requestReset();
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
    if (momentaryWindow == nullptr || shortTermWindow == nullptr)
        return;

    const bool gating = useGating.load();

    bool expected = true;
    if (integratedResetPending.compare_exchange_strong(expected, false))
    {
        momentaryWindow->newBlocks.clear();
        momentaryWindow->gatedBlocks.clear();
        integratedBlocks.clear();
        resetLUiAtomics();
    }
    expected = true;
    if (lraResetPending.compare_exchange_strong(expected, false))
    {
        shortTermWindow->newBlocks.clear();
        shortTermWindow->gatedBlocks.clear();
        lraBlocks.clear();
        resetLRAAtomics();
    }

    momentaryWindow->processPending(gating, pauseIntegrated.load());
    shortTermWindow->processPending(gating, false);

    if (++tickCounter < integrationPeriodTicks)
        return;
    tickCounter = 0;

    if (auto& newBlocks = momentaryWindow->newBlocks; !newBlocks.empty())
    {
        // A block counts when it passes both gates: the relative one lies below the absolute
        // one for programmes quieter than -60 LUFS.
        const float gate = std::max(meanLoudness(momentaryWindow->gatedBlocks) - integratedRelativeGate, absoluteGate);

        bool someGatedOut = false;
        for (float block : newBlocks)
        {
            integratedBlocks.push_back(block);
            someGatedOut = someGatedOut || gainToLUFS(block, defaultMinLU) <= gate;
        }
        if ((int) integratedBlocks.size() >= blocksForStableIntegration)
            integratedStable = true;
        lastBatchHadGatedOutValue = gating && someGatedOut;
        newBlocks.clear();

        double sum = 0.0;
        size_t count = 0;
        for (float block : integratedBlocks)
            if (!gating || gainToLUFS(block, defaultMinLU) > gate)
            {
                sum += block;
                ++count;
            }
        if (count > 0)
            integratedLUFS = gainToLUFS((float) (sum / (double) count), defaultMinLU);
    }

    if (auto& newBlocks = shortTermWindow->newBlocks; !newBlocks.empty())
    {
        const float gate = std::max(meanLoudness(shortTermWindow->gatedBlocks) - lraRelativeGate, absoluteGate);
        lraBlocks.insert(lraBlocks.end(), newBlocks.begin(), newBlocks.end());
        newBlocks.clear();

        if (!offlineMode && lraSnapshotLength > 0)
        {
            const size_t n = std::min(lraBlocks.size(), (size_t) lraSnapshotLength);
            std::vector<float> snapshot(lraBlocks.end() - (std::ptrdiff_t) n, lraBlocks.end());
            rangeOf(snapshot, lraSnapshotLow, lraSnapshotHigh);
        }

        std::vector<float> aboveGate;
        for (float block : lraBlocks)
            if (gainToLUFS(block, defaultMinLU) > gate)
                aboveGate.push_back(block);
        if (!aboveGate.empty())
            rangeOf(aboveGate, lraLow, lraHigh);
    }
}

void LUFSProcessor::checkBuffers(int numChannels, int numSamples)
{
    workBuffer.setSize(std::clamp(numChannels, 1, 2), std::max(numSamples, workBuffer.getNumSamples()), true, false,
                       true);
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
