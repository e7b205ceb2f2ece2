// The loudness processor against libebur128, an independent implementation of the same
// standards, on programme-like signals: filtered noise with level steps and bursts. Sections last
// at least 10 s: libebur128 takes a short-term block for the loudness range every second, we
// every 100 ms, so short fades would separate the two ranges by design, not by error.
#include "AMX2Lib.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Programme
{
    const char* name;
    std::vector<std::pair<double, double>> levels; // (seconds, gain) steps
    double burstEvery;                             // seconds between 0.3 s bursts of +9.5 dB; 0: none
};

// Stereo noise, part white and part low-passed, deterministic.
juce::AudioBuffer<float> makeProgramme(const Programme& programme, double sampleRate)
{
    double seconds = 0.0;
    for (auto& step : programme.levels)
        seconds += step.first;
    const int total = (int) std::lround(seconds * sampleRate);
    juce::AudioBuffer<float> signal(2, total);

    std::mt19937 random(1234);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    float lowLeft = 0.0f, lowRight = 0.0f;
    size_t step = 0;
    double stepEnd = programme.levels[0].first;
    for (int n = 0; n < total; ++n)
    {
        const double t = n / sampleRate;
        while (t >= stepEnd && step + 1 < programme.levels.size())
            stepEnd += programme.levels[++step].first;
        double gain = programme.levels[step].second;
        if (programme.burstEvery > 0.0 && std::fmod(t, programme.burstEvery) < 0.3)
            gain *= 3.0;

        const float left = noise(random), right = noise(random);
        lowLeft = 0.97f * lowLeft + 0.15f * left;
        lowRight = 0.97f * lowRight + 0.15f * right;
        signal.setSample(0, n, (float) (gain * (0.5f * left + lowLeft)));
        signal.setSample(1, n, (float) (gain * (0.5f * right + lowRight)));
    }
    return signal;
}

struct Loudness
{
    double integrated, range, maxMomentary, maxShortTerm;
};

std::unique_ptr<DSP::LUFSProcessor> measuredProcessor(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const int blockSize = (int) std::nearbyint(sampleRate * 132480.0 / 44100.0);
    auto processor = std::make_unique<DSP::LUFSProcessor>();
    processor->prepareForOffline(sampleRate, blockSize, 2);
    juce::AudioBuffer<float> block(2, blockSize);
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min(blockSize, signal.getNumSamples() - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, signal, c, start, n);
        processor->processOfflineAudio(block);
    }
    processor->processOfflineIntegration();
    return processor;
}

Loudness measureOurs(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto processor = measuredProcessor(signal, sampleRate);
    using DSP::LoudnessType;
    return { processor->getCombinedLUFSValue(LoudnessType::integrated), processor->getLRA_dB().getLength(),
             processor->getCombinedMaxLUFSValue(LoudnessType::momentary, false),
             processor->getCombinedMaxLUFSValue(LoudnessType::shortTerm, false) };
}

using ReferenceState = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;

ReferenceState referenceState(double sampleRate)
{
    return ReferenceState(ebur128_init(2, (unsigned long) sampleRate,
                                       EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA),
                          [](ebur128_state* s) { ebur128_destroy(&s); });
}

// libebur128's momentary values read every millisecond and its short-term values every 10 ms (each
// read sums the whole 3 s window), once their window is full.
Loudness measureReference(const juce::AudioBuffer<float>& signal, double sampleRate, ebur128_state* keptState = nullptr)
{
    auto ownState = referenceState(sampleRate);
    auto* const state = keptState != nullptr ? keptState : ownState.get();

    const int chunk = (int) (sampleRate / 1000.0);
    std::vector<float> interleaved(2 * (size_t) chunk);
    Loudness result { 0.0, 0.0, -HUGE_VAL, -HUGE_VAL };
    constexpr int shortTermEvery = 10;
    int chunks = 0;
    for (int start = 0; start + chunk <= signal.getNumSamples(); start += chunk)
    {
        for (int i = 0; i < chunk; ++i)
            for (int c = 0; c < 2; ++c)
                interleaved[2 * (size_t) i + (size_t) c] = signal.getSample(c, start + i);
        ebur128_add_frames_float(state, interleaved.data(), (size_t) chunk);

        double value = 0.0;
        const int end = start + chunk;
        if (end >= (int) (0.4 * sampleRate) && ebur128_loudness_momentary(state, &value) == EBUR128_SUCCESS)
            result.maxMomentary = std::max(result.maxMomentary, value);
        if (end >= (int) (3.0 * sampleRate) && ++chunks % shortTermEvery == 0
            && ebur128_loudness_shortterm(state, &value) == EBUR128_SUCCESS)
            result.maxShortTerm = std::max(result.maxShortTerm, value);
    }
    ebur128_loudness_global(state, &result.integrated);
    ebur128_loudness_range(state, &result.range);
    return result;
}
void expectAgreementAt(double rate)
{
    const Programme programmes[] = {
        { "level steps and bursts", { { 10, 0.05 }, { 10, 0.2 }, { 10, 0.02 }, { 10, 0.1 } }, 4.0 },
        { "long sections", { { 15, 0.01 }, { 30, 0.15 }, { 15, 0.05 } }, 0.0 },
        { "dense with frequent bursts", { { 25, 0.08 } }, 1.7 },
    };
    for (auto& programme : programmes)
    {
        const auto signal = makeProgramme(programme, rate);
        const auto ours = measureOurs(signal, rate);
        const auto reference = measureReference(signal, rate);
        EXPECT_NEAR(ours.integrated, reference.integrated, 0.05) << programme.name;
        EXPECT_NEAR(ours.range, reference.range, 0.2) << programme.name;
        EXPECT_NEAR(ours.maxMomentary, reference.maxMomentary, 0.05) << programme.name;
        EXPECT_NEAR(ours.maxShortTerm, reference.maxShortTerm, 0.05) << programme.name;
        // Our windows are evaluated at every sample, libebur128's here every millisecond.
        EXPECT_GE(ours.maxMomentary, reference.maxMomentary - 0.01) << programme.name;
    }
}
} // namespace

