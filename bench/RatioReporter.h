// Prints Google Benchmark's results as usual, then how two benchmarks of the run compare.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Prints "<sentence> <ratio>x <goal>" with ratio = CPU time of numerator / denominator.
    RatioReporter(std::string numeratorName, std::string denominatorName, std::string sentence, std::string goal)
        : numerator(std::move(numeratorName)), denominator(std::move(denominatorName)), text(std::move(sentence)),
          goalText(std::move(goal))
    {
    }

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
        const auto top = cpuTimePerIteration.find(numerator);
        const auto bottom = cpuTimePerIteration.find(denominator);
        if (top != cpuTimePerIteration.end() && bottom != cpuTimePerIteration.end() && bottom->second > 0.0)
            GetOutputStream() << text << " " << top->second / bottom->second << "x " << goalText << "\n";
    }

private:
    std::string numerator, denominator, text, goalText;
    std::map<std::string, double> cpuTimePerIteration;
};

// Runs the registered benchmarks with a RatioReporter.
inline int runWithRatio(int argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
