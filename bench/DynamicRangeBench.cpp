// processBlock on one 3 s stereo block against a plain single-precision sum of squares over
// the same data, in the same run. Goal: the meter within 2x of the plain loop.
//   build/stage/bench/dynamic_range_bench
#include "AMX2Lib.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 132480; // 3 s at 44.1 kHz

// One sine shared by both channels, with independent noise added on the left and subtracted on the
// right.
struct StereoBlock
{
    std::vector<float> left, right;
    StereoBlock() : left(blockSize), right(blockSize)
    {
        // With a fixed seed, the block is identical in every run.
        std::mt19937 random(42);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        for (int i = 0; i < blockSize; ++i)
        {
            const float tone = 0.5f * std::sin(0.0627f * (float) i);
            left[(size_t) i] = tone + noise(random);
            right[(size_t) i] = tone - noise(random);
        }
    }
};

// The block is built on the first call, which both benchmarks make before their timed loops.
const StereoBlock& block()
{
    static const StereoBlock b;
    return b;
}

void processBlock(benchmark::State& state)
{
    // The meter is made and prepared outside the loop, so only processBlock is timed.
    auto meter = std::make_unique<DSP::DynamicRangeValuesOffline>();
    meter->prepare(2, 44100.0);
    const float* channels[] = { block().left.data(), block().right.data() };
    for (auto _ : state)
    {
        meter->processBlock(channels, blockSize);
        // ClobberMemory keeps the compiler from treating the meter's writes as dead.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize * 2);
    state.counters["samples/s"] =
        benchmark::Counter((double) state.iterations() * blockSize * 2, benchmark::Counter::kIsRate);
}

void plainSumOfSquares(benchmark::State& state)
{
    const float* channels[] = { block().left.data(), block().right.data() };
    for (auto _ : state)
    {
        for (const float* x : channels)
        {
            // A single-precision accumulator is the baseline the meter is held to.
            float sum = 0.0f;
            for (int i = 0; i < blockSize; ++i)
                sum += x[i] * x[i];
            // The sum escapes the optimiser, so the loop that computes it cannot be removed.
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(state.iterations() * blockSize * 2);
    state.counters["samples/s"] =
        benchmark::Counter((double) state.iterations() * blockSize * 2, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(plainSumOfSquares)->Unit(benchmark::kMicrosecond);
BENCHMARK(processBlock)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The ratio is processBlock's CPU time over the plain loop's, so a value of 2 or less meets
    // the goal.
    RatioReporter reporter("processBlock", "plainSumOfSquares", "processBlock takes",
                           "the time of the plain sum of squares (goal: at most 2x)");
    return runWithRatio(argc, argv, reporter);
}
