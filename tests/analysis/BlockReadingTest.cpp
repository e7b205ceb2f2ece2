// How the job base reads a file: block lengths, and one decode giving both the raw integers and
// exactly the floats the reader's own float read gives.
#include "AudioFixtures.h"
#include "TestFolders.h"

#include "analysis/AudioFileBatchProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <unistd.h>
#include <utime.h>

using namespace AudioFixtures;

namespace
{
// Keeps everything the base hands to the hooks.
class RecordingJob : public AudioFileBatchProcessor::Job
{
public:
    // The block length is only stored here and handed to setBlockSize in prepareAnalysis. That
    // hook is also where the channel count and the float flag are read, so every recording below
    // assumes it runs before any block hook.
    RecordingJob(const juce::File& f, int blockLength) : Job(f), requestedBlockSize(blockLength) {}

    // One entry per processFloatBlock call, in call order. blockStarts holds the matching start
    // samples, so entry i of each list describes the same block.
    std::vector<int> blockLengths;
    std::vector<juce::int64> blockStarts;
    // Each channel's integers from every processIntBlock call, appended in order. The tests
    // compare this against the Samples written to the file.
    Samples rawSamples;
    std::vector<std::vector<float>> floatSamples;
    bool finished = false;
    bool floatingPoint = false;
    juce::String failure;
    // Runs once, at the start of the second float block, so a test can alter the file partway
    // through a read. A file that fits in one block never triggers it.
    std::function<void()> afterFirstBlock;

private:
    void prepareAnalysis() override
    {
        setBlockSize(requestedBlockSize);
        // Both sample stores get one vector per channel here. The block hooks loop over these
        // sizes, so channel pointers past numChannels are never read; if a block came before this
        // hook, nothing would be recorded.
        rawSamples.resize((size_t) numChannels);
        floatSamples.resize((size_t) numChannels);
        floatingPoint = usesFloatingPointData;
    }

    // Copies numSamples values from each channel pointer. The integers are kept as the base
    // delivers them, with no conversion.
    void processIntBlock(int** channels, int numSamples) override
    {
        for (size_t c = 0; c < rawSamples.size(); ++c)
            rawSamples[c].insert(rawSamples[c].end(), channels[c], channels[c] + numSamples);
    }

    void processFloatBlock(juce::AudioBuffer<float>& block, juce::int64 startSample) override
    {
        // A size of 1 means exactly one block has been recorded, so the callback fires before the
        // second block is stored and never again. For example, with 96000 frames in blocks of
        // 8000, it fires with eleven blocks still to come.
        if (blockLengths.size() == 1 && afterFirstBlock)
            afterFirstBlock();
        blockLengths.push_back(block.getNumSamples());
        blockStarts.push_back(startSample);
        for (size_t c = 0; c < floatSamples.size(); ++c)
            floatSamples[c].insert(floatSamples[c].end(), block.getReadPointer((int) c),
                                   block.getReadPointer((int) c) + block.getNumSamples());
    }

    // finished and failure are the two outcomes the tests tell apart. A refused read must set
    // failure and leave finished false.
    void finishAnalysis() override { finished = true; }
    void fileCannotBeRead(const juce::String& reason) override { failure = reason; }

    int requestedBlockSize;
};

// What the reader's own float read delivers for the whole file.
std::vector<std::vector<float>> readAsFloats(const juce::File& file)
{
    // A fresh manager with the basic formats, separate from the job's own reader. The file's
    // extension steers which format it tries.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // An unreadable file yields no channels. The caller's size check then fails instead of
    // comparing against nothing.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer((int) reader->numChannels, (int) reader->lengthInSamples);
    // The whole file is read in one call from sample 0. The two true flags take both the reader's
    // left and right channels, so a mono file fills its single channel.
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<std::vector<float>> result;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        result.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + buffer.getNumSamples());
    return result;
}

// Compares bit patterns with memcmp instead of ==, so 0.0 and -0.0 count as different and
// identical NaNs count as equal. Unequal sizes return false before any bytes are compared.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
} // namespace

