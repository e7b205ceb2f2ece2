/*
 * Measures the first two channels of each block and publishes the results in atomics for another
 * thread. The results are peaks, a held peak, a smoothed RMS level and a peak-to-RMS ratio per
 * channel, plus a ratio for both channels combined. process is the writer, while readers load
 * values or exchange them, and an exchanged maximum becomes the value the next block builds on.
 * Reset requests only set a flag, which process consumes at its next block, so the audio-thread
 * state is cleared by process itself. prepare sets the sample rate that all time constants derive
 * from.
 */
#include "AMX2Lib.h"
#include "LibraryLog.h"

#include <algorithm>
#include <cmath>

namespace DSP
{

namespace
{
// One-pole coefficient for a rise time of riseTime seconds, per step of numSamples samples.
double coefficientFor(double riseTime, double sampleRate, double numSamples = 1.0)
{
    // The factor 2.2 makes riseTime the 10-to-90 percent rise of a one-pole filter, and numSamples
    // scales the coefficient for one update per block. At 48 kHz a 0.5 s rise gives about 0.99991
    // per sample and about 0.954 per 512-sample block.
    return std::exp(-2.2 * numSamples / (riseTime * sampleRate));
}

constexpr double sqrtTwo = 1.4142;
constexpr double halfSqrtTwo = 0.7071;
constexpr double silentBlockPeak = 0.0001;
constexpr double minimumMeanSquare = 1e-10;

// Rises with the faster coefficient, falls with the slower one.
void smoothRatio(double& ratio, double target, double kRise, double oneMinusKRise, double kFall, double oneMinusKFall)
{
    // With both coefficients between 0 and 1, ratio moves toward target by a fraction of the gap
    // on each call; a larger coefficient moves it more slowly.
    if (target > ratio)
        ratio = ratio * kRise + target * oneMinusKRise;
    else
        ratio = ratio * kFall + target * oneMinusKFall;
}
template <typename ChannelValues>
void zeroPublished(ChannelValues& channelValues, std::atomic<double>& monoNorm)
{
    // Clears only what readers see; the internal state is left as it is.
    for (auto& channel : channelValues)
        for (auto& value : channel)
            value.store(0.0);
    monoNorm.store(0.0);
}
} // namespace

DynamicRangeValues::DynamicRangeValues(VornLogger* l) : logger(l)
{
    logM("ctor");
    zeroValues();
    logM("ctor end");
}

DynamicRangeValues::~DynamicRangeValues()
{
    logM("dtor");
    logM("dtor end");
}

void DynamicRangeValues::prepare(double newSampleRate, unsigned int newBlockSize)
{
    // Stored first because updateTimeConstants reads both values.
    sampleRate = newSampleRate;
    blockSize = (std::int32_t) newBlockSize;
    zeroPublished(channelValues, monoNorm);
    resetInternalValues();
    updateTimeConstants();
    zeroValues();
}

void DynamicRangeValues::process(const juce::AudioBuffer<float>& buffer)
{
    // Buffers with fewer than two channels are skipped, leaving every value as it was; only
    // channels 0 and 1 are ever measured.
    if (buffer.getNumChannels() < 2)
        return;

    const int numSamples = buffer.getNumSamples();
    // The per-block coefficients k2 to k4 assume one update per blockSize samples, so they are
    // recomputed when the host's block size changes.
    if (numSamples != blockSize)
    {
        blockSize = numSamples;
        updateTimeConstants();
    }

    // exchange clears the flag in the same step that reads it, so a request made during this block
    // is kept for the next one. Only peaks and ratios restart, while hold and both mean squares go
    // on decaying.
    if (resetPending.exchange(false))
    {
        samplePeak = {};
        ratio = {};
        combinedRatio = 0.0;
    }
    // A reader that exchanged a sample peak since it was published left the value to go on from.
    for (size_t c = 0; c < 2; ++c)
        if (const double published = channelValues[c][maxSamplePeak].load(); published != publishedSamplePeak[c])
            samplePeak[c] = publishedSamplePeak[c] = published;

    // repeats counts samples equal to the running block maximum that follow it directly;
    // atRunningMax stays true only while each sample is at that maximum.
    std::array<int, 2> repeats {};
    std::array<bool, 2> atRunningMax {};
    blockPeak = {};

    for (int c = 0; c < 2; ++c)
    {
        const float* x = buffer.getReadPointer(c);
        const auto ch = (size_t) c;
        for (int i = 0; i < numSamples; ++i)
        {
            const double a = std::abs((double) x[i]);

            if (a == blockPeak[ch] && atRunningMax[ch])
                ++repeats[ch];
            else if (a > blockPeak[ch])
            {
                blockPeak[ch] = a;
                atRunningMax[ch] = true;
            }
            else
                atRunningMax[ch] = false;

            // A new peak restarts the hold. Once holdCounter passes holdLength (56112 samples at
            // 48 kHz) the held value decays by release on every sample.
            if (a > hold[ch])
            {
                hold[ch] = a;
                holdCounter[ch] = 0;
            }
            else if (holdCounter[ch]++ > holdLength)
                hold[ch] *= release;

            samplePeak[ch] = std::max(samplePeak[ch], a);
            // Per-sample exponential smoothing of the squared magnitude with the 0.5 s constant
            // k1, not a block average.
            meanSquare[ch] = meanSquare[ch] * k1 + a * a * oneMinusK1;
        }
    }

    std::array<bool, 2> silent {};
    for (size_t c = 0; c < 2; ++c)
    {
        // Raised where it stands, so that a reader's exchange is where the next maximum starts.
        auto& maxPeak = channelValues[c][maxBlockPeak];
        double published = maxPeak.load();
        while (blockPeak[c] > published && !maxPeak.compare_exchange_weak(published, blockPeak[c]))
        {
        }
        silent[c] = blockPeak[c] < silentBlockPeak;

        // A clipped block that holds its maximum for exactly three samples counts as full scale.
        if (samplePeak[c] > 0.9999 && repeats[c] == 2)
            samplePeak[c] = 1.0;
    }

    for (size_t c = 0; c < 2; ++c)
    {
        const double m = meanSquare[c];
        double& s = slowMeanSquare[c];
        // Rises with the 0.5 s constant but follows a drop to below half its value with the faster
        // 0.3 s one. From zero, a positive m gives an infinite quotient and takes the first path,
        // while a zero m gives NaN, the test fails and s stays zero.
        if (m / s > 0.5)
            s = s * k2 + m * oneMinusK2;
        else
            s = s * k3 + m * oneMinusK3;

        // Updates only above the floor and while the held peak exceeds the RMS; a silent block
        // decays the ratio toward zero with k3, and otherwise it holds.
        if (m > minimumMeanSquare && hold[c] * hold[c] > m)
            smoothRatio(ratio[c], hold[c] / std::sqrt(m), k3, oneMinusK3, k4, oneMinusK4);
        else if (silent[c])
            ratio[c] *= k3;
    }

    const double mL = meanSquare[0], mR = meanSquare[1];
    // Needs both holds above their own channel's RMS, and divides the larger hold by the RMS of
    // the two channels' averaged mean square.
    if (mL + mR > minimumMeanSquare && hold[0] * hold[0] > mL && hold[1] * hold[1] > mR)
        smoothRatio(combinedRatio, std::max(hold[0], hold[1]) / std::sqrt((mL + mR) * 0.5), k3, oneMinusK3, k4,
                    oneMinusK4);
    else if (silent[0] && silent[1])
        combinedRatio *= k3;

    for (size_t c = 0; c < 2; ++c)
    {
        channelValues[c][lastBlockPeak].store(blockPeak[c]);
        // Published unless a reader exchanged it meanwhile; then its value is where this goes on.
        double expected = publishedSamplePeak[c];
        if (channelValues[c][maxSamplePeak].compare_exchange_strong(expected, samplePeak[c]))
            publishedSamplePeak[c] = samplePeak[c];
        else
            samplePeak[c] = publishedSamplePeak[c] = expected;
        // Scaled so that a full-scale sine, with an RMS of 0.7071, reads 1.0; peakToRms is scaled
        // the other way, so the sine's crest factor of 1.4142 also reads about 1.0.
        channelValues[c][rmsLevel].store(std::sqrt(slowMeanSquare[c]) * sqrtTwo);
        channelValues[c][peakToRms].store(ratio[c] * halfSqrtTwo);
        channelValues[c][peakHold].store(hold[c]);
    }
    monoNorm.store(combinedRatio * halfSqrtTwo);
}

void DynamicRangeValues::resetValues()
{
    // Only published values and the flag change here, and process clears its own peaks and ratios
    // at its next block.
    zeroPublished(channelValues, monoNorm);
    resetInternalValues();
}

double DynamicRangeValues::getNormValue(unsigned int channel, ChannelValue value) const
{
    // channel is not range-checked, and process fills only channels 0 and 1.
    return channelValues[channel][(size_t) value].load();
}

double DynamicRangeValues::exchangeNormValue(unsigned int channel, ChannelValue value, double newValue)
{
    // Returns the old value. A reader that exchanges maxSamplePeak or maxBlockPeak, say with 0,
    // makes the next maximum start from what it left.
    return channelValues[channel][(size_t) value].exchange(newValue);
}

double DynamicRangeValues::getMonoDynamicRangeNorm() const
{
    return monoNorm.load();
}

double DynamicRangeValues::exchangeMonoDynamicRangeNormValue(double newValue)
{
    return monoNorm.exchange(newValue);
}

void DynamicRangeValues::updateTimeConstants()
{
    // release and k1 apply once per sample, while k2 to k4 apply once per block of blockSize
    // samples.
    holdLength = (std::int32_t)(sampleRate * 1.67 * 0.7);
    release = coefficientFor(0.01, sampleRate);
    k1 = coefficientFor(0.5, sampleRate);
    k2 = coefficientFor(0.5, sampleRate, blockSize);
    k3 = coefficientFor(0.3, sampleRate, blockSize);
    k4 = coefficientFor(1.67, sampleRate, blockSize);
    oneMinusK1 = 1.0 - k1;
    oneMinusK2 = 1.0 - k2;
    oneMinusK3 = 1.0 - k3;
    oneMinusK4 = 1.0 - k4;
}

void DynamicRangeValues::zeroValues()
{
    // Clears the audio-thread state directly rather than through the flag; it is called from the
    // constructor and from prepare.
    hold = {};
    samplePeak = {};
    publishedSamplePeak = {};
    meanSquare = {};
    slowMeanSquare = {};
    ratio = {};
    combinedRatio = 0.0;
    holdCounter = {};
    blockPeak = {};
    zeroPublished(channelValues, monoNorm);
    resetInternalValues();
}

void DynamicRangeValues::resetInternalValues()
{
    resetPending.store(true);
}

void DynamicRangeValues::logM(juce::StringRef text)
{
    // Each line carries the "DynRangeVals: " prefix through LibraryLog.
    LibraryLog::write(logger, "DynRangeVals: ", text);
}

} // namespace DSP