TEST(LoudnessReference, AgreesWithLibebur128At44100Hz)
{
    expectAgreementAt(44100.0);
}

TEST(LoudnessReference, AgreesWithLibebur128At48000Hz)
{
    expectAgreementAt(48000.0);
}

// Rates outside BS.1770's table take their K-weighting from its analog prototype, as libebur128
// does at every rate.
TEST(LoudnessReference, AgreesWithLibebur128At22050Hz)
{
    expectAgreementAt(22050.0);
}

// An album's loudness comes from the gating blocks of all its files pooled, not from the mean of
// their values: libebur128's *_multiple functions are the reference. One file's own blocks give
// exactly its own values.
TEST(LoudnessReference, PooledBlocksGiveTheAlbumLoudnessOfLibebur128)
{
    using DSP::LoudnessType;
    using DSP::LUFSProcessor;
    constexpr double rate = 48000.0;
    const Programme album[] = {
        { "quiet ballad", { { 20, 0.01 }, { 15, 0.03 } }, 0.0 },
        { "loud single", { { 25, 0.2 } }, 0.0 },
        { "interlude", { { 15, 0.004 } }, 0.0 },
        { "dynamic closer", { { 15, 0.02 }, { 15, 0.15 }, { 15, 0.05 } }, 4.0 },
    };

    std::vector<double> pooledMomentary, pooledShortTerm, blocks;
    std::vector<ReferenceState> references;
    std::vector<ebur128_state*> referencePointers;
    double meanOfIntegrated = 0.0;
    for (auto& song : album)
    {
        const auto signal = makeProgramme(song, rate);
        const auto processor = measuredProcessor(signal, rate);

        processor->getGatingBlockPowers(LoudnessType::momentary, blocks);
        EXPECT_NEAR((double) blocks.size(), (signal.getNumSamples() / rate - 0.4) * 10.0, 1.0) << song.name;
        EXPECT_EQ(LUFSProcessor::integratedLoudnessOfBlocks(blocks),
                  processor->getCombinedLUFSValue(LoudnessType::integrated))
            << song.name;
        pooledMomentary.insert(pooledMomentary.end(), blocks.begin(), blocks.end());

        processor->getGatingBlockPowers(LoudnessType::shortTerm, blocks);
        EXPECT_NEAR((double) blocks.size(), (signal.getNumSamples() / rate - 3.0) * 10.0, 1.0) << song.name;
        EXPECT_EQ(LUFSProcessor::loudnessRangeOfBlocks(blocks), processor->getLRA_dB()) << song.name;
        pooledShortTerm.insert(pooledShortTerm.end(), blocks.begin(), blocks.end());

        references.push_back(referenceState(rate));
        referencePointers.push_back(references.back().get());
        meanOfIntegrated += measureReference(signal, rate, references.back().get()).integrated / std::size(album);
    }

    double referenceIntegrated = 0.0, referenceRange = 0.0;
    ASSERT_EQ(
        ebur128_loudness_global_multiple(referencePointers.data(), referencePointers.size(), &referenceIntegrated),
        EBUR128_SUCCESS);
    ASSERT_EQ(ebur128_loudness_range_multiple(referencePointers.data(), referencePointers.size(), &referenceRange),
              EBUR128_SUCCESS);

    const float albumIntegrated = LUFSProcessor::integratedLoudnessOfBlocks(pooledMomentary);
    EXPECT_NEAR(albumIntegrated, referenceIntegrated, 0.05);
    EXPECT_NEAR(LUFSProcessor::loudnessRangeOfBlocks(pooledShortTerm).getLength(), referenceRange, 0.2);
    // The songs lie far apart: a mean of their values would be another number.
    EXPECT_GT(std::abs(albumIntegrated - meanOfIntegrated), 1.0);
}

TEST(LoudnessReference, BlocksOfOneLevelGiveThatLevelAndNoBlocksGiveTheFloor)
{
    using DSP::LUFSProcessor;
    // -23 LUFS: power 10^((-23 + 0.691) / 10); a quiet tail under the absolute gate changes nothing.
    const double power = std::pow(10.0, (-23.0 + 0.691) / 10.0);
    std::vector<double> blocks(3000, power);
    blocks.insert(blocks.end(), 500, 1e-9);
    EXPECT_NEAR(LUFSProcessor::integratedLoudnessOfBlocks(blocks), -23.0, 0.001);
    EXPECT_NEAR(LUFSProcessor::loudnessRangeOfBlocks(blocks).getLength(), 0.0, 0.001);

    const std::vector<double> none;
    EXPECT_EQ(LUFSProcessor::integratedLoudnessOfBlocks(none), LUFSProcessor::defaultMinLU);
    EXPECT_EQ(LUFSProcessor::loudnessRangeOfBlocks(none).getLength(), 0.0f);
}
