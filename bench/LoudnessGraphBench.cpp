// Drawing an hour's loudness graph (36,000 momentary and short-term points, 37 runs of overs)
// at the command line's PNG size and at the window's smallest Graph view. Goal: a few
// milliseconds, so that the window redraws it at once.
//   build/stage/bench/loudness_graph_bench
#include "reports/LoudnessGraph.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <random>

namespace
{
const AnalysisResult& anHour()
{
    static const AnalysisResult result = []
    {
        AnalysisResult r;
        r.file = juce::File("/Audio/An Hour.wav");
        r.lengthInSeconds = 3600.0;
        auto series = std::make_shared<LoudnessSeries>();
        std::mt19937 random(7);
        std::normal_distribution<float> wobble(0.0f, 2.0f);
        for (int k = 0; k < 36000; ++k)
        {
            const auto lufs = -14.0f + 6.0f * std::sin((float) k / 900.0f) + wobble(random);
            series->momentaryPowers.push_back(std::pow(10.0f, (lufs + 0.691f) / 10.0f));
            series->shortTermPowers.push_back(std::pow(10.0f, (lufs + 0.691f - 1.0f) / 10.0f));
        }
        for (int k = 0; k < 36000; k += 997)
            series->truePeakOvers.push_back({ k, k + 3 });
        series->loudnessRange = { -18.5f, -10.5f };
        r.loudnessSeries = series;
        r.combinedValues[integratedLoudness] = -14.5f;
        r.combinedValues[maxMomentaryLoudness] = -2.0f;
        r.combinedValues[loudnessRange] = 8.0f;
        return r;
    }();
    return result;
}

void drawAnHour(benchmark::State& state)
{
    const auto& result = anHour();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderLoudnessGraph(result, (int) state.range(0), (int) state.range(1)));
}
BENCHMARK(drawAnHour)->Args({ 1200, 500 })->Args({ 804, 313 })->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