TEST(BlockReading, OneDecodeGivesTheRawIntegersAndBitIdenticalFloats)
{
    ScopedTemporaryFolder folder;
    struct Case
    {
        const char* name;
        PcmLayout layout;
        juce::File (*write)(const juce::File&, const Samples&, const PcmLayout&);
    };
    // A captureless lambda converts to the plain function pointer that Case::write needs. That is
    // also why the functions passed directly must have the same signature.
    auto wav = [](const juce::File& f, const Samples& s, const PcmLayout& l) { return writeWav(f, s, l); };
    auto rf64 = [](const juce::File& f, const Samples& s, const PcmLayout& l)
    {
        WavOptions options;
        options.rf64 = true;
        return writeWav(f, s, l, options);
    };
    auto littleEndianAiff = [](const juce::File& f, const Samples& s, const PcmLayout& l)
    { return writeBytes(f, makeAiff(l, encodeSampleBytes(s, l, false), -1, "sowt")); };
    auto floatAiff = [](const juce::File& f, const Samples& s, const PcmLayout& l)
    { return writeBytes(f, makeAiff(l, encodeSampleBytes(s, l, true), -1, "fl32")); };
    const Case cases[] = {
        { "8-bit WAV", { 2, 44100.0, 8, false }, wav },
        { "16-bit WAV", { 2, 44100.0, 16, false }, wav },
        { "24-bit WAV", { 2, 44100.0, 24, false }, wav },
        { "32-bit WAV", { 2, 44100.0, 32, false }, wav },
        { "32-bit float WAV", { 2, 44100.0, 32, true }, wav },
        { "16-bit AIFF", { 2, 44100.0, 16, false }, writeAiff },
        { "24-bit AIFF", { 1, 44100.0, 24, false }, writeAiff },
        { "32-bit AIFF", { 2, 44100.0, 32, false }, writeAiff },
        { "16-bit FLAC", { 2, 44100.0, 16, false }, writeFlac },
        { "24-bit FLAC", { 1, 44100.0, 24, false }, writeFlac },
        { "20-bit FLAC", { 2, 44100.0, 20, false }, writeFlacOfAnyDepth },
        { "16-bit RF64 WAV", { 2, 44100.0, 16, false }, rf64 },
        { "little-endian AIFF", { 2, 44100.0, 24, false }, littleEndianAiff },
        { "float AIFF", { 2, 44100.0, 32, true }, floatAiff },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One second at 44100 Hz is 44100 frames. With the 10000-frame blocks used below, that
        // gives four full blocks and a last one of 4100, so block boundaries and a short final
        // block are crossed in every case.
        const auto samples = music(c.layout, 1.0, 3);
        const auto file = c.write(folder.get().getChildFile("take"), samples, c.layout);
        // The extension decides which format is tried first.
        const auto named = file.withFileExtension(juce::String(c.name).endsWith("WAV")    ? "wav"
                                                  : juce::String(c.name).endsWith("AIFF") ? "aiff"
                                                                                          : "flac");
        // From here on only named is used. The test reads the file under the extension that
        // matches its case name.
        file.moveFileTo(named);

        RecordingJob job(named, 10000);
        job.runJob();
        ASSERT_TRUE(job.finished);
        // The integer path must reproduce exactly the values the file was written from.
        EXPECT_EQ(job.rawSamples, samples);
        // The reference comes from an independent float read of the same file. The job's float
        // blocks must match it bit for bit, not just approximately.
        const auto expected = readAsFloats(named);
        ASSERT_EQ(expected.size(), job.floatSamples.size());
        for (size_t ch = 0; ch < expected.size(); ++ch)
            EXPECT_TRUE(sameBits(job.floatSamples[ch], expected[ch])) << "channel " << ch;
        // Removing the file gives each case a clean folder before the next file is written and
        // renamed.
        named.deleteFile();
    }
}

