#include "AudioFileBatchProcessor.h"

#include "AudioFileInspection.h"
#include "FFmpegAudioFormat.h"

#include <array>
#include <sys/stat.h>

juce::Thread::Priority threadPriorityFromLevel(int level)
{
    if (level <= 1)
        return juce::Thread::Priority::background;
    if (level <= 4)
        return juce::Thread::Priority::low;
    if (level <= 6)
        return juce::Thread::Priority::normal;
    if (level <= 8)
        return juce::Thread::Priority::high;
    return juce::Thread::Priority::highest;
}

//==============================================================================
AudioFileBatchProcessor::Job::Job(const juce::File& fileToAnalyse)
    : juce::ThreadPoolJob(jobNameFor(fileToAnalyse)), file(fileToAnalyse)
{
    setBlockSize(1024);
}

juce::String AudioFileBatchProcessor::Job::jobNameFor(const juce::File& file)
{
    const auto name = file.getFullPathName().fromLastOccurrenceOf(juce::File::getSeparatorString(), false, false);
    return name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name;
}

void AudioFileBatchProcessor::Job::setBlockSize(int numSamples)
{
    blockSize = numSamples;
    if (buffer.getNumSamples() != numSamples)
        buffer.setSize(buffer.getNumChannels(), numSamples, false, false, false);
}

void AudioFileBatchProcessor::Job::processIntBlock(int**, int) {}
void AudioFileBatchProcessor::Job::processFloatBlock(juce::AudioBuffer<float>&, juce::int64) {}
void AudioFileBatchProcessor::Job::fileCannotBeRead(const juce::String&) {}

std::unique_ptr<juce::AudioFormatReader> AudioFileBatchProcessor::Job::openReader()
{
    const auto inspection = AudioFileInspection::inspect(file);
    if (inspection.problem.isNotEmpty())
    {
        fileCannotBeRead(inspection.problem);
        return {};
    }

    // A private set of formats: each job runs on its own and shares nothing with the others.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    formats.registerFormat(new FFmpegAudioFormat(), false);

    bool someFormatAccepted = false;
    juce::String streamError;
    for (auto* format : formats)
    {
        if (!format->canHandleFile(file))
            continue;
        someFormatAccepted = true;
        auto stream = std::make_unique<juce::FileInputStream>(file);
        if (stream->failedToOpen())
        {
            streamError = stream->getStatus().getErrorMessage();
            continue;
        }
        if (auto* reader = format->createReaderFor(stream.release(), true))
        {
            std::unique_ptr<juce::AudioFormatReader> opened(reader);
            const auto available =
                inspection.getFramesAvailable((int) reader->numChannels, (int) reader->bitsPerSample);
            if (available >= 0 && available < reader->lengthInSamples)
            {
                juce::Logger::writeToLog("AudioFileBatchProcessor: " + file.getFullPathName()
                                         + " is cut short: it holds " + juce::String(available) + " of "
                                         + juce::String(reader->lengthInSamples)
                                         + " samples; measuring those it holds");
                reader->lengthInSamples = available;
            }
            return opened;
        }
    }

    // A path that vanished or turned into a folder meanwhile is no file of this batch.
    if (!file.existsAsFile())
        return {};
    if (!someFormatAccepted)
        fileCannotBeRead("Not a WAV, AIFF, FLAC, MP3, AAC, ALAC, Vorbis, Opus, WavPack or WMA file");
    else if (streamError.isNotEmpty())
        fileCannotBeRead("The file could not be opened: " + streamError);
    else if (const auto reason = FFmpegAudioFormat::whyNotReadable(file); reason.isNotEmpty())
        fileCannotBeRead(reason);
    else
        fileCannotBeRead("The file is damaged or holds no audio that can be decoded");
    return {};
}

