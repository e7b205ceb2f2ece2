// Starting, stopping and collecting batches.
#include "AudioFixtures.h"
#include "BatchRunner.h"
#include "TestFolders.h"

#include "analysis/AMX2Processor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AudioFixtures;

namespace
{
// Each test writes its takes into the fixture's own temporary folder, so file names can repeat
// across tests without clashing.
class AnalysisBatchTest : public ::testing::Test
{
protected:
    // The layout fields are channels, sample rate, bits and floating point. A mono 22.05 kHz
    // 16-bit take keeps files small, and the seed makes takes of the same length differ. Takes
    // under ten seconds come back as failures, which the tests use to get a refused file.
    juce::File writeTake(const juce::String& name, double seconds, juce::int64 seed = 1)
    {
        const PcmLayout layout { 1, 22050.0, 16, false };
        return writeWav(folder.get().getChildFile(name), music(layout, seconds, seed), layout);
    }

    // Long enough that a stop lands while it is being measured.
    juce::File writeLongTake(const juce::String& name)
    {
        // 240 s of stereo 96 kHz gives 23,040,000 frames per channel. That is enough work that the
        // first file is still being measured when the test acts on it.
        const PcmLayout layout { 2, 96000.0, 16, false };
        return writeWav(folder.get().getChildFile(name), sine(layout, 240.0, 440.0, 0.5), layout);
    }

    // Polls the condition every millisecond. It returns false only once the millisecond counter
    // has passed the deadline, so a hung batch fails the test instead of blocking it.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep(1);
        }
        return true;
    }

    ScopedTemporaryFolder folder;
};

// Keeps the records' order, so comparing the returned vectors checks both which files produced
// records and the order they came in.
std::vector<juce::String> namesOf(const std::vector<AnalysisResult>& records)
{
    std::vector<juce::String> names;
    for (const auto& r : records)
        names.push_back(r.file.getFileName());
    return names;
}
} // namespace

TEST_F(AnalysisBatchTest, MissingFileInTheMiddleLeavesNoRecordAndTheBatchCompletes)
{
    const auto first = writeTake("a.wav", 10.5);
    const auto missing = folder.get().getChildFile("b.wav");
    const auto last = writeTake("c.wav", 60.0); // twenty blocks: progress is seen close to its end

    AnalysisBatch batch;
    // The files go in as c, b, a, yet the results are expected as a, c. The displayed records come
    // out sorted by file name, not in the order given.
    batch.startAnalysis({ last, missing, first });
    EXPECT_EQ(batch.getNumFiles(), 3);
    double highest = 0.0;
    // collect() returns false while the batch runs; the loop samples the overall progress on every
    // pass until the batch has finished.
    while (!batch.collect())
    {
        highest = std::max(highest, batch.observe().overall);
        juce::Thread::sleep(1);
    }
    // The missing file counts as done: the last file's progress carries the bar up to the end.
    EXPECT_GT(highest, 0.9);
    EXPECT_LE(highest, 1.0);
    // The missing file appears in neither list: it leaves no result and no failure.
    EXPECT_EQ(namesOf(batch.getDisplayedResults()), (std::vector<juce::String> { "a.wav", "c.wav" }));
    EXPECT_TRUE(batch.getDisplayedFailures().empty());
    EXPECT_FALSE(batch.isBatchStarted());
    // Nothing runs any more: the progress bars rest at zero.
    EXPECT_EQ(batch.observe().overall, 0.0);
}

TEST_F(AnalysisBatchTest, StopDuringTheFirstFileRecordsNothingAndCollectsNothing)
{
    const auto longTake = writeLongTake("a long.wav");
    const auto queued = writeTake("b.wav", 10.5);

    AnalysisBatch batch;
    batch.startAnalysis({ longTake, queued });
    // Waiting for the current file's progress to rise above zero makes the stop land while the
    // long take is being measured, not before it starts.
    ASSERT_TRUE(waitUntil([&] { return batch.observe().currentFile > 0.0; }));
    batch.stop();

    EXPECT_FALSE(batch.isBatchStarted());
    // After stop() no jobs are left and no record was written, so collect() has nothing to hand
    // over.
    EXPECT_EQ(batch.getNumJobs(), 0);
    EXPECT_EQ(batch.getNumRecordsWritten(), 0u);
    EXPECT_FALSE(batch.collect());
    EXPECT_TRUE(batch.getDisplayedResults().empty());
}