TEST(BlockReading, BlocksCoverTheFileAndOnlyTheLastMayBeShorter)
{
    ScopedTemporaryFolder folder;
    const PcmLayout layout { 1, 8000.0, 16, false };
    struct Case
    {
        int numFrames;
        std::vector<int> expectedLengths;
    };
    for (const auto& c :
         { Case { 3000, { 1000, 1000, 1000 } }, Case { 3001, { 1000, 1000, 1000, 1 } }, Case { 999, { 999 } } })
    {
        SCOPED_TRACE(c.numFrames);
        // The duration is frames divided by the rate, so 3000 frames at 8000 Hz gives 0.375
        // seconds. The sine is expected to yield exactly numFrames frames.
        const auto samples = sine(layout, c.numFrames / layout.sampleRate, 100.0, 0.5);
        const auto file = writeWav(folder.get().getChildFile("blocks.wav"), samples, layout);
        // Blocks of 1000: 3001 frames give three full blocks and one of a single frame, and 999
        // frames give one block of 999.
        RecordingJob job(file, 1000);
        job.runJob();
        EXPECT_TRUE(job.finished);
        EXPECT_EQ(job.blockLengths, c.expectedLengths);
        // Block i starts at i times 1000. For example, the single-frame block of the 3001 case
        // starts at 3000.
        for (size_t i = 0; i < job.blockStarts.size(); ++i)
            EXPECT_EQ(job.blockStarts[i], (juce::int64)(i * 1000));
    }
}

TEST(BlockReading, FileChangedWhileItIsReadIsRefused)
{
    ScopedTemporaryFolder folder;
    const PcmLayout layout { 2, 8000.0, 16, false };
    // Twelve seconds at 8000 Hz is 96000 frames, which the 8000-frame job blocks below split into
    // twelve.
    const auto samples = music(layout, 12.0, 4);
    auto aiff = [](const juce::File& f, const Samples& s, const PcmLayout& l) { return writeAiff(f, s, l); };
    auto wav = [](const juce::File& f, const Samples& s, const PcmLayout& l) { return writeWav(f, s, l); };

    const auto cutTo = [](const juce::File& file, juce::int64 size)
    { ASSERT_EQ(truncate(file.getFullPathName().toRawUTF8(), (off_t) size), 0); };
    const auto overwriteLastByte = [](const juce::File& file)
    {
        // Opening the existing file and moving to its last byte overwrites that byte in place. The
        // size stays the same, so only the content and the modification time can show the change.
        juce::FileOutputStream out(file);
        out.setPosition(file.getSize() - 1);
        out.writeByte(1);
    };
    const struct
    {
        const char* name;
        const char* fileName;
        juce::File (*write)(const juce::File&, const Samples&, const PcmLayout&);
        std::function<void(const juce::File&)> change;
    } cases[] = {
        { "WAV cut to half", "cut.wav", wav, [&](const juce::File& f) { cutTo(f, f.getSize() / 2); } },
        { "AIFF cut to half", "cut.aif", aiff, [&](const juce::File& f) { cutTo(f, f.getSize() / 2); } },
        { "FLAC cut to half", "cut.flac", writeFlac, [&](const juce::File& f) { cutTo(f, f.getSize() / 2); } },
        { "WAV rewritten in place", "rewritten.wav", wav, overwriteLastByte },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = c.write(folder.get().getChildFile(c.fileName), samples, layout);
        // An old time stamp, so that the change shows whatever the clock's resolution.
        const utimbuf old { 1000000000, 1000000000 };
        // Access and modification times are both set to one old second, so any later write leaves
        // a newer time stamp.
        ASSERT_EQ(utime(file.getFullPathName().toRawUTF8(), &old), 0);

        RecordingJob job(file, 8000);
        // Captures c and file by reference. This is valid because the callback only runs inside
        // runJob, while both are still alive.
        job.afterFirstBlock = [&] { c.change(file); };
        job.runJob();
        EXPECT_FALSE(job.finished);
        // The exact message passed to fileCannotBeRead is checked, and finishAnalysis must not
        // have run.
        EXPECT_EQ(job.failure, "The file changed while it was analysed");
    }
}

TEST(BlockReading, JobIsNamedAfterTheFileWithoutItsExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    for (const auto& c :
         { Case { "/music/01 Intro.wav", "01 Intro" }, Case { "/music/Take.2.final.flac", "Take.2.final" },
           Case { "/music/no extension", "no extension" }, Case { "/music.d/plain", "plain" } })
        EXPECT_EQ(AudioFileBatchProcessor::Job::jobNameFor(juce::File(c.path)), c.name) << c.path;
}
