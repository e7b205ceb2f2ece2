/*
 * Runs a batch of analyses. startAnalysis and stop raise generation under resultsLock, so every
 * ticket held by older jobs stops counting, then cancel the pool outside the lock. feed hands at
 * most numThreads jobs to the pool, and each job's jobEnded lowers jobsInFlight and feeds the
 * next, so jobs are made only as workers free up. The watchdog thread writes a failure for any
 * running job silent beyond the stall limit and puts a fresh pool in place. collect copies the
 * records once no jobs remain and sorts them back into queue order.
 */
#include "AnalysisBatch.h"

#include "AMX2Processor.h"
#include "AudioFileDiscovery.h"

#include <numeric>

namespace
{
// The pool's priority on the 0..10 scale: above normal work, below the audio of other programs.
constexpr int batchThreadPriority = 8;
constexpr int watchdogIntervalMs = 100;

void sortByPosition(std::vector<AnalysisResult>& records, const std::vector<int>& positions)
{
    if (std::is_sorted(positions.begin(), positions.end()))
        return;
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t { 0 });
    // Sorts indices, not records, and keeps equal positions in arrival order. Positions {2, 0, 1}
    // give the order {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    std::vector<AnalysisResult> sorted;
    sorted.reserve(records.size());
    for (auto index : order)
        sorted.push_back(records[index]);
    records = std::move(sorted);
}

juce::String secondsText(int milliseconds)
{
    // 60000 gives "60 seconds" and 1500 gives "1.5 seconds".
    if (milliseconds % 1000 == 0)
        return juce::String(milliseconds / 1000) + " seconds";
    return juce::String(milliseconds / 1000.0, 1) + " seconds";
}

std::unique_ptr<AudioFileBatchProcessor> makePool(int numThreads)
{
    return std::make_unique<AudioFileBatchProcessor>(numThreads, batchThreadPriority);
}
} // namespace

AnalysisBatch::AnalysisBatch(int threads, JobFactory factory)
    : juce::Thread("Analysis watchdog"), numThreads(std::max(1, threads)), makeJob(std::move(factory)),
      batchPool(makePool(numThreads))
{
    if (!makeJob)
        makeJob = [](const juce::File& file, AnalysisBatch& batch, Ticket ticket)
        { return std::make_unique<AMX2Processor::AMXJob>(file, batch, ticket); };
    // The watchdog runs for the batch's whole life, whether or not a batch is started.
    startThread(juce::Thread::Priority::low);
}

AnalysisBatch::~AnalysisBatch()
{
    // The watchdog is stopped first, so no pool is abandoned or replaced while the batch is torn
    // down.
    stopThread(5000);
    {
        // Jobs that end from here on queue no others.
        const std::lock_guard<std::recursive_mutex> lock(resultsLock);
        ++generation;
        pending.clear();
    }
    // The jobs write into the lists: stop them before the lists go.
    batchPool.reset();
    abandonedPools.clear();
}

void AnalysisBatch::startAnalysis(const juce::Array<juce::File>& files)
{
    AudioFileBatchProcessor* poolToCancel = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(resultsLock);
        ++generation;
        pending.clear();
        jobsInFlight = 0;
        abandonedPositions.clear();
        failures.clear();
        failurePositions.clear();
        results.clear();
        resultPositions.clear();
        // The pointer is taken under the lock because the watchdog may swap batchPool. Cancelling
        // happens outside the lock because waiting jobs take resultsLock in jobEnded from their
        // own threads.
        poolToCancel = batchPool.get();
    }
    // Jobs of the old batch may still end while this waits; they write nothing any more.
    poolToCancel->cancelJobs(true);
    currentJobProgress = 0.0;
    // Every entry is counted, including ones that do not exist and are never queued.
    numFiles = files.size();
    numQueued = 0;

    auto sorted = files;
    if (sorted.size() > 1)
        AudioFileDiscovery::sortByFullPath(sorted);
    queueFiles(sorted);
    // Set only after queueing, so collect cannot finish a batch whose jobs are still being queued.
    batchStarted = true;
}

void AnalysisBatch::queueFiles(const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
    {
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
        {
            const std::lock_guard<std::recursive_mutex> lock(resultsLock);
            pending.push_back({ file, numQueued++ });
        }
        else if (file.isDirectory())
        {
            // The folder's files replace the whole batch and any entries after the folder are
            // ignored. The nested call sets batchStarted itself.
            startAnalysis(AudioFileDiscovery::findAudioFilesOf(file));
            return;
        }
    }
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    feed();
}

void AnalysisBatch::feed()
{
    while (jobsInFlight < numThreads && !pending.empty())
    {
        const auto next = pending.front();
        pending.pop_front();
        ++jobsInFlight;
        // The ticket takes the generation in force when the job is made, not when its file was
        // queued.
        batchPool->addJob(makeJob(next.file, *this, { generation, next.position }));
    }
}