juce::ThreadPoolJob::JobStatus AudioFileBatchProcessor::Job::runJob()
{
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return jobHasFinished;

    // Opening a pipe or a device would wait for a writer or read forever.
    struct stat status;
    if (stat(file.getFullPathName().toRawUTF8(), &status) != 0 || !S_ISREG(status.st_mode))
    {
        fileCannotBeRead("Not a regular file");
        return jobHasFinished;
    }

    // Threads inherit the floating-point mode of the thread that made them; measure with the
    // default one (denormals kept) wherever the pool was created.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);

    auto reader = openReader();
    if (reader == nullptr)
        return jobHasFinished;

    lengthInSamples = reader->lengthInSamples;
    sampleRate = reader->sampleRate;
    bitsPerSample = (juce::int32) reader->bitsPerSample;
    usesFloatingPointData = reader->usesFloatingPointData;
    numChannels = (juce::int32) reader->numChannels;
    codec = FFmpegAudioFormat::codecNameOf(*reader);
    lossyCodec = FFmpegAudioFormat::isLossy(*reader);

    // Files of more than two channels are refused before the first block; a header claiming
    // thousands of channels must not allocate for them. The readers sign-extend a 16-bit channel
    // field, so a damaged one of 0x8000 or more arrives negative.
    const auto bufferChannels = numChannels >= 1 && numChannels <= 2 ? numChannels : 0;
    if (buffer.getNumChannels() != bufferChannels || buffer.getNumSamples() != blockSize)
        buffer.setSize(bufferChannels, blockSize);

    prepareAnalysis();
    readBlocks(*reader);
    reader.reset();

    if (!shouldExit())
        finishAnalysis();
    return jobHasFinished;
}

void AudioFileBatchProcessor::Job::readBlocks(juce::AudioFormatReader& reader)
{
    for (auto remaining = lengthInSamples; remaining > 0;)
    {
        if (shouldExit())
            return;

        auto numSamples = (int) std::min<juce::int64>(blockSize, remaining);
        const auto start = lengthInSamples - remaining;
        if (buffer.getNumSamples() != numSamples)
            buffer.setSize(buffer.getNumChannels(), numSamples, false, false, true);

        // One decode serves both views: the raw integers first, then converted in place exactly
        // as the reader's own float read converts them.
        std::array<int*, 2> channels {};
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels[(size_t) c] = reinterpret_cast<int*>(buffer.getWritePointer(c));
        if (!reader.read(channels.data(), buffer.getNumChannels(), start, numSamples, false))
        {
            fileCannotBeRead("The audio could not be read from sample " + juce::String(start) + " on");
            signalJobShouldExit();
            return;
        }
        // A decoder can reach the end of its stream before the length its container announced:
        // the file ends there.
        if (reader.lengthInSamples < start + numSamples)
        {
            if (!FFmpegAudioFormat::lengthIsEstimate(reader))
                juce::Logger::writeToLog("AudioFileBatchProcessor: " + file.getFullPathName()
                                         + " is cut short: it holds " + juce::String(reader.lengthInSamples) + " of "
                                         + juce::String(lengthInSamples) + " samples; measuring those it holds");
            lengthInSamples = reader.lengthInSamples;
            remaining = numSamples = (int) std::max<juce::int64>(0, lengthInSamples - start);
            if (numSamples == 0)
                return;
            buffer.setSize(buffer.getNumChannels(), numSamples, true, false, true);
        }
        processIntBlock(channels.data(), numSamples);
        if (!usesFloatingPointData)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::convertFixedToFloat(buffer.getWritePointer(c), channels[(size_t) c],
                                                                 1.0f / (float) 0x7fffffff, numSamples);

        if (shouldExit())
            return;
        processFloatBlock(buffer, start);
        remaining -= numSamples;
    }
}

//==============================================================================
AudioFileBatchProcessor::AudioFileBatchProcessor(int numThreads, int threadPriority)
    : pool(numThreads, 0, threadPriorityFromLevel(threadPriority))
{
}

AudioFileBatchProcessor::~AudioFileBatchProcessor()
{
    cancelJobs(true);
}

void AudioFileBatchProcessor::addJob(std::unique_ptr<Job> job)
{
    pool.addJob(job.release(), true);
}

bool AudioFileBatchProcessor::cancelJobs(bool interruptRunningJobs)
{
    return pool.removeAllJobs(interruptRunningJobs, 5000);
}

int AudioFileBatchProcessor::getNumJobs() const
{
    return pool.getNumJobs();
}
