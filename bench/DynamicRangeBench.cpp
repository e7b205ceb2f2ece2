// processBlock on one 3 s stereo block against a plain single-precision sum of squares over
// the same data, in the same run. Goal: the meter within 2x of the plain loop.
//   build/stage/bench/dynamic_range_bench
#include "AMX2Lib.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int blockSize = 132480; // 3 s at 44.1 kHz

struct StereoBlock
{
    std::vector<float> left, right;
    StereoBlock() : left(blockSize), right(blockSize)
    {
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

const StereoBlock& block()
{
    static const StereoBlock b;
    return b;
}

void processBlock(benchmark::State& state)
{
    auto meter = std::make_unique<DSP::DynamicRangeValuesOffline>();
    meter->prepare(2, 44100.0);
    const float* channels[] = { block().left.data(), block().right.data() };
    for (auto _ : state)
    {
        meter->processBlock(channels, blockSize);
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
            float sum = 0.0f;
            for (int i = 0; i < blockSize; ++i)
                sum += x[i] * x[i];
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

namespace
{
// Prints the benchmarks as usual, then how many times slower the meter is than the plain loop.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                cpuTimePerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto meter = cpuTimePerIteration.find("processBlock");
        const auto plain = cpuTimePerIteration.find("plainSumOfSquares");
        if (meter != cpuTimePerIteration.end() && plain != cpuTimePerIteration.end() && plain->second > 0.0)
            GetOutputStream() << "processBlock / plain sum of squares: " << meter->second / plain->second
                              << "x (goal: at most 2x)\n";
    }

private:
    std::map<std::string, double> cpuTimePerIteration;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