void AnalysisBatch::stop()
{
    AudioFileBatchProcessor* poolToCancel = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(resultsLock);
        ++generation;
        pending.clear();
        // Reset because old jobs still ending no longer count, so their jobEnded never lowers
        // this.
        jobsInFlight = 0;
        batchStarted = false;
        poolToCancel = batchPool.get();
    }
    poolToCancel->cancelJobs(true);
}

int AnalysisBatch::getNumJobs() const
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    return (int) pending.size() + jobsInFlight;
}

AnalysisBatch::Progress AnalysisBatch::observe() const
{
    Progress progress;
    const auto numJobs = getNumJobs();
    if (numFiles > 0 && numJobs > 0)
    {
        progress.currentFile = currentJobProgress.load();
        // Unfinished files include the running ones. For example, 10 files with 3 jobs left and
        // the current one half done give (7 + 0.5) / 10 = 0.75.
        progress.overall = ((double) (numFiles - numJobs) + progress.currentFile) / (double) numFiles;
    }
    return progress;
}

bool AnalysisBatch::isBatchStarted() const
{
    return batchStarted;
}

bool AnalysisBatch::collect()
{
    if (!batchStarted || getNumJobs() > 0)
        return false;

    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    // Copies: the batch's own lists keep their records until the next start.
    displayedResults = results;
    sortByPosition(displayedResults, resultPositions);
    displayedFailures = failures;
    sortByPosition(displayedFailures, failurePositions);
    batchStarted = false;
    return true;
}

size_t AnalysisBatch::getNumRecordsWritten() const
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    return results.size() + failures.size();
}

bool AnalysisBatch::counts(Ticket ticket) const
{
    // A ticket counts only for the current generation and only when its position was not
    // abandoned.
    return ticket.generation == generation && abandonedPositions.count(ticket.position) == 0;
}

void AnalysisBatch::addResult(const AnalysisResult& record, Ticket ticket)
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    if (!counts(ticket))
        return;
    results.push_back(record);
    resultPositions.push_back(ticket.position);
}

void AnalysisBatch::addFailure(const AnalysisResult& record, Ticket ticket)
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    if (!counts(ticket))
        return;
    failures.push_back(record);
    failurePositions.push_back(ticket.position);
}

void AnalysisBatch::jobStarted(AudioFileBatchProcessor::Job& job, Ticket ticket)
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    running.push_back({ &job, ticket, juce::Time::getMillisecondCounter() });
}

void AnalysisBatch::jobEnded(AudioFileBatchProcessor::Job& job, Ticket ticket)
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    // Removed whatever the ticket, so the watchdog never inspects a job that has ended.
    running.erase(std::remove_if(running.begin(), running.end(), [&](const RunningJob& r) { return r.job == &job; }),
                  running.end());
    if (!counts(ticket))
        return;
    // Only counting jobs free a slot. A stopped or abandoned one was already taken off
    // jobsInFlight.
    --jobsInFlight;
    feed();
}

void AnalysisBatch::run()
{
    while (!threadShouldExit())
    {
        wait(watchdogIntervalMs);
        abandonStalledJobs();
    }
}

void AnalysisBatch::abandonStalledJobs()
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    const auto now = juce::Time::getMillisecondCounter();
    const auto limit = stallLimitMs.load();
    for (const auto& r : running)
    {
        // The later of its start and its last sign of life; the counter may wrap.
        const auto lastActivity = r.job->getLastActivity();
        // The unsigned difference cast to int survives the counter wrapping. For example, a start
        // of 4294967000 and activity at 200 give +496, so the activity is the later one.
        const auto lastSeen = (int) (lastActivity - r.startedAt) > 0 ? lastActivity : r.startedAt;
        // An abandoned job stays in running until it ends, and this check skips it once its
        // position is abandoned.
        if (!counts(r.ticket) || (int) (now - lastSeen) <= limit)
            continue;

        // Its worker may never come back: the rest of the batch goes on on a fresh one.
        abandonedPositions.insert(r.ticket.position);
        failures.push_back(AnalysisResult::failure(r.job->getFile(), "The analysis made no progress for "
                                                                         + secondsText(limit) + " and was abandoned"));
        failurePositions.push_back(r.ticket.position);
        r.job->signalJobShouldExit();
        --jobsInFlight;
        // The old pool stays alive in abandonedPools because its worker may still be running the
        // job.
        abandonedPools.push_back(std::move(batchPool));
        batchPool = makePool(numThreads);
        juce::Logger::writeToLog("AnalysisBatch: abandoned the analysis of " + r.job->getFile().getFullPathName());
    }
    // Fills the freed slots on the new pool right away.
    feed();
}