TEST_F(AnalysisBatchTest, NewBatchReplacesTheRunningOne)
{
    const auto longTake = writeLongTake("a long.wav");
    const auto shortTake = writeTake("b.wav", 10.5);
    const auto refused = writeTake("c.wav", 2.0);

    AnalysisBatch batch;
    batch.startAnalysis({ longTake });
    ASSERT_TRUE(waitUntil([&] { return batch.observe().currentFile > 0.0; }));
    // Starting again while the long take is still measured drops it. Its record never appears, and
    // the file count is that of the new batch.
    batch.startAnalysis({ shortTake, refused });
    EXPECT_EQ(batch.getNumFiles(), 2);
    ASSERT_TRUE(waitUntil([&] { return batch.collect(); }));
    EXPECT_EQ(namesOf(batch.getDisplayedResults()), std::vector<juce::String> { "b.wav" });
    // The 2 s take is under ten seconds, so it ends as a failure.
    EXPECT_EQ(namesOf(batch.getDisplayedFailures()), std::vector<juce::String> { "c.wav" });
}

TEST_F(AnalysisBatchTest, ParallelJobsGiveTheSameRecordsInTheSameOrder)
{
    juce::Array<juce::File> files;
    // Durations run from 10.0 to 12.5 s, and the seeds 0 to 5 give each take its own content.
    for (int i = 0; i < 6; ++i)
        files.add(writeTake("take " + juce::String(i) + ".wav", 10.0 + i * 0.5, i));
    files.add(writeTake("take 2b.wav", 3.0)); // refused: too short
    files.add(writeTake("Take 4b.wav", 4.0));

    // The same files go through one worker and then four, and both outcomes must match.
    const auto serial = runBatch(files, 1);
    const auto parallel = runBatch(files, 4);
    ASSERT_EQ(serial.results.size(), 6u);
    EXPECT_EQ(namesOf(serial.failures), (std::vector<juce::String> { "take 2b.wav", "Take 4b.wav" }));
    EXPECT_EQ(namesOf(parallel.results), namesOf(serial.results));
    EXPECT_EQ(namesOf(parallel.failures), namesOf(serial.failures));
    for (size_t i = 0; i < serial.results.size(); ++i)
    {
        const auto& a = serial.results[i];
        const auto& b = parallel.results[i];
        // memcmp over the whole arrays demands bit-identical floats. Running files in parallel
        // must not change any value, not even its rounding.
        EXPECT_EQ(std::memcmp(a.combinedValues.data(), b.combinedValues.data(), sizeof(a.combinedValues)), 0);
        EXPECT_EQ(std::memcmp(a.channelValues.data(), b.channelValues.data(), sizeof(a.channelValues)), 0);
    }
}

TEST_F(AnalysisBatchTest, FolderEntryStandsForItsOwnAudioFiles)
{
    const auto album = folder.get().getChildFile("album");
    album.createDirectory();
    const PcmLayout layout { 1, 22050.0, 16, false };
    writeWav(album.getChildFile("2.wav"), music(layout, 10.5, 2), layout);
    writeWav(album.getChildFile("1.wav"), music(layout, 10.5, 1), layout);
    album.getChildFile("notes.txt").replaceWithText("liner notes");
    album.getChildFile("sub").createDirectory();
    writeWav(album.getChildFile("sub/3.wav"), music(layout, 10.5, 3), layout);

    // Only the folder's own audio files count. notes.txt and sub/3.wav give neither a result nor a
    // failure, and 1.wav comes before 2.wav although it was written second.
    const auto outcome = runBatch({ album });
    EXPECT_EQ(namesOf(outcome.results), (std::vector<juce::String> { "1.wav", "2.wav" }));
    EXPECT_TRUE(outcome.failures.empty());
}

