#include "AudioFileBatchProcessor.h"

#include "AudioFileInspection.h"
#include "FFmpegAudioFormat.h"
#include "FileViewStream.h"
#include "TimeText.h"

#include "platform/FileSystem.h"

#include <array>
#include <optional>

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

void AudioFileBatchProcessor::Job::fail(const juce::String& reason)
{
    fileCannotBeRead(reason);
    signalJobShouldExit();
}

namespace
{
void logNote(const juce::File& file, const juce::String& text)
{
    juce::Logger::writeToLog("AudioFileBatchProcessor: " + file.getFullPathName() + text);
}

// The file as it stands, when it is a regular file.
std::optional<Platform::FileState> stateOfRegularFile(const juce::File& file)
{
    const auto state = Platform::stateOf(file);
    if (state.kind != Platform::FileKind::regularFile)
        return std::nullopt;
    return state;
}

const juce::String fileChanged = "The file changed while it was analysed";
} // namespace

std::unique_ptr<juce::AudioFormatReader> AudioFileBatchProcessor::Job::openReader(const AudioFileInspection& inspection)
{
    // A private set of formats: each job runs on its own and shares nothing with the others.
    juce::AudioFormatManager formats;
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new juce::FlacAudioFormat(), false);
    formats.registerFormat(new FFmpegAudioFormat(), false);

    FileViewStream::Watch watch;
    watch.shouldStop = [this] { return shouldExit(); };
    watch.lastRead = &lastActivity;

    bool someFormatAccepted = false;
    juce::String streamError;
    for (auto* format : formats)
    {
        if (!format->canHandleFile(file))
            continue;
        someFormatAccepted = true;
        // A reader of a format the inspection walks sees only the inspection's view of the file,
        // never a chunk the inspection has not bounded.
        if (!inspection.suits(*format))
            continue;
        auto view = std::make_unique<FileViewStream>(file, inspection.view, watch);
        if (view->failedToOpen())
        {
            streamError = view->getStatus().getErrorMessage();
            continue;
        }
        auto* viewStream = view.get();
        if (auto* reader = format->createReaderFor(view.release(), true))
        {
            std::unique_ptr<juce::AudioFormatReader> opened(reader);
            stream = viewStream;
            if (inspection.note.isNotEmpty())
                logNote(file, ": " + inspection.note);
            if (inspection.framesAvailable >= 0)
            {
                if (inspection.framesAvailable < inspection.framesClaimed)
                    claimedLength = inspection.framesClaimed;
                reader->lengthInSamples = inspection.framesAvailable;
            }
            if (const auto announced = FFmpegAudioFormat::announcedLength(*reader); announced > reader->lengthInSamples)
                claimedLength = announced;
            lastFrameDamaged = FFmpegAudioFormat::lastFrameWasDamaged(*reader);
            return opened;
        }
    }

    // A stop while the header was read, or a path that vanished or turned into a folder
    // meanwhile: no file of this batch.
    if (shouldExit() || !file.existsAsFile())
        return {};
    if (!someFormatAccepted)
        fail("Not a WAV, AIFF, FLAC, MP3, AAC, ALAC, Vorbis, Opus, WavPack or WMA file");
    else if (streamError.isNotEmpty())
        fail("The file could not be opened: " + streamError);
    else if (const auto reason = FFmpegAudioFormat::whyNotReadable(file); reason.isNotEmpty())
        fail(reason);
    else
        fail("The file is damaged or holds no audio that can be decoded");
    return {};
}

juce::ThreadPoolJob::JobStatus AudioFileBatchProcessor::Job::runJob()
{
    lastActivity = juce::Time::getMillisecondCounter();
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return jobHasFinished;

    // Opening a pipe or a device would wait for a writer or read forever.
    const auto before = stateOfRegularFile(file);
    if (!before)
    {
        fail("Not a regular file");
        return jobHasFinished;
    }

    // Threads inherit the floating-point mode of the thread that made them; measure with the
    // default one (denormals kept) wherever the pool was created.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(false);

    AudioFileInspection inspection;
    {
        juce::FileInputStream in(file);
        if (in.failedToOpen())
        {
            fail("The file could not be opened: " + in.getStatus().getErrorMessage());
            return jobHasFinished;
        }
        inspection = AudioFileInspection::inspect(in);
    }
    if (inspection.problem.isNotEmpty())
    {
        fail(inspection.problem);
        return jobHasFinished;
    }

    auto reader = openReader(inspection);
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
    stream = nullptr;

    // Audio read while the file was rewritten or copied in is not the file's audio.
    if (!shouldExit() && stateOfRegularFile(file) != before)
        fail(fileChanged);

    if (!shouldExit())
        finishAnalysis();
    return jobHasFinished;
}

bool AudioFileBatchProcessor::Job::samplesAreFinite(int* const* channels, int numSamples, juce::int64 start)
{
    // A float whose exponent bits are all set is an infinity or a NaN.
    constexpr juce::uint32 exponentBits = 0x7f800000;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = reinterpret_cast<const juce::uint32*>(channels[c]);
        for (int i = 0; i < numSamples; ++i)
        {
            if ((samples[i] & exponentBits) != exponentBits)
                continue;
            // The first such sample in time, whichever channel holds it.
            auto first = i;
            auto channel = c;
            for (int other = c + 1; other < buffer.getNumChannels(); ++other)
                for (int k = 0; k < first; ++k)
                    if ((reinterpret_cast<const juce::uint32*>(channels[other])[k] & exponentBits) == exponentBits)
                    {
                        first = k;
                        channel = other;
                        break;
                    }
            const auto value = reinterpret_cast<const juce::uint32*>(channels[channel])[first];
            const bool isNaN = (value & 0x007fffff) != 0;
            const auto where = TimeText::position(start + first, sampleRate)
                               + (buffer.getNumChannels() == 2 ? (channel == 0 ? " (left channel)" : " (right channel)")
                                                               : juce::String());
            fail(juce::String("The audio holds ") + (isNaN ? "a NaN (not a number)" : "an infinite") + " sample at "
                 + where + "; a file with NaN or infinite samples cannot be measured");
            return false;
        }
    }
    return true;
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
            if (!shouldExit())
                fail("The audio could not be read from sample " + juce::String(start) + " on");
            return;
        }
        if (shouldExit())
            return;
        if (stream != nullptr && stream->fileEndedEarly())
        {
            fail(fileChanged);
            return;
        }
        // A decoder can reach the end of its stream before the length its container announced:
        // the file ends there.
        if (reader.lengthInSamples < start + numSamples)
        {
            if (!FFmpegAudioFormat::lengthIsEstimate(reader))
                claimedLength = std::max(claimedLength, lengthInSamples);
            lengthInSamples = reader.lengthInSamples;
            remaining = numSamples = (int) std::max<juce::int64>(0, lengthInSamples - start);
            if (numSamples == 0)
                return;
            buffer.setSize(buffer.getNumChannels(), numSamples, true, false, true);
        }
        if (usesFloatingPointData && !samplesAreFinite(channels.data(), numSamples, start))
            return;
        processIntBlock(channels.data(), numSamples);
        if (!usesFloatingPointData)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::convertFixedToFloat(buffer.getWritePointer(c), channels[(size_t) c],
                                                                 1.0f / (float) 0x7fffffff, numSamples);

        if (shouldExit())
            return;
        processFloatBlock(buffer, start);
        lastActivity = juce::Time::getMillisecondCounter();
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
