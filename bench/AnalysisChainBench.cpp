// The whole offline chain a file passes (DR meter, loudness processor, 4x true peak on both
// channels, bits used) against libebur128 measuring momentary, short-term, integrated, LRA,
// sample peak and true peak, on the same 30 s of stereo 44.1 kHz audio in DR-length blocks.
// Goal: our chain at least as fast as libebur128.
//   build/stage/bench/analysis_chain_bench
#include "AMX2Lib.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
// 30 s at 44.1 kHz is 1,323,000 samples, which makes nine full blocks of 132,480 and a tenth of
// 130,680.
constexpr int blockSize = 132480;
constexpr int numSamples = (int) (30 * sampleRate);

// Holds the same audio in the three forms the two chains read: planar floats, integers per channel
// for the bits-used meter, and interleaved floats for libebur128.
struct Programme
{
    juce::AudioBuffer<float> floats { 2, numSamples };
    std::vector<int> left, right; // the decoder's left-justified integers of the same audio
    std::vector<float> interleaved;

    Programme()
    {
        // With a fixed seed, every run and both benchmarks measure identical audio.
        std::mt19937 random(99);
        std::normal_distribution<float> noise(0.0f, 0.15f);
        for (int n = 0; n < numSamples; ++n)
            for (int c = 0; c < 2; ++c)
            {
                // Gaussian noise whose gain swells slowly with n, clamped to full scale.
                const float x = std::clamp(noise(random) * (1.0f + 0.5f * std::sin(0.0001f * (float) n)), -1.0f, 1.0f);
                // The sample is rounded to 16 bits and placed in the top half of a 32-bit word;
                // 0.5 becomes 16384 * 65536 = 1073741824.
                const int sample = (int) std::lround(x * 32767.0) * 65536;
                // The float form is the integer scaled back by 0x7fffffff, so both forms carry the
                // same quantised values.
                floats.setSample(c, n, (float) sample / (float) 0x7fffffff);
                (c == 0 ? left : right).push_back(sample);
                // Each frame holds left then right, the layout ebur128_add_frames_float reads.
                interleaved.push_back(floats.getSample(c, n));
            }
    }
};

// The programme is built once, on first use, before any timed loop.
const Programme& programme()
{
    static const Programme p;
    return p;
}

void ourChain(benchmark::State& state)
{
    const auto& p = programme();
    // The meters are made once, but each iteration prepares them again, so preparation is part of
    // the timed work.
    auto dr = std::make_unique<DSP::DynamicRangeValuesOffline>();
    auto loudness = std::make_unique<DSP::LUFSProcessor>();
    DSP::BitsUsed bits;
    juce::AudioBuffer<float> block(2, blockSize);

    for (auto _ : state)
    {
        dr->prepare(2, sampleRate);
        loudness->prepareForOffline(sampleRate, blockSize, 2);
        bits.resetAndPrepare(2);
        // The true-peak detector is built afresh in each iteration, and its oversamplers are
        // prepared for the block size and sample rate.
        DSP::TruePeakDetector<float> truePeak(2);
        for (auto& o : truePeak.oversamplers)
            o->prepare(blockSize, DSP::TruePeakOversampler::typeForSampleRate(sampleRate));

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min(blockSize, numSamples - start);
            // With avoidReallocating set, the shorter last block reuses the buffer's memory.
            block.setSize(2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                block.copyFrom(c, 0, p.floats, c, start, n);

            // The bits meter is handed the integers in place through int pointers, while the
            // shared programme is const.
            int* ints[] = { const_cast<int*>(p.left.data()) + start, const_cast<int*>(p.right.data()) + start };
            bits.process(ints, n);
            const float* channels[] = { block.getReadPointer(0), block.getReadPointer(1) };
            dr->processBlock(channels, n);
            loudness->processOfflineAudio(block);
            for (size_t c = 0; c < 2; ++c)
                truePeak.process(c, block.getReadPointer((int) c), n);
        }
        // Integration runs once, after the last block.
        loudness->processOfflineIntegration();
        // Each result passes through DoNotOptimize so the work that produced it cannot be dropped.
        benchmark::DoNotOptimize(dr->getCompositDR());
        benchmark::DoNotOptimize(loudness->getCombinedLUFSValue(DSP::LoudnessType::integrated));
        benchmark::DoNotOptimize(*truePeak.channelMaxima[0]);
        benchmark::DoNotOptimize(bits.getNumBitsUsed());
    }
    // The count is samples over both channels: iterations times 1,323,000 times 2.
    state.counters["samples/s"] =
        benchmark::Counter((double) state.iterations() * numSamples * 2, benchmark::Counter::kIsRate);
}

void libebur128(benchmark::State& state)
{
    const auto& p = programme();
    for (auto _ : state)
    {
        // The libebur128 state is created and destroyed in each iteration, as our chain is
        // prepared again in each.
        auto* st = ebur128_init(2, (unsigned long) sampleRate,
                                EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA
                                    | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK);
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = std::min(blockSize, numSamples - start);
            // The offset is doubled because each interleaved frame holds two floats.
            ebur128_add_frames_float(st, p.interleaved.data() + 2 * (size_t) start, (size_t) n);
            double momentary = 0.0, shortTerm = 0.0;
            // Momentary and short-term loudness are read once per block.
            ebur128_loudness_momentary(st, &momentary);
            ebur128_loudness_shortterm(st, &shortTerm);
            benchmark::DoNotOptimize(momentary + shortTerm);
        }
        double integrated = 0.0, range = 0.0, peak = 0.0, truePeak = 0.0;
        ebur128_loudness_global(st, &integrated);
        ebur128_loudness_range(st, &range);
        // Peaks are read for channel 0 only.
        ebur128_sample_peak(st, 0, &peak);
        ebur128_true_peak(st, 0, &truePeak);
        benchmark::DoNotOptimize(integrated + range + peak + truePeak);
        ebur128_destroy(&st);
    }
    state.counters["samples/s"] =
        benchmark::Counter((double) state.iterations() * numSamples * 2, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(ourChain)->Unit(benchmark::kMillisecond);
BENCHMARK(libebur128)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The ratio is libebur128's CPU time over ours, so a value above 1 means our chain is faster.
    RatioReporter reporter("libebur128", "ourChain", "our chain runs", "as fast as libebur128 (goal: at least 1x)");
    return runWithRatio(argc, argv, reporter);
}
