// Runs one job per audio file on worker threads. A job opens its file, reads it in blocks and
// hands every block to the hooks of a concrete job.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

struct AudioFileInspection;
class FileViewStream;

// Maps a priority on a 0 (lowest) to 10 (highest) scale onto the priorities this JUCE knows.
juce::Thread::Priority threadPriorityFromLevel(int level);

class AudioFileBatchProcessor
{
public:
    class Job : public juce::ThreadPoolJob
    {
    public:
        explicit Job(const juce::File& fileToAnalyse);

        const juce::File& getFile() const { return file; }

        // The job name: the file name without its extension.
        static juce::String jobNameFor(const juce::File& file);

        void setBlockSize(int numSamples);

        JobStatus runJob() override;

        // The millisecond counter at the job's last sign of life: a read from its file or a block
        // measured. 0 before it started.
        juce::uint32 getLastActivity() const { return lastActivity.load(); }

    protected:
        // Called once the reader is open; may change the block size or request a stop.
        virtual void prepareAnalysis() = 0;
        // The block's raw samples: left-justified integers, or a float file's bit patterns.
        virtual void processIntBlock(int** channels, int numSamples);
        // The same block as floats in -1..+1; startSample counts from the start of the file.
        virtual void processFloatBlock(juce::AudioBuffer<float>& block, juce::int64 startSample);
        // Called only when the whole file was read without a stop request.
        virtual void finishAnalysis() = 0;
        // The file exists but cannot be measured: no format accepts it, it cannot be read, its
        // structure is damaged, its audio cannot be read or holds samples that are no numbers,
        // or it changed while it was read. Not called for a path that is missing or not a file.
        virtual void fileCannotBeRead(const juce::String& reason);

        juce::File file;
        juce::int32 blockSize = -1;
        juce::int64 lengthInSamples = -1;
        double sampleRate = -1.0;
        juce::int32 bitsPerSample = -1;
        bool usesFloatingPointData = false;
        juce::int32 numChannels = -1; // the reader's; the buffer is only given channels up to two
        juce::String codec;           // "PCM", "FLAC", "MP3", ...
        bool lossyCodec = false;
        // The length the file's header or container announced, when the file holds less audio
        // (a copy or recording cut short); -1 otherwise.
        juce::int64 claimedLength = -1;
        // A compressed stream whose last frame was cut or damaged: lengthInSamples ends with the
        // last whole frame, and the broken one is not measured.
        bool lastFrameDamaged = false;
        juce::AudioBuffer<float> buffer;

    private:
        std::unique_ptr<juce::AudioFormatReader> openReader(const AudioFileInspection& inspection);
        void readBlocks(juce::AudioFormatReader& reader);
        // False, after saying so, when a block holds a sample that is no number (float files).
        bool samplesAreFinite(int* const* channels, int numSamples, juce::int64 start);
        void fail(const juce::String& reason);

        std::atomic<juce::uint32> lastActivity { 0 };
        FileViewStream* stream = nullptr; // owned by the reader
    };

    AudioFileBatchProcessor(int numThreads, int threadPriority);
    ~AudioFileBatchProcessor();

    // The pool owns the job and deletes it when it has run or was removed.
    void addJob(std::unique_ptr<Job> job);
    // Drops queued jobs, asks running ones to stop and waits up to 5 s; false on timeout.
    bool cancelJobs(bool interruptRunningJobs);
    // Queued and running jobs.
    int getNumJobs() const;

private:
    juce::ThreadPool pool;
};
