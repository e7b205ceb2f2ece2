// The state of a batch of analyses: the worker pool, the progress of the running job and the
// records the jobs write. Owned by whoever drives analyses (the window's editor, the command
// line); the jobs write into it from the worker threads.
#pragma once

#include "AnalysisResult.h"
#include "AudioFileBatchProcessor.h"

#include <atomic>
#include <mutex>
#include <vector>

class AnalysisBatch
{
public:
    // One worker runs the jobs one after another; more run several files at once, and the
    // collected records are then put back into the order the files were queued in.
    explicit AnalysisBatch(int numThreads = 1);
    ~AnalysisBatch();

    // Starts a batch: drops the running one, empties both lists and queues one job per
    // existing file, sorted by full path ignoring case. A folder among the entries is replaced
    // by its own audio files (a nested start, which replaces what was queued before it).
    // Entries that do not exist are skipped but counted.
    void startAnalysis(const juce::Array<juce::File>& files);

    // Drops the queue and stops the running job; records already written stay.
    void stop();

    struct Progress
    {
        double overall = 0.0;
        double currentFile = 0.0;
    };
    // Both zero when nothing runs.
    Progress observe() const;

    bool isBatchStarted() const;
    int getNumFiles() const { return numFiles; }
    int getNumJobs() const { return batchPool->getNumJobs(); }

    // When a started batch has no jobs left: copies both lists into the displayed ones, clears
    // the started flag and returns true.
    bool collect();

    // Records the jobs have written since the batch started, collected or not.
    size_t getNumRecordsWritten() const;

    // The displayed lists are touched only by the thread that collects.
    std::vector<AnalysisResult>& getDisplayedResults() { return displayedResults; }
    std::vector<AnalysisResult>& getDisplayedFailures() { return displayedFailures; }
    const std::vector<AnalysisResult>& getDisplayedResults() const { return displayedResults; }

    // Called by jobs. The position is the job's place in the queue.
    void setCurrentJobProgress(double progress) { currentJobProgress.store(progress); }
    void addResult(const AnalysisResult& record, int position);
    void addFailure(const AnalysisResult& record, int position);

private:
    void queueFiles(const juce::Array<juce::File>& files);

    std::atomic<bool> batchStarted { false };
    int numFiles = 0;
    int numQueued = 0;
    std::unique_ptr<AudioFileBatchProcessor> batchPool;
    std::atomic<double> currentJobProgress { 0.0 };
    std::vector<AnalysisResult> displayedResults;
    std::vector<AnalysisResult> results;
    std::vector<int> resultPositions;
    std::vector<AnalysisResult> displayedFailures;
    std::vector<AnalysisResult> failures;
    std::vector<int> failurePositions;
    mutable std::recursive_mutex resultsLock;
};
