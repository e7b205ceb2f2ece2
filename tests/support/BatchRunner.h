// Runs a batch of analyses to the end and hands back what it collected.
#pragma once

#include "analysis/AnalysisBatch.h"

#include <gtest/gtest.h>

struct BatchOutcome
{
    std::vector<AnalysisResult> results;
    std::vector<AnalysisResult> failures;
    bool finished = false;
};

// Polls collect() every 5 ms until it reports the batch done or timeoutMs runs out; on time-out it
// records a test failure, stops the batch and returns empty lists.
inline BatchOutcome runBatch(const juce::Array<juce::File>& files, int numThreads = 1, int timeoutMs = 300000)
{
    AnalysisBatch batch(numThreads);
    batch.startAnalysis(files);
    BatchOutcome outcome;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The assignment keeps collect()'s last answer in finished, so after the loop it tells which
    // of the two conditions ended it.
    while (!(outcome.finished = batch.collect()) && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(5);
    if (!outcome.finished)
    {
        ADD_FAILURE() << "the batch did not finish within " << timeoutMs << " ms";
        batch.stop();
        return outcome;
    }
    outcome.results = batch.getDisplayedResults();
    outcome.failures = batch.getDisplayedFailures();
    return outcome;
}

// The one record a single file leaves: a result or a failure.
inline AnalysisResult analyseOne(const juce::File& file)
{
    const auto outcome = runBatch({ file });
    // A batch that timed out leaves no record, and the fallback failure below is returned.
    EXPECT_EQ(outcome.results.size() + outcome.failures.size(), 1u) << file.getFullPathName();
    if (!outcome.results.empty())
        return outcome.results.front();
    if (!outcome.failures.empty())
        return outcome.failures.front();
    return AnalysisResult::failure(file, "(no record)");
}
