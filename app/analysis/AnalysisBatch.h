// The state of a batch of analyses: the worker pool, the progress of the running job and the
// records the jobs write. Owned by whoever drives analyses (the window's editor, the command
// line); the jobs write into it from the worker threads.
//
// Jobs are made only when a worker is about to be free, so a batch of ten thousand files holds
// no more than a few jobs (and their meters) at a time. A watchdog abandons a job that shows no
// sign of progress for too long: its file gets a failure record and the next file runs on a
// fresh worker, so one file can never hold the batch for good.
#pragma once

#include "AnalysisResult.h"
#include "AudioFileBatchProcessor.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace AMX2Processor
{
class AMXJob;
}

class AnalysisBatch : private juce::Thread
{
public:
    // Which batch a job belongs to and its place in that batch's queue.
    struct Ticket
    {
        int generation = 0;
        int position = 0;
    };

    // Makes the job of one file; the default makes an AMX2Processor::AMXJob.
    using JobFactory = std::function<std::unique_ptr<AMX2Processor::AMXJob>(const juce::File&, AnalysisBatch&, Ticket)>;

    // One worker runs the jobs one after another; more run several files at once, and the
    // collected records are then put back into the order the files were queued in.
    explicit AnalysisBatch(int numThreads = 1, JobFactory makeJob = {});
    ~AnalysisBatch() override;

    // Starts a batch: drops the running one, empties both lists and queues one job per
    // existing file, sorted by full path ignoring case. A folder among the entries is replaced
    // by its own audio files (a nested start, which replaces what was queued before it).
    // Entries that do not exist are skipped but counted.
    void startAnalysis(const juce::Array<juce::File>& files);

    // Drops the queue and stops the running job; records already written stay, and the stopped
    // job writes none.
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
    // Files of the batch not yet finished: queued, or running.
    int getNumJobs() const;

    // When a started batch has no jobs left: copies both lists into the displayed ones, clears
    // the started flag and returns true.
    bool collect();

    // Records the jobs have written since the batch started, collected or not.
    size_t getNumRecordsWritten() const;

    // The displayed lists are touched only by the thread that collects.
    std::vector<AnalysisResult>& getDisplayedResults() { return displayedResults; }
    std::vector<AnalysisResult>& getDisplayedFailures() { return displayedFailures; }
    const std::vector<AnalysisResult>& getDisplayedResults() const { return displayedResults; }

    // How long a job may show no sign of progress (no read from its file, no block measured)
    // before it is abandoned.
    void setStallLimit(int milliseconds) { stallLimitMs = milliseconds; }
    static constexpr int defaultStallLimitMs = 60000;

    // Called by jobs. A job of a batch that was stopped, replaced or gave up on it writes
    // nothing.
    void setCurrentJobProgress(double progress) { currentJobProgress.store(progress); }
    void addResult(const AnalysisResult& record, Ticket ticket);
    void addFailure(const AnalysisResult& record, Ticket ticket);
    void jobStarted(AudioFileBatchProcessor::Job& job, Ticket ticket);
    void jobEnded(AudioFileBatchProcessor::Job& job, Ticket ticket);

private:
    struct PendingFile
    {
        juce::File file;
        int position = 0;
    };
    struct RunningJob
    {
        AudioFileBatchProcessor::Job* job = nullptr;
        Ticket ticket;
        juce::uint32 startedAt = 0;
    };

    void queueFiles(const juce::Array<juce::File>& files);
    // Hands jobs to the pool while workers are free; the caller holds resultsLock.
    void feed();
    bool counts(Ticket ticket) const;
    void run() override;
    void abandonStalledJobs();

    const int numThreads;
    JobFactory makeJob;
    std::atomic<int> stallLimitMs { defaultStallLimitMs };

    std::atomic<bool> batchStarted { false };
    int numFiles = 0;
    int numQueued = 0;
    int generation = 0;
    std::deque<PendingFile> pending;
    int jobsInFlight = 0; // handed to the pool, not yet ended or abandoned
    std::vector<RunningJob> running;
    std::set<int> abandonedPositions;
    std::unique_ptr<AudioFileBatchProcessor> batchPool;
    // Pools left to a job that would not stop; they are waited for when the batch goes.
    std::vector<std::unique_ptr<AudioFileBatchProcessor>> abandonedPools;
    std::atomic<double> currentJobProgress { 0.0 };
    std::vector<AnalysisResult> displayedResults;
    std::vector<AnalysisResult> results;
    std::vector<int> resultPositions;
    std::vector<AnalysisResult> displayedFailures;
    std::vector<AnalysisResult> failures;
    std::vector<int> failurePositions;
    mutable std::recursive_mutex resultsLock;
};