namespace
{
// A job that counts the jobs alive, and that hangs without reading or measuring on a file named
// "stuck.wav" until it is let go, as a reader caught in a loop would.
class ProbeJob : public AMX2Processor::AMXJob
{
public:
    // Each construction raises the live count and lifts mostAlive to it. When
    // compare_exchange_weak fails it reloads most, so the loop ends as soon as another job has
    // already stored a count as high or higher.
    ProbeJob(const juce::File& f, AnalysisBatch& batch, AnalysisBatch::Ticket ticket, std::atomic<int>& aliveCount,
             std::atomic<int>& mostAlive, std::atomic<bool>& letGo)
        : AMXJob(f, batch, ticket), alive(aliveCount), letGoOfStuckFiles(letGo)
    {
        const auto now = ++alive;
        for (auto most = mostAlive.load(); now > most && !mostAlive.compare_exchange_weak(most, now);)
            ;
    }
    ~ProbeJob() override { --alive; }

private:
    // On stuck.wav the job sleeps in 10 ms steps up to 3000 times, about 30 s, unless letGo is set
    // first.
    void prepareAnalysis() override
    {
        if (getFile().getFileName() == "stuck.wav")
            for (int i = 0; i < 3000 && !letGoOfStuckFiles; ++i)
                juce::Thread::sleep(10);
        AMXJob::prepareAnalysis();
    }

    std::atomic<int>& alive;
    std::atomic<bool>& letGoOfStuckFiles;
};

struct ProbeJobs
{
    // These counters are referenced by every job the factory makes, so this struct must outlive
    // the batch and any job it abandoned.
    std::atomic<int> alive { 0 }, mostAlive { 0 };
    std::atomic<bool> letGo { false };

    AnalysisBatch::JobFactory factory()
    {
        return [this](const juce::File& f, AnalysisBatch& batch, AnalysisBatch::Ticket ticket)
        { return std::make_unique<ProbeJob>(f, batch, ticket, alive, mostAlive, letGo); };
    }
};
} // namespace

TEST_F(AnalysisBatchTest, AFileThatHoldsItsWorkerIsAbandonedAndTheNextOneRuns)
{
    const auto first = writeTake("a.wav", 10.5, 1);
    const auto stuck = writeTake("stuck.wav", 10.5, 2);
    const auto last = writeTake("z.wav", 10.5, 3);

    ProbeJobs jobs;
    {
        AnalysisBatch batch(1, jobs.factory());
        // A stall limit of 300 ms is what the failure message reports as 0.3 seconds.
        batch.setStallLimit(300);
        batch.startAnalysis({ first, stuck, last });
        // The stuck job would hold the only worker for 30 s.
        ASSERT_TRUE(waitUntil([&] { return batch.collect(); }, 15000));
        EXPECT_EQ(namesOf(batch.getDisplayedResults()), (std::vector<juce::String> { "a.wav", "z.wav" }));
        ASSERT_EQ(namesOf(batch.getDisplayedFailures()), std::vector<juce::String> { "stuck.wav" });
        EXPECT_EQ(batch.getDisplayedFailures().front().errorMessage,
                  "The analysis made no progress for 0.3 seconds and was abandoned");

        // When it comes back at last, it adds nothing.
        jobs.letGo = true;
        batch.startAnalysis({ last });
        ASSERT_TRUE(waitUntil([&] { return batch.collect(); }));
        EXPECT_EQ(namesOf(batch.getDisplayedResults()), std::vector<juce::String> { "z.wav" });
        EXPECT_TRUE(batch.getDisplayedFailures().empty());
    }
    // Once the batch is destroyed every job, the abandoned one included, has been deleted.
    EXPECT_EQ(jobs.alive, 0);
}

TEST_F(AnalysisBatchTest, JobsAreMadeOnlyWhenAWorkerIsAboutToBeFree)
{
    juce::Array<juce::File> files;
    // Names are padded to two digits, "take 00" to "take 23". Every third take (i % 3 == 0) lasts
    // 2 s and is refused: 8 failures and 16 results.
    for (int i = 0; i < 24; ++i)
        files.add(writeTake("take " + juce::String(i).paddedLeft('0', 2) + ".wav", i % 3 == 0 ? 2.0 : 10.0, i));

    for (const int threads : { 1, 2 })
    {
        SCOPED_TRACE(threads);
        ProbeJobs jobs;
        AnalysisBatch batch(threads, jobs.factory());
        batch.startAnalysis(files);
        ASSERT_TRUE(waitUntil([&] { return batch.collect(); }));
        // Every file must leave exactly one record, either a result or a failure.
        EXPECT_EQ(batch.getDisplayedResults().size() + batch.getDisplayedFailures().size(), 24u);
        // Each worker's running job, and one that ended and waits to be deleted.
        EXPECT_LE(jobs.mostAlive, 2 * threads);
    }
}
