#include "AnalysisBatch.h"

#include "AMX2Processor.h"
#include "AudioFileDiscovery.h"

#include <numeric>

namespace
{
// The pool's priority on the 0..10 scale: above normal work, below the audio of other programs.
constexpr int batchThreadPriority = 8;

void sortByPosition(std::vector<AnalysisResult>& records, const std::vector<int>& positions)
{
    if (std::is_sorted(positions.begin(), positions.end()))
        return;
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    std::vector<AnalysisResult> sorted;
    sorted.reserve(records.size());
    for (auto index : order)
        sorted.push_back(records[index]);
    records = std::move(sorted);
}
} // namespace

AnalysisBatch::AnalysisBatch(int numThreads)
    : batchPool(std::make_unique<AudioFileBatchProcessor>(std::max(1, numThreads), batchThreadPriority))
{
}

AnalysisBatch::~AnalysisBatch()
{
    // The jobs write into the lists: stop them before the lists go.
    batchPool.reset();
}

void AnalysisBatch::startAnalysis(const juce::Array<juce::File>& files)
{
    batchPool->cancelJobs(true);
    {
        const std::lock_guard<std::recursive_mutex> lock(resultsLock);
        failures.clear();
        failurePositions.clear();
        results.clear();
        resultPositions.clear();
    }
    numFiles = files.size();
    numQueued = 0;

    auto sorted = files;
    if (sorted.size() > 1)
        AudioFileDiscovery::sortByFullPath(sorted);
    queueFiles(sorted);
    batchStarted = true;
}

void AnalysisBatch::queueFiles(const juce::Array<juce::File>& files)
{
    for (const auto& file : files)
    {
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            batchPool->addJob(std::make_unique<AMX2Processor::AMXJob>(file, *this, numQueued++));
        else if (file.isDirectory())
            startAnalysis(AudioFileDiscovery::findAudioFilesOf(file));
    }
}

void AnalysisBatch::stop()
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    batchPool->cancelJobs(true);
    batchStarted = false;
}

AnalysisBatch::Progress AnalysisBatch::observe() const
{
    Progress progress;
    const auto numJobs = batchPool->getNumJobs();
    if (numFiles > 0 && numJobs > 0)
    {
        progress.currentFile = currentJobProgress.load();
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
    if (!batchStarted || batchPool->getNumJobs() > 0)
        return false;

    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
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

void AnalysisBatch::addResult(const AnalysisResult& record, int position)
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    results.push_back(record);
    resultPositions.push_back(position);
}

void AnalysisBatch::addFailure(const AnalysisResult& record, int position)
{
    const std::lock_guard<std::recursive_mutex> lock(resultsLock);
    failures.push_back(record);
    failurePositions.push_back(position);
}
