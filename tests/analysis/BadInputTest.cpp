// Damaged, lying and foreign inputs: every existing file leaves exactly one record (a failure
// with a reason, or a measurement of the audio the file really holds) and no batch hangs.
#include "AudioFixtures.h"
#include "BatchRunner.h"
#include "Ffmpeg.h"
#include "SameMeasurement.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace AudioFixtures;

namespace
{
// Long enough to pass the length check, so that only the damage under test decides.
const PcmLayout smallMono { 1, 8000.0, 16, false };
// Just over 10 s, so these files pass the "Length is less than 10 seconds" check.
constexpr double measurableSeconds = 10.5;

// The largest value a signed 32-bit field can hold; with allOnes, every bit of the field is set.
constexpr juce::uint32 hugeSize = 0x7fffffff;
constexpr juce::uint32 allOnes = 0xffffffff;

// Damage must be refused at once; a regression should fail here rather than hang the suite.
constexpr int quickTimeoutMs = 20000;
// Whole files are decoded, and CI also runs under AddressSanitizer.
constexpr int slowTimeoutMs = 300000;

// Byte offsets in the files makeWav and makeAiff write.
constexpr size_t wavRiffSize = 4, wavFmtSize = 16, wavChannels = 22, wavSampleRate = 24, wavBitsPerSample = 34,
                 wavDataSize = 40;
// aiffAfterComm is where the chunk that follows COMM begins: COMM starts at aiffFirstChunk (12),
// and its 8-byte header plus the standard 18-byte body end at 38.
constexpr size_t aiffFormSize = 4, aiffCommSize = 16, aiffNumFrames = 22, aiffSsndSize = 42, aiffFirstChunk = 12,
                 aiffChannels = 20, aiffAfterComm = 38;
// In a FLAC stream: the first metadata block header and the low 32 bits of its total samples.
constexpr size_t flacFirstBlockHeader = 4, flacTotalSamplesLow = 22;

// Overwrites numBytes bytes at offset with value, most significant byte first when bigEndian. For
// example, 0x1234 in two little-endian bytes becomes 0x34, 0x12. Bytes past the end are skipped,
// so a cut file never grows.
juce::MemoryBlock withField(juce::MemoryBlock bytes, size_t offset, juce::uint32 value, int numBytes, bool bigEndian)
{
    for (int i = 0; i < numBytes && offset + (size_t) i < bytes.getSize(); ++i)
    {
        const int shift = bigEndian ? 8 * (numBytes - 1 - i) : 8 * i;
        bytes[offset + (size_t) i] = (char) ((value >> shift) & 0xff);
    }
    return bytes;
}

// Keeps at most numBytes bytes; asking for more than the block holds returns it whole.
juce::MemoryBlock firstBytes(const juce::MemoryBlock& bytes, size_t numBytes)
{
    return juce::MemoryBlock(bytes.getData(), std::min(numBytes, bytes.getSize()));
}

// A 440 Hz sine at amplitude 0.5, written little-endian as WAV requires.
juce::MemoryBlock sineWav(const PcmLayout& layout, double seconds, const WavOptions& options = {})
{
    return makeWav(layout, encodeSampleBytes(sine(layout, seconds, 440.0, 0.5), layout, false), options);
}

// The same sine written big-endian, as AIFF requires.
juce::MemoryBlock sineAiff(const PcmLayout& layout, double seconds)
{
    return makeAiff(layout, encodeSampleBytes(sine(layout, seconds, 440.0, 0.5), layout, true));
}

// A chunk spliced in between COMM and SSND, with the FORM size kept true.
juce::MemoryBlock withAiffChunkAfterComm(const juce::MemoryBlock& aiff, const char* id, juce::uint32 claimedSize,
                                         const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    // Copies the header up to the end of COMM, then writes the new chunk with its claimed size,
    // which may differ from the length of its body.
    out.write(aiff.getData(), aiffAfterComm);
    out.write(id, 4);
    out.writeIntBigEndian((int) claimedSize);
    out << body;
    out.write(static_cast<const char*>(aiff.getData()) + aiffAfterComm, aiff.getSize() - aiffAfterComm);
    const auto block = out.getMemoryBlock();
    // The FORM size counts everything after its own 8-byte id and size, so it is the new total
    // minus 8.
    return withField(block, aiffFormSize, (juce::uint32)(block.getSize() - 8), 4, true);
}

// A chunk after the data chunk, as LIST chunks usually sit, with the RIFF size kept true.
juce::MemoryBlock withWavChunkAtEnd(const juce::MemoryBlock& wav, const char* id, juce::uint32 claimedSize,
                                    const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    out << wav;
    out.write(id, 4);
    out.writeInt((int) claimedSize);
    out << body;
    const auto block = out.getMemoryBlock();
    // As for AIFF, the RIFF size is the total minus the 8 bytes of "RIFF" and the size field.
    return withField(block, wavRiffSize, (juce::uint32)(block.getSize() - 8), 4, false);
}

juce::MemoryBlock contentsOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

// The fixed seed 1234 yields the same bytes on every run, so a failure can be reproduced.
juce::MemoryBlock noise(size_t numBytes)
{
    juce::Random random(1234);
    juce::MemoryBlock bytes(numBytes);
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    return bytes;
}

// Where the first frame starts: after the last metadata block; 0 when that cannot be found.
size_t flacAudioStart(const juce::MemoryBlock& flac)
{
    // Anything without the "fLaC" marker, or shorter than 8 bytes, yields 0.
    const auto* bytes = static_cast<const juce::uint8*>(flac.getData());
    if (flac.getSize() < 8 || std::memcmp(bytes, "fLaC", 4) != 0)
        return 0;
    for (size_t position = 4; position + 4 <= flac.getSize();)
    {
        // Bit 7 of a block header's first byte marks the last metadata block; the next three bytes
        // give the big-endian length of its body. For example, a 34-byte block at 4 moves the
        // position to 42.
        const bool last = (bytes[position] & 0x80) != 0;
        position +=
            4 + (((size_t) bytes[position + 1] << 16) | ((size_t) bytes[position + 2] << 8) | bytes[position + 3]);
        // 0 is also returned when the last block claims to run past the end.
        if (last)
            return position <= flac.getSize() ? position : 0;
    }
    return 0;
}

std::vector<const AnalysisResult*> recordsOf(const BatchOutcome& outcome, const juce::File& file)
{
    std::vector<const AnalysisResult*> found;
    // Both lists are searched, so a file that was recorded twice, or both measured and refused, is
    // caught.
    for (const auto* list : { &outcome.results, &outcome.failures })
        for (const auto& record : *list)
            if (record.file == file)
                found.push_back(&record);
    return found;
}

// The file's single record, or null after reporting that there was none or more than one.
const AnalysisResult* onlyRecordOf(const BatchOutcome& outcome, const juce::File& file)
{
    const auto found = recordsOf(outcome, file);
    if (found.size() == 1)
        return found.front();
    ADD_FAILURE() << file.getFileName() << " left " << found.size() << " records instead of one";
    return nullptr;
}

// A refusal counts as a test failure and yields null, so the callers can skip the comparison and
// still see the reason.
const AnalysisResult* onlyMeasurementOf(const BatchOutcome& outcome, const juce::File& file)
{
    const auto* record = onlyRecordOf(outcome, file);
    if (record != nullptr && record->isFailure())
    {
        ADD_FAILURE() << file.getFileName() << " was refused: " << record->errorMessage;
        return nullptr;
    }
    return record;
}

// How strictly the expected text is matched against a failure's reason.
enum class Reason
{
    exactly,
    startsWith,
    contains,
    anyText
};

void expectReason(const juce::String& actual, Reason kind, const juce::String& text)
{
    // Even with anyText, a reason must contain more than white space.
    EXPECT_TRUE(actual.trim().isNotEmpty()) << "an empty reason";
    switch (kind)
    {
        case Reason::exactly:
            EXPECT_EQ(actual, text);
            break;
        case Reason::startsWith:
            EXPECT_TRUE(actual.startsWith(text)) << actual << "\ndoes not start with\n" << text;
            break;
        case Reason::contains:
            EXPECT_TRUE(actual.containsIgnoreCase(text)) << actual << "\ndoes not contain\n" << text;
            break;
        case Reason::anyText:
            break;
    }
}

// The one failure a file on its own must leave.
void expectRefusedAlone(const juce::File& file, Reason kind, const juce::String& text)
{
    // A batch that does not finish fails the test before any record is inspected.
    const auto outcome = runBatch({ file }, 1, quickTimeoutMs);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.results.empty()) << "measured instead of refused";
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures.front().file.getFullPathName(), file.getFullPathName());
    expectReason(outcome.failures.front().errorMessage, kind, text);
}

// Measures the first file and the others in one batch; each other must measure exactly as the
// first, which holds the same audio intact.
// notes: per case after the first, the text of the note it must carry alone, or "" for none.
void expectEachMeasuresLikeTheFirst(const juce::Array<juce::File>& files, const juce::StringArray& caseNames,
                                    const juce::StringArray& notes = {})
{
    const auto outcome = runBatch(files, 2, slowTimeoutMs);
    ASSERT_TRUE(outcome.finished);
    const auto* expected = onlyMeasurementOf(outcome, files[0]);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(expected->numChannels, 2);
    for (int i = 1; i < files.size(); ++i)
    {
        SCOPED_TRACE(caseNames[i - 1]);
        if (const auto* record = onlyMeasurementOf(outcome, files[i]))
        {
            expectSameMeasurement(*record, *expected);
            if (notes.isEmpty())
                continue;
            if (notes[i - 1].isEmpty())
                EXPECT_TRUE(record->notes.empty()) << record->notes.front().text;
            else
                EXPECT_EQ(record->notes, std::vector<ResultNote>({ { "cut-short", notes[i - 1] } }));
        }
    }
}
} // namespace

TEST(BadInput, UnmeasurableFilesLeaveOneFailureWithAReason)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    // Patches one field of an otherwise valid 10.5 s mono WAV, so that field alone decides the
    // outcome.
    const auto wavWithField = [](size_t offset, juce::uint32 value, int numBytes)
    { return withField(sineWav(smallMono, measurableSeconds), offset, value, numBytes, false); };

    const struct
    {
        const char* name;
        std::function<juce::File(const juce::File&)> make;
        Reason reason;
        const char* text;
    } cases[] = {
        { "12-bit PCM WAV",
          [](const juce::File& f) {
              return writeBytes(f.getChildFile("12bit.wav"), sineWav({ 1, 8000.0, 12 }, measurableSeconds));
          },
          Reason::exactly, "Unsupported bit depth: 12" },
        { "20-bit PCM WAV",
          [](const juce::File& f) {
              return writeBytes(f.getChildFile("20bit.wav"), sineWav({ 1, 8000.0, 20 }, measurableSeconds));
          },
          Reason::exactly, "Unsupported bit depth: 20" },
        { "three channels",
          [](const juce::File& f) {
              return writeBytes(f.getChildFile("3ch.wav"), sineWav({ 3, 8000.0, 16 }, measurableSeconds));
          },
          Reason::exactly, "Unsupported nubmer of channels: 3" },
        { "no channels",
          [&](const juce::File& f) { return writeBytes(f.getChildFile("0ch.wav"), wavWithField(wavChannels, 0, 2)); },
          Reason::anyText, "" },
        // The readers sign-extend the 16-bit field: these arrive as negative counts.
        { "WAV channel field 0xFFFF",
          [&](const juce::File& f)
          { return writeBytes(f.getChildFile("ffffch.wav"), wavWithField(wavChannels, 0xffff, 2)); },
          Reason::anyText, "" },
        { "AIFF channel field 0x8001",
          [](const juce::File& f)
          {
              const auto aiff = sineAiff(smallMono, measurableSeconds);
              return writeBytes(f.getChildFile("8001ch.aif"), withField(aiff, aiffChannels, 0x8001, 2, true));
          },
          Reason::anyText, "" },
        { "sample rate 0",
          [&](const juce::File& f) { return writeBytes(f.getChildFile("0hz.wav"), wavWithField(wavSampleRate, 0, 4)); },
          Reason::anyText, "" },
        { "sample rate 0xFFFFFFFF",
          [&](const juce::File& f)
          { return writeBytes(f.getChildFile("ffffffffhz.wav"), wavWithField(wavSampleRate, allOnes, 4)); },
          Reason::anyText, "" },
        // The reader accepts this rate: only the analysis can refuse it.
        { "sample rate 0x7FFFFFFF",
          [&](const juce::File& f)
          { return writeBytes(f.getChildFile("7fffffffhz.wav"), wavWithField(wavSampleRate, hugeSize, 4)); },
          Reason::startsWith, "Unsupported sample rate: " },
        { "64-bit float WAV",
          [](const juce::File& f)
          {
              const auto wav = sineWav({ 1, 8000.0, 32, true }, measurableSeconds);
              // The samples are 32-bit float but the header is patched to say 64 bits, so the
              // claim is refused before any data is read.
              return writeBytes(f.getChildFile("64bit.wav"), withField(wav, wavBitsPerSample, 64, 2, false));
          },
          Reason::exactly, "Unsupported bit depth: 64" },
        { "64-bit integer WAV",
          [](const juce::File& f)
          {
              const auto wav = sineWav({ 1, 8000.0, 32, false }, measurableSeconds);
              return writeBytes(f.getChildFile("64bit-int.wav"), withField(wav, wavBitsPerSample, 64, 2, false));
          },
          Reason::exactly, "Unsupported bit depth: 64" },
        // Float tags over integer samples: read as float bit patterns they would measure +686 dBTP.
        { "float tag over 16-bit samples",
          [](const juce::File& f)
          {
              WavOptions options;
              options.formatTag = 3;
              // Format tag 3 marks float over samples that are really 16-bit integers.
              return writeBytes(f.getChildFile("float16.wav"), sineWav(smallMono, measurableSeconds, options));
          },
          Reason::exactly, "Unsupported bit depth: 16" },
        { "float tag over 8-bit samples",
          [](const juce::File& f)
          {
              WavOptions options;
              options.formatTag = 3;
              return writeBytes(f.getChildFile("float8.wav"),
                                sineWav({ 1, 8000.0, 8, false }, measurableSeconds, options));
          },
          Reason::exactly, "Unsupported bit depth: 8" },
        { "extensible float GUID over 24-bit samples",
          [](const juce::File& f)
          {
              WavOptions options;
              options.extensibleSubFormat = 3;
              return writeBytes(f.getChildFile("float24.wav"),
                                sineWav({ 2, 8000.0, 24, false }, measurableSeconds, options));
          },
          Reason::exactly, "Unsupported bit depth: 24" },
        { "extensible float GUID, 64 bits",
          [](const juce::File& f)
          {
              WavOptions options;
              options.extensibleSubFormat = 3;
              const auto wav = sineWav({ 1, 8000.0, 32, true }, measurableSeconds, options);
              return writeBytes(f.getChildFile("float64x.wav"), withField(wav, wavBitsPerSample, 64, 2, false));
          },
          Reason::exactly, "Unsupported bit depth: 64" },
        { "AIFF-C fl32 over 16-bit samples",
          [](const juce::File& f)
          {
              const auto bytes = encodeSampleBytes(sine(smallMono, measurableSeconds, 440.0, 0.5), smallMono, true);
              return writeBytes(f.getChildFile("fl32-16.aifc"), makeAiff(smallMono, bytes, -1, "fl32"));
          },
          Reason::exactly, "Unsupported bit depth: 16" },
        { "AIFF-C fl64",
          [](const juce::File& f)
          {
              const PcmLayout layout { 1, 8000.0, 32, true };
              const auto bytes = encodeSampleBytes(sine(layout, measurableSeconds, 440.0, 0.5), layout, true);
              // The header claims 64-bit "fl64" while the body holds 32-bit floats.
              return writeBytes(f.getChildFile("fl64.aif"), makeAiff({ 1, 8000.0, 64, true }, bytes, -1, "fl64"));
          },
          Reason::exactly, "Unsupported bit depth: 64" },
        { "12-bit PCM AIFF",
          [](const juce::File& f)
          {
              const PcmLayout layout { 1, 8000.0, 12, false };
              const auto bytes = encodeSampleBytes(sine(layout, measurableSeconds, 440.0, 0.5), layout, true);
              return writeBytes(f.getChildFile("12bit.aif"), makeAiff(layout, bytes));
          },
          Reason::exactly, "Unsupported bit depth: 12" },
        { "empty file named .wav", [](const juce::File& f) { return writeBytes(f.getChildFile("empty.wav"), {}); },
          Reason::anyText, "" },
        { "text named .wav",
          [](const juce::File& f)
          {
              const auto file = f.getChildFile("text.wav");
              // Text content under an audio name; only the reason being non-empty is checked.
              file.replaceWithText("Track list\n1. Intro\n2. Outro\n");
              return file;
          },
          Reason::anyText, "" },
        { "text named .flac",
          [](const juce::File& f)
          {
              const auto file = f.getChildFile("text.flac");
              file.replaceWithText("Track list\n1. Intro\n2. Outro\n");
              return file;
          },
          Reason::anyText, "" },
        { "garbage named .aif",
          [](const juce::File& f)
          {
              juce::Random random(1234);
              juce::MemoryBlock bytes(4096);
              random.fillBitsRandomly(bytes.getData(), bytes.getSize());
              return writeBytes(f.getChildFile("garbage.aif"), bytes);
          },
          Reason::anyText, "" },
        // Decodable content: the name alone decides.
        { "WAV named .mid",
          [](const juce::File& f)
          { return writeBytes(f.getChildFile("x.mid"), sineWav(smallMono, measurableSeconds)); },
          Reason::exactly, "Not a WAV, AIFF, FLAC, MP3, AAC, ALAC, Vorbis, Opus, WavPack or WMA file" },
        { "WAV named .mp3",
          [](const juce::File& f)
          { return writeBytes(f.getChildFile("x.mp3"), sineWav(smallMono, measurableSeconds)); },
          Reason::startsWith, "The file holds WAV" },
        { "garbage named .mp3",
          [](const juce::File& f) { return writeBytes(f.getChildFile("garbage.mp3"), noise(1 << 20)); },
          Reason::anyText, "" },
        { "garbage named .m4a",
          [](const juce::File& f) { return writeBytes(f.getChildFile("garbage.m4a"), noise(1 << 16)); },
          Reason::anyText, "" },
        { "garbage named .aac",
          [](const juce::File& f) { return writeBytes(f.getChildFile("garbage.aac"), noise(1 << 20)); },
          Reason::anyText, "" },
        { "empty file named .ogg", [](const juce::File& f) { return writeBytes(f.getChildFile("empty.ogg"), {}); },
          Reason::anyText, "" },
        { "text named .wma",
          [](const juce::File& f)
          {
              const auto file = f.getChildFile("text.wma");
              file.replaceWithText("Track list\n1. Intro\n2. Outro\n");
              return file;
          },
          Reason::anyText, "" },
        { "pipe named .wav",
          [](const juce::File& f)
          {
              const auto file = f.getChildFile("pipe.wav");
              // Opening a FIFO for reading blocks until a writer appears, so the file must be
              // refused as "Not a regular file" before it is opened; the quick timeout would catch
              // a hang.
              EXPECT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0);
              return file;
          },
          Reason::exactly, "Not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case runs as its own one-file batch, so exactly one failure belongs to it.
        expectRefusedAlone(c.make(dir), c.reason, c.text);
    }
}

TEST(BadInput, UnreadableFileIsRefusedAsNotOpened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads files without read permission";

    ScopedTemporaryFolder folder;
    const auto file = writeBytes(folder.get().getChildFile("locked.wav"), sineWav(smallMono, measurableSeconds));
    ASSERT_EQ(chmod(file.getFullPathName().toRawUTF8(), 0), 0);
    expectRefusedAlone(file, Reason::contains, "could not be opened");
    // Restores the mode so the temporary folder can be removed.
    chmod(file.getFullPathName().toRawUTF8(), 0600);
}

TEST(BadInput, MissingPathsLeaveNoRecord)
{
    ScopedTemporaryFolder folder;
    // A path that does not exist yields neither a result nor a failure; only files that exist
    // leave a record.
    const auto outcome = runBatch({ folder.get().getChildFile("missing.wav"),
                                    folder.get().getChildFile("no-such-folder").getChildFile("missing.flac") },
                                  1, quickTimeoutMs);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.results.empty());
    EXPECT_TRUE(outcome.failures.empty());
}

TEST(BadInput, ChunkClaimingMoreThanTheFileIsRefusedAtOnce)
{
    ScopedTemporaryFolder folder;
    // A quarter second: about 4 KB of audio.
    const auto audio = encodeSampleBytes(sine(smallMono, 0.25, 440.0, 0.5), smallMono, false);
    const auto wavWithChunkBeforeData = [&](const char* id, const juce::MemoryBlock& body)
    {
        WavOptions options;
        // The chunk's size field says hugeSize, while its body holds only a few bytes before the
        // data chunk follows.
        options.chunksBeforeData.push_back({ id, body, hugeSize });
        return makeWav(smallMono, audio, options);
    };
    const auto aiff = sineAiff(smallMono, 0.25);

    // Bodies whose counts make a reader that trusts the size loop over millions of entries, or
    // spin at the end of the file looking for the next sub-chunk.
    const auto bodyWithCount = [](size_t size, size_t offset, juce::uint32 count, int numBytes, bool bigEndian)
    { return withField(juce::MemoryBlock(size, true), offset, count, numBytes, bigEndian); };
    // A 36-byte smpl body whose loop count, at offset 28 of the smpl layout, is hugeSize; a cue
    // body with its point count first.
    const auto smplWithManyLoops = bodyWithCount(36, 28, hugeSize, 4, false);
    const auto cueWithManyPoints = bodyWithCount(28, 0, hugeSize, 4, false);
    juce::MemoryOutputStream labels;
    // An "adtl" list holding one "labl" sub-chunk: size 8, cue id 1 and the text "ab" padded to
    // four bytes.
    labels.write("adtllabl", 8);
    labels.writeInt(8);
    labels.writeInt(1);
    labels.write("ab\0\0", 4);
    const auto listOfLabels = labels.getMemoryBlock();
    // COMT and MARK bodies begin with a 16-bit big-endian count, set here to 0xffff.
    const auto manyAiffEntries = bodyWithCount(16, 0, 0xffff, 2, true);

    const struct
    {
        const char* name;
        const char* fileName;
        const char* chunkName;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "WAV smpl before data", "smpl.wav", "smpl", wavWithChunkBeforeData("smpl", smplWithManyLoops) },
        { "WAV LIST before data", "list.wav", "LIST", wavWithChunkBeforeData("LIST", listOfLabels) },
        { "WAV cue before data", "cue.wav", "cue", wavWithChunkBeforeData("cue ", cueWithManyPoints) },
        { "AIFF COMT", "comt.aif", "COMT", withAiffChunkAfterComm(aiff, "COMT", hugeSize, manyAiffEntries) },
        { "AIFF MARK", "mark.aif", "MARK", withAiffChunkAfterComm(aiff, "MARK", hugeSize, manyAiffEntries) },
    };

    juce::Array<juce::File> files;
    for (const auto& c : cases)
        files.add(writeBytes(folder.get().getChildFile(c.fileName), c.bytes));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = runBatch(files, 1, quickTimeoutMs);
    ASSERT_TRUE(outcome.finished);
    // The whole batch must finish inside the quick timeout, not merely within the batch limit.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, (double) quickTimeoutMs);
    EXPECT_TRUE(outcome.results.empty());

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto* record = onlyRecordOf(outcome, files[(int) i]);
        if (record == nullptr)
            continue;
        // The reason must say the chunk overruns the file and must name the chunk, e.g. "cue",
        // taken from chunkName without its trailing space.
        expectReason(record->errorMessage, Reason::contains, "runs past the end of the file");
        expectReason(record->errorMessage, Reason::contains, cases[i].chunkName);
    }
}

TEST(BadInput, CutShortWavAndAiffMeasureExactlyTheAudioTheyHold)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const PcmLayout layout { 2, 44100.0, 16, false };
    const auto claimedSeconds = 60.0, heldSeconds = 20.0;

    // The first 20 s of the long sine are the samples of the short one.
    const auto held = sine(layout, heldSeconds, 997.0, 0.5);
    const auto claimed = sine(layout, claimedSeconds, 997.0, 0.5);
    const auto heldWavBytes = encodeSampleBytes(held, layout, false);
    const auto heldAiffBytes = encodeSampleBytes(held, layout, true);
    const auto claimedWavBytes = encodeSampleBytes(claimed, layout, false);
    const auto claimedAiffBytes = encodeSampleBytes(claimed, layout, true);

    const auto cutAfterHeldAudio = [&](const juce::MemoryBlock& file, const juce::MemoryBlock& allAudio, size_t extra)
    {
        // The header size is whatever precedes the audio. The cut keeps that header, the held
        // audio and `extra` bytes. The held audio is 20 s × 44100 Hz × 4 bytes = 3528000 bytes,
        // the same for WAV and AIFF.
        const auto headerSize = file.getSize() - allAudio.getSize();
        return firstBytes(file, headerSize + heldWavBytes.getSize() + extra);
    };
    const auto wavClaiming = [&](juce::int64 dataSize)
    {
        WavOptions options;
        options.claimedDataSize = dataSize;
        // Holds the 20 s completely, but its data chunk claims dataSize bytes.
        return makeWav(layout, heldWavBytes, options);
    };
    const auto longWav = makeWav(layout, claimedWavBytes);
    const auto longAiff = makeAiff(layout, claimedAiffBytes);
    WavOptions rf64;
    rf64.rf64 = true;
    const auto longRf64 = makeWav(layout, claimedWavBytes, rf64);

    const auto reference = writeBytes(dir.getChildFile("reference.wav"), makeWav(layout, heldWavBytes));
    const struct
    {
        const char* name;
        const char* fileName;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "complete AIFF", "complete.aif", makeAiff(layout, heldAiffBytes) },
        { "WAV cut at 20 of 60 s", "cut.wav", cutAfterHeldAudio(longWav, claimedWavBytes, 0) },
        // Three bytes of a four-byte frame do not make a frame.
        { "WAV cut inside a frame", "cut-in-frame.wav", cutAfterHeldAudio(longWav, claimedWavBytes, 3) },
        { "WAV data size claiming 60 s", "claims-60s.wav", wavClaiming((juce::int64) claimedWavBytes.getSize()) },
        { "WAV data size 0xFFFFFFFF", "claims-all-ones.wav", wavClaiming(allOnes) },
        { "AIFF cut at 20 of 60 s", "cut.aif", cutAfterHeldAudio(longAiff, claimedAiffBytes, 0) },
        { "AIFF cut inside a frame", "cut-in-frame.aif", cutAfterHeldAudio(longAiff, claimedAiffBytes, 1) },
        { "AIFF COMM claiming 60 s", "claims-60s.aif",
          makeAiff(layout, heldAiffBytes, (juce::int64) claimed[0].size()) },
        // The odd chunk is followed by a pad byte: the walk must step over it as the reader does.
        { "AIFF with an odd-sized chunk, cut at 20 of 60 s", "odd-chunk-cut.aif",
          cutAfterHeldAudio(withAiffChunkAfterComm(longAiff, "NAME", 5, juce::MemoryBlock("Album", 6)),
                            claimedAiffBytes, 0) },
        { "AIFF-C cut at 20 of 60 s", "cut-aifc.aif",
          cutAfterHeldAudio(makeAiff(layout, claimedAiffBytes, -1, "NONE"), claimedAiffBytes, 0) },
        { "RF64 cut at 20 of 60 s", "cut-rf64.wav", cutAfterHeldAudio(longRf64, claimedWavBytes, 0) },
    };
    // The complete 20 s WAV comes first, as the reference every case must match.
    juce::Array<juce::File> files { reference };
    juce::StringArray names, notes;
    for (const auto& c : cases)
    {
        files.add(writeBytes(dir.getChildFile(c.fileName), c.bytes));
        names.add(c.name);
        // A size that was never set announces nothing.
        const bool announcesMore =
            !juce::String(c.name).startsWith("complete") && !juce::String(c.name).contains("0xFFFFFFFF");
        notes.add(announcesMore ? "Cut short: holds 0:20.0 of 1:00.0" : "");
    }
    expectEachMeasuresLikeTheFirst(files, names, notes);
}

TEST(BadInput, CutShortFlacMeasuresExactlyTheFramesItHolds)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const PcmLayout layout { 2, 44100.0, 16, false };
    const auto all = music(layout, 30.0, 42);

    // A whole number of blocks for both block sizes the writer may choose (1152, 4096), so the
    // frames of a shorter file are the first frames of the long one, byte for byte.
    constexpr size_t heldFrames = 36864 * 20;
    const auto firstFrames = [&](size_t numFrames)
    {
        auto part = all;
        for (auto& channel : part)
            channel.resize(numFrames);
        return part;
    };
    const auto encodedPrefix = [&](size_t numFrames, const char* fileName)
    { return contentsOf(writeFlac(dir.getChildFile(fileName), firstFrames(numFrames), layout)); };

    const auto longFlac = contentsOf(writeFlac(dir.getChildFile("long.flac"), all, layout));
    const auto audioStart = flacAudioStart(longFlac);
    ASSERT_GT(audioStart, 0u);
    // The STREAMINFO body begins at 8, after "fLaC" and the block header; its first two 16-bit
    // fields are the minimum and maximum block sizes, which must be equal.
    const auto* streamInfo = static_cast<const juce::uint8*>(longFlac.getData()) + 8;
    const auto blockSize = (size_t) ((streamInfo[0] << 8) | streamInfo[1]);
    ASSERT_EQ(blockSize, (size_t) ((streamInfo[2] << 8) | streamInfo[3])) << "not a fixed block size";
    ASSERT_EQ(heldFrames % blockSize, 0u);

    const auto heldFlac = encodedPrefix(heldFrames, "held.flac");
    const auto oneMoreFlac = encodedPrefix(heldFrames + blockSize, "one-more.flac");
    // After the shared metadata, each shorter encoding must match the long file byte for byte.
    // Cutting the long file at heldEnd then gives exactly the frames of held.flac.
    for (const auto* prefix : { &heldFlac, &oneMoreFlac })
    {
        ASSERT_EQ(flacAudioStart(*prefix), audioStart);
        ASSERT_EQ(std::memcmp(static_cast<const char*>(longFlac.getData()) + audioStart,
                              static_cast<const char*>(prefix->getData()) + audioStart, prefix->getSize() - audioStart),
                  0)
            << "the fixture's frames differ";
    }
    const auto heldEnd = heldFlac.getSize();
    // The size of the frame that follows the held ones in the long file.
    const auto nextFrameSize = oneMoreFlac.getSize() - heldEnd;
    // Large enough that the cut 16 bytes in and the cut in the middle both fall inside that frame.
    ASSERT_GT(nextFrameSize, 100u);

    const auto reference = writeWav(dir.getChildFile("reference.wav"), firstFrames(heldFrames), layout);
    const struct
    {
        const char* name;
        const char* fileName;
        size_t length;
    } cases[] = {
        { "cut between frames", "cut-between.flac", heldEnd },
        { "cut after the next frame's header", "cut-after-header.flac", heldEnd + 16 },
        { "cut in the middle of the next frame", "cut-middle.flac", heldEnd + nextFrameSize / 2 },
        // The missing byte belongs to the frame's CRC-16.
        { "cut one byte before the next frame ends", "cut-last-byte.flac", heldEnd + nextFrameSize - 1 },
    };
    juce::Array<juce::File> files { reference };
    juce::StringArray names, notes;
    for (const auto& c : cases)
    {
        files.add(writeBytes(dir.getChildFile(c.fileName), firstBytes(longFlac, c.length)));
        names.add(c.name);
        // 737280 of 1323000 samples (30 s × 44100) is 0:16.7 of 0:30.0, whatever part of the next
        // frame remains.
        notes.add("Cut short: holds 0:16.7 of 0:30.0"); // 737280 of 1323000 samples
    }
    // Zeros in place of the missing 45 % would pull the mean block power down by about 2.6 dB.
    expectEachMeasuresLikeTheFirst(files, names, notes);
}

TEST(BadInput, CutShortBelowTenSecondsIsRefusedAsCutShort)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const auto claimedSeconds = 60.0, heldSeconds = 5.0;

    const auto longAudio = encodeSampleBytes(sine(smallMono, claimedSeconds, 440.0, 0.5), smallMono, false);
    const auto longWav = makeWav(smallMono, longAudio);
    // 5 s × 8000 Hz × 2 bytes = 80000 bytes kept after the header.
    const auto heldBytes = (size_t) (heldSeconds * smallMono.sampleRate) * 2;
    const auto cutWav = firstBytes(longWav, longWav.getSize() - longAudio.getSize() + heldBytes);

    // Holds 5 s, but COMM claims 60 s × 8000 = 480000 frames.
    const auto shortAiff =
        makeAiff(smallMono, encodeSampleBytes(sine(smallMono, heldSeconds, 440.0, 0.5), smallMono, true),
                 (juce::int64)(claimedSeconds * smallMono.sampleRate));

    const auto flac = writeFlac(dir.getChildFile("complete.flac"), music(smallMono, 30.0, 7), smallMono);
    const auto flacBytes = contentsOf(flac);

    // Named for what happened to it: a whole file of 5 s is merely short.
    const juce::String tooLittle = ", less than the 10 seconds a measurement needs";
    const struct
    {
        const char* name;
        const char* fileName;
        juce::MemoryBlock bytes;
        Reason kind;
        juce::String reason;
    } cases[] = {
        { "WAV holding 5 of 60 s", "cut.wav", cutWav, Reason::exactly,
          "Cut short: holds 0:05.0 of 1:00.0" + tooLittle },
        { "AIFF holding 5 of 60 s", "cut.aif", shortAiff, Reason::exactly,
          "Cut short: holds 0:05.0 of 1:00.0" + tooLittle },
        { "FLAC cut at 15 % of 30 s", "cut.flac", firstBytes(flacBytes, flacBytes.getSize() * 15 / 100),
          Reason::startsWith, "Cut short: holds 0:0" },
        { "whole WAV of 5 s", "short.wav",
          makeWav(smallMono, encodeSampleBytes(sine(smallMono, heldSeconds, 440.0, 0.5), smallMono, false)),
          Reason::exactly, "Length is less than 10 seconds" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = writeBytes(dir.getChildFile(c.fileName), c.bytes);
        expectRefusedAlone(file, c.kind, c.reason);
        if (c.kind == Reason::startsWith)
            expectRefusedAlone(file, Reason::contains, " of 0:30.0" + tooLittle);
    }
}

TEST(BadInput, ChunkBehindTheRiffEndNeverReachesAReader)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();

    // A smpl chunk claiming 0x7fffffff bytes and as many loops, or a cue chunk claiming as many
    // points, right behind the data chunk; the RIFF size ends 1 to 7 bytes into its header. A
    // reader that parsed it would build tens of millions of entries.
    juce::MemoryBlock smplBody(60, true), cueBody(60, true);
    smplBody = withField(smplBody, 28, hugeSize, 4, false);
    cueBody = withField(cueBody, 0, hugeSize, 4, false);
    const auto withChunkBehindTheEnd =
        [](const juce::MemoryBlock& wav, const char* id, const juce::MemoryBlock& body, int bytesIntoHeader)
    {
        // The RIFF size is rewritten to end bytesIntoHeader bytes into the appended chunk's 8-byte
        // header, so the whole chunk lies past the declared end.
        const auto riffEnd = wav.getSize() + (size_t) bytesIntoHeader;
        return withField(withWavChunkAtEnd(wav, id, hugeSize, body), wavRiffSize, (juce::uint32)(riffEnd - 8), 4,
                         false);
    };

    // One mono 16-bit frame of silence in a 46-byte file.
    const auto tiny = makeWav(smallMono, juce::MemoryBlock(2, true));
    const PcmLayout stereo { 2, 8000.0, 16, false };
    const auto measurable = makeWav(stereo, encodeSampleBytes(music(stereo, measurableSeconds, 5), stereo, false));

    juce::Array<juce::File> tinyFiles, measurableFiles { writeBytes(dir.getChildFile("reference.wav"), measurable) };
    juce::StringArray names;
    for (const auto& [id, body] : { std::pair { "smpl", smplBody }, std::pair { "cue ", cueBody } })
        for (int bytesIntoHeader = 1; bytesIntoHeader <= 7; ++bytesIntoHeader)
        {
            const auto name = juce::String(id).trim() + "-" + juce::String(bytesIntoHeader);
            const auto hostile = withChunkBehindTheEnd(tiny, id, body, bytesIntoHeader);
            // 46 bytes of WAV, 8 bytes of chunk header and a 60-byte body make 114.
            ASSERT_EQ(hostile.getSize(), 114u);
            tinyFiles.add(writeBytes(dir.getChildFile(name + ".wav"), hostile));
            measurableFiles.add(writeBytes(dir.getChildFile(name + "-measurable.wav"),
                                           withChunkBehindTheEnd(measurable, id, body, bytesIntoHeader)));
            names.add(name);
        }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto outcome = runBatch(tinyFiles, 1, quickTimeoutMs);
    ASSERT_TRUE(outcome.finished);
    // On average each tiny file must be settled within a second.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1000.0 * tinyFiles.size());
    for (const auto& file : tinyFiles)
    {
        if (const auto* record = onlyRecordOf(outcome, file))
        {
            // Once the chunk behind the end is ignored, a single frame is all that is left, so the
            // length check is what refuses it.
            EXPECT_EQ(record->errorMessage, "Length is less than 10 seconds") << file.getFileName();
        }
    }

    // The measurable files carry the same chunks and must measure as the clean reference. names
    // runs smpl-1 to smpl-7, then cue-1 to cue-7.
    expectEachMeasuresLikeTheFirst(measurableFiles, names);
}

TEST(BadInput, FileWithoutAudioOrWithItsAudioHeaderCutIsRefused)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const auto audio = encodeSampleBytes(sine(smallMono, measurableSeconds, 440.0, 0.5), smallMono, false);
    const auto bigEndianAudio = encodeSampleBytes(sine(smallMono, measurableSeconds, 440.0, 0.5), smallMono, true);
    const auto wav = makeWav(smallMono, audio);
    WavOptions rf64Options;
    rf64Options.rf64 = true;
    const auto rf64 = makeWav(smallMono, audio, rf64Options);
    const auto aiff = makeAiff(smallMono, bigEndianAudio);
    const auto aifc = makeAiff(smallMono, bigEndianAudio, -1, "NONE");

    // A file cut after `length` bytes whose outer size says so, as a writer that stopped there
    // would leave it.
    const auto cutAt = [](const juce::MemoryBlock& bytes, size_t length, bool bigEndian)
    { return withField(firstBytes(bytes, length), 4, (juce::uint32)(length - 8), 4, bigEndian); };
    // The offset of the first occurrence of id at or after 12 (past the outer header), or the file
    // size when there is none. It is used where AIFF-C and RF64 place their chunks elsewhere.
    const auto headerEnd = [](const juce::MemoryBlock& bytes, const char* id)
    {
        const auto* data = static_cast<const char*>(bytes.getData());
        for (size_t i = 12; i + 4 <= bytes.getSize(); ++i)
            if (std::memcmp(data + i, id, 4) == 0)
                return i;
        return bytes.getSize();
    };

    const struct
    {
        const char* name;
        const char* fileName;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "AIFF with COMM and no SSND", "comm-only.aif", cutAt(aiff, aiffAfterComm, true) },
        { "AIFF-C with COMM and no SSND", "comm-only.aifc", cutAt(aifc, headerEnd(aifc, "SSND"), true) },
        { "AIFF cut inside the SSND header", "cut-ssnd-header.aif", cutAt(aiff, aiffAfterComm + 10, true) },
        { "WAV with fmt and no data", "fmt-only.wav", cutAt(wav, wavDataSize - 4, false) },
        { "WAV cut inside the data header", "cut-data-header.wav", cutAt(wav, wavDataSize + 2, false) },
        { "RF64 cut inside the data header", "cut-data-header-rf64.wav",
          firstBytes(rf64, headerEnd(rf64, "data") + 6) },
        { "RF64 without its ds64 chunk", "no-ds64.wav",
          withField(wav, 0, juce::ByteOrder::bigEndianInt("RF64"), 4, true) },
        { "WAV with data and no fmt", "data-only.wav",
          [&]
          {
              juce::MemoryOutputStream out;
              out.write("RIFF", 4);
              // The RIFF size covers "WAVE", the data chunk's 8-byte header and the audio.
              out.writeInt((int) (4 + 8 + audio.getSize()));
              out.write("WAVEdata", 8);
              out.writeInt((int) audio.getSize());
              out << audio;
              return out.getMemoryBlock();
          }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        expectRefusedAlone(writeBytes(dir.getChildFile(c.fileName), c.bytes), Reason::exactly,
                           "The file is damaged or holds no audio");
    }
}

TEST(BadInput, NonFiniteSamplesAreRefusedSayingWhereTheFirstIs)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const PcmLayout stereo { 2, 8000.0, 32, true };
    const PcmLayout mono { 1, 8000.0, 32, true };
    // Copies a float's bits into an integer without converting its value, so special values can be
    // placed in the float samples.
    const auto bitsOf = [](float value)
    {
        juce::int32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    };
    const auto quietNaN = (juce::int32) 0x7fc00000;
    const auto minusInfinity = bitsOf(-std::numeric_limits<float>::infinity());

    // Writes the bit pattern into count consecutive frames of one channel, starting at
    // round(seconds × rate); for example, 3.25 s at 8000 Hz is frame 26000.
    const auto withSamples = [&](const PcmLayout& layout, size_t channel, double seconds, int count, juce::int32 bits)
    {
        auto samples = music(layout, measurableSeconds, 3);
        const auto first = (size_t) std::llround(seconds * layout.sampleRate);
        for (size_t i = first; i < first + (size_t) count; ++i)
            samples[channel][i] = bits;
        return samples;
    };

    const struct
    {
        const char* name;
        juce::File file;
        const char* expected;
    } refused[] = {
        { "100 NaN samples in the left channel",
          writeWav(dir.getChildFile("nan.wav"), withSamples(stereo, 0, 3.25, 100, quietNaN), stereo),
          "a NaN (not a number) sample at 0:03.250 (left channel)" },
        // An earlier sample in the right channel comes first, whatever the channel order.
        { "infinity in the right channel before NaN in the left",
          writeWav(
              dir.getChildFile("inf.wav"),
              [&]
              {
                  // NaN at 7.5 s (frame 60000) on the left and minus infinity at 7.25 s (frame
                  // 58000) on the right: the earlier time is reported, whichever channel holds it.
                  auto samples = withSamples(stereo, 0, 7.5, 1, quietNaN);
                  samples[1][(size_t) (7.25 * stereo.sampleRate)] = minusInfinity;
                  return samples;
              }(),
              stereo),
          "an infinite sample at 0:07.250 (right channel)" },
        { "NaN in a mono AIFF-C fl32",
          [&]
          {
              const auto bytes = encodeSampleBytes(withSamples(mono, 0, 5.0, 1, quietNaN), mono, true);
              return writeBytes(dir.getChildFile("nan-aifc.aif"), makeAiff(mono, bytes, -1, "fl32"));
          }(),
          "a NaN (not a number) sample at 0:05.000;" },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        expectRefusedAlone(c.file, Reason::contains, c.expected);
    }

    // A finite over, however absurd, is a measurement: 1e10 reads +200 dBFS.
    const auto over = writeWav(dir.getChildFile("over.wav"), withSamples(mono, 0, 4.0, 1, bitsOf(1.0e10f)), mono);
    // 20 × log10(1e10) = 200 dB. combinedValues[1] is checked tightly and combinedValues[0]
    // loosely, within 1 dB.
    const auto record = analyseOne(over);
    ASSERT_FALSE(record.isFailure()) << record.errorMessage;
    EXPECT_NEAR(record.combinedValues[1], 200.0f, 0.01f);
    EXPECT_NEAR(record.combinedValues[0], 200.0f, 1.0f);
}

namespace
{
// Opens a file as a job does and keeps the length the job would measure, without measuring.
class LengthProbe : public AudioFileBatchProcessor::Job
{
public:
    using Job::Job;

    // Stays -1 unless prepareAnalysis is reached.
    juce::int64 length = -1;
    juce::String failure;

private:
    // Keeps the length the job settled on and then asks the job to stop, so no audio is analysed.
    void prepareAnalysis() override
    {
        length = lengthInSamples;
        signalJobShouldExit();
    }
    void finishAnalysis() override {}
    // Keeps the reason if the job refuses the file.
    void fileCannotBeRead(const juce::String& reason) override { failure = reason; }
};

juce::int64 lengthAJobMeasures(const juce::File& file)
{
    LengthProbe probe(file);
    // runJob runs the whole job in the calling thread.
    probe.runJob();
    EXPECT_EQ(probe.failure, "") << file.getFileName();
    return probe.length;
}

// A file of the given size whose bytes past the first are a hole: no disk space, read as zeros.
bool makeSparseFile(const juce::File& file, const juce::MemoryBlock& firstBytes, juce::int64 size)
{
    writeBytes(file, firstBytes);
    // truncate extends the file to size; the new bytes read as zeros.
    if (truncate(file.getFullPathName().toRawUTF8(), (off_t) size) != 0)
        return false;
    struct stat status;
    // st_blocks counts 512-byte units, so fewer than 1 MiB of allocated blocks shows that the
    // extension is a hole. Otherwise the test would try to write gigabytes to disk.
    return stat(file.getFullPathName().toRawUTF8(), &status) == 0 && status.st_blocks * 512 < 1024 * 1024;
}
} // namespace

TEST(BadInput, WavOverFourGibibytesIsMeasuredToTheEndOfTheFile)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const PcmLayout layout { 2, 44100.0, 16, false };
    // 4294967296 + 4000 = 4294971296 bytes, which at 4 bytes per stereo frame is 1073742824
    // frames.
    constexpr juce::int64 audioBytes = 0x100000000ll + 4000; // a little over 4 GiB
    constexpr juce::int64 frames = audioBytes / 4;

    // Headers only; the audio is the file's hole.
    const auto headerOf = [&](juce::int64 claimedDataSize, bool rf64)
    {
        WavOptions options;
        options.claimedDataSize = claimedDataSize;
        options.rf64 = rf64;
        // No audio is passed, so only the header is written and the claimed size is all it says.
        return makeWav(layout, {}, options);
    };
    const struct
    {
        const char* name;
        juce::MemoryBlock header;
    } cases[] = {
        { "RIFF with data size 0xFFFFFFFF", withField(headerOf(allOnes, false), wavRiffSize, allOnes, 4, false) },
        { "RIFF whose sizes kept their low 32 bits", headerOf(audioBytes, false) },
        { "RF64", headerOf(audioBytes, true) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = dir.getChildFile("long.wav");
        if (!makeSparseFile(file, c.header, (juce::int64) c.header.getSize() + audioBytes))
            GTEST_SKIP() << "the temporary folder holds no sparse files";
        EXPECT_EQ(lengthAJobMeasures(file), frames);
        // Deleted so the next case can reuse the name.
        file.deleteFile();
    }
}

TEST(BadInput, FlacCountingMoreThanThirtyTwoBitsOfSamplesKeepsItsWholeLength)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const PcmLayout layout { 2, 8000.0, 16, false };
    const auto flac =
        contentsOf(writeFlac(dir.getChildFile("short.flac"), music(layout, measurableSeconds, 8), layout));
    // 10.5 s × 8000 Hz = 84000 frames.
    const auto frames = (juce::int64) std::llround(measurableSeconds * layout.sampleRate);

    // The stream information's 36-bit count, with bit 32 set.
    const auto withTotal = [&](const juce::MemoryBlock& bytes, juce::int64 total)
    {
        // STREAMINFO's total sample count is 36 bits. The low 32 are at offset 22, and the top 4
        // go in the low nibble of byte 21, keeping its high nibble. For 0x100000000 + 1000, the
        // field reads 1000 and the nibble is 1.
        auto patched = withField(bytes, flacTotalSamplesLow, (juce::uint32) total, 4, true);
        patched[flacTotalSamplesLow - 1] = (char) ((patched[flacTotalSamplesLow - 1] & 0xf0) | ((total >> 32) & 15));
        return patched;
    };
    // A megabyte of zeros after the frames hides them from a look at the end of the file: the
    // count is all there is to go by.
    auto padded = flac;
    padded.append(juce::MemoryBlock(1 << 21, true).getData(), 1 << 21);
    // 4294967296 + 1048576 = 4296015872 samples.
    const auto huge = (juce::int64) 0x100000000ll + (1 << 20);

    const auto cut = writeBytes(dir.getChildFile("counts-more.flac"), withTotal(flac, 0x100000000ll + 1000));
    // With the real frames ending at the end of the file, the count is checked against them and
    // only the 84000 frames held are used.
    EXPECT_EQ(lengthAJobMeasures(cut), frames) << "the frames the file holds";
    const auto unverifiable = writeBytes(dir.getChildFile("unverifiable.flac"), withTotal(padded, huge));
    // With zeros behind the frames, nothing contradicts the count, so the count is taken as given.
    EXPECT_EQ(lengthAJobMeasures(unverifiable), huge) << "the count of the stream information";

    // The frames it holds measure as the same frames without the false count.
    expectEachMeasuresLikeTheFirst({ dir.getChildFile("short.flac"), cut }, { "count over 2^32" });
}

TEST(BadInput, FlacOfAnyWordLengthIsMeasured)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();

    for (const int bits : { 12, 20 })
    {
        SCOPED_TRACE(juce::String(bits) + " bits");
        // A 24-bit WAV holds the same left-justified samples exactly.
        const PcmLayout flacLayout { 2, 44100.0, bits, false };
        const PcmLayout wavLayout { 2, 44100.0, 24, false };
        // The seed passed to music is the bit depth, so each case has its own signal.
        const auto samples = music(flacLayout, 12.0, bits);
        const auto flacFile = writeFlacOfAnyDepth(dir.getChildFile(juce::String(bits) + ".flac"), samples, flacLayout);
        const auto wavFile = writeWav(dir.getChildFile(juce::String(bits) + ".wav"), samples, wavLayout);

        const auto outcome = runBatch({ flacFile, wavFile }, 2, slowTimeoutMs);
        ASSERT_TRUE(outcome.finished);
        const auto* flacRecord = onlyMeasurementOf(outcome, flacFile);
        const auto* wavRecord = onlyMeasurementOf(outcome, wavFile);
        ASSERT_NE(flacRecord, nullptr);
        ASSERT_NE(wavRecord, nullptr);
        EXPECT_EQ(flacRecord->bitsPerSample, bits);
        EXPECT_EQ(flacRecord->bitsUsed, bits);
        auto expected = *wavRecord;
        // The WAV reports 24 bits; with that field set to the FLAC's depth, every other value must
        // be the same.
        expected.bitsPerSample = bits;
        expectSameMeasurement(*flacRecord, expected);
    }
}

namespace
{
struct Seed
{
    const char* extension;
    juce::MemoryBlock bytes;
    // Empty for encoded files, which makes size-like values land at random offsets.
    std::vector<size_t> sizeFields; // 4-byte size and count fields of the header
    bool bigEndian;
    // In mutate, it also bounds the header region that is overwritten and marks where frame damage
    // and sample changes begin.
    size_t audioStart; // where the audio (or the FLAC frames) begins
    // Which of the format-specific mutations applies: RIFF and AIFF chunks, float samples, or
    // otherwise FLAC stream information.
    bool riff, aiff, floatingPoint;
};

juce::String hex(juce::uint32 value)
{
    return "0x" + juce::String::toHexString((juce::int64) value);
}

// One mutation of a seed, said in words for the failure messages.
juce::MemoryBlock mutate(const Seed& seed, juce::Random& random, juce::String& what)
{
    auto bytes = seed.bytes;
    // Fixed boundary values plus one random one.
    const juce::uint32 sizeValues[] = { hugeSize, allOnes, 0, (juce::uint32) random.nextInt() };
    // Six outcomes with equal odds; header-byte changes take two of them, a third of all mutants.
    switch (random.nextInt(6))
    {
        case 0:
        case 1:
        {
            // Header bytes, where every field lives.
            const auto numChanges = 1 + random.nextInt(4);
            for (int i = 0; i < numChanges; ++i)
            {
                // Covers the header and the first 8 bytes of audio, but never beyond offset 96.
                const auto offset = (size_t) random.nextInt((int) std::min<size_t>(seed.audioStart + 8, 96));
                const auto value = random.nextInt(256);
                bytes[offset] = (char) value;
                what << "byte " << (int) offset << " = " << value << "; ";
            }
            break;
        }
        case 2:
        {
            // Cuts inside the header are the interesting ones: half of them land there.
            const auto length = (size_t) random.nextInt(random.nextBool() ? 128 : (int) bytes.getSize());
            bytes = firstBytes(bytes, length);
            what << "cut to " << (int) length << " bytes";
            break;
        }
        case 3:
        {
            // Without known size fields (an encoded file), size-like values land anywhere.
            const auto offset = seed.sizeFields.empty()
                                    ? (size_t) random.nextInt((int) bytes.getSize() - 4)
                                    : seed.sizeFields[(size_t) random.nextInt((int) seed.sizeFields.size())];
            const auto value = sizeValues[random.nextInt((int) std::size(sizeValues))];
            bytes = withField(bytes, offset, value, 4, seed.bigEndian);
            what << "4 bytes at " << (int) offset << " = " << hex(value);
            break;
        }
        case 4:
        {
            if (seed.riff || seed.aiff)
            {
                // A chunk claiming gigabytes of entries behind the last one; the outer size ends
                // in its header, or takes it in.
                static const char* const riffIds[] = { "smpl", "cue ", "LIST", "bext", "iXML" };
                static const char* const aiffIds[] = { "COMT", "MARK", "INST", "APPL", "SSND" };
                const auto* id = seed.riff ? riffIds[random.nextInt(5)] : aiffIds[random.nextInt(5)];
                juce::MemoryBlock body(60, true);
                random.fillBitsRandomly(body.getData(), body.getSize());
                juce::MemoryOutputStream out;
                out << bytes;
                out.write(id, 4);
                if (seed.bigEndian)
                    out.writeIntBigEndian((int) hugeSize);
                else
                    out.writeInt((int) hugeSize);
                out << body;
                // The outer end lands 0 to 8 bytes past the old end: 0 leaves the new chunk
                // entirely outside, 8 takes in its whole header.
                const auto outerEnd = bytes.getSize() + (size_t) random.nextInt(9);
                bytes = withField(out.getMemoryBlock(), 4, (juce::uint32)(outerEnd - 8), 4, seed.bigEndian);
                what << id << " chunk behind the end, outer size ending " << (int) (outerEnd - seed.bytes.getSize())
                     << " bytes into it";
            }
            else
            {
                // Damaged frames.
                const auto numChanges = 1 + random.nextInt(20);
                for (int i = 0; i < numChanges; ++i)
                {
                    // Changes fall anywhere from the start of the frames to the end of the file.
                    const auto offset =
                        seed.audioStart + (size_t) random.nextInt((int) (bytes.getSize() - seed.audioStart));
                    bytes[offset] = (char) random.nextInt(256);
                }
                what << numChanges << " bytes of the frames changed";
            }
            break;
        }
        default:
        {
            if (seed.floatingPoint)
            {
                // A damaged render: NaN, infinity, or an absurd finite value somewhere in the audio.
                const juce::uint32 values[] = { 0x7fc00000, 0x7f800000, 0xff800000, 0x7f7fffff, 0x7fa00001 };
                const auto value = values[random.nextInt((int) std::size(values))];
                // The seeds with float samples are mono 32-bit, so frame and sample coincide, at 4
                // bytes each.
                const auto frame = (size_t) random.nextInt((int) ((bytes.getSize() - seed.audioStart) / 4));
                bytes = withField(bytes, seed.audioStart + 4 * frame, value, 4, seed.bigEndian);
                what << "sample " << (int) frame << " = " << hex(value);
            }
            else if (seed.riff)
            {
                // Integer samples under a float tag.
                bytes = withField(bytes, 20, 3, 2, false);
                what << "format tag 3";
            }
            else if (seed.aiff)
            {
                // AIFF-C float compression over integer samples (or garbage in a plain AIFF).
                bytes = withField(bytes, seed.audioStart - 22, juce::ByteOrder::bigEndianInt("fl32"), 4, true);
                what << "fl32 in the common chunk";
            }
            else
            {
                // Another word length in the stream information.
                const auto bits = 4 + random.nextInt(29);
                // STREAMINFO stores the depth minus one in 5 bits: the top bit in bit 0 of byte
                // 20, the low four in the high nibble of byte 21. For 20 bits, 19 = 10011 in
                // binary, so byte 20 gets bit 1 and byte 21 gets nibble 3.
                bytes[20] = (char) ((bytes[20] & 0xfe) | (((bits - 1) >> 4) & 1));
                bytes[21] = (char) ((bytes[21] & 0x0f) | (((bits - 1) & 15) << 4));
                what << "stream information says " << bits << " bits";
            }
            break;
        }
    }
    return bytes;
}
} // namespace

namespace
{
// Mutants of every seed each leave one record: a failure with a reason, or a measurement whose
// values are sane.
void expectEachMutantLeavesOneSaneRecord(const juce::File& dir, const std::vector<Seed>& seeds, int mutantsPerSeed,
                                         juce::int64 randomSeed, double expectedSampleRate)
{
    // A fixed seed makes the same mutants on every run, so the reported mutation reproduces a
    // failure.
    juce::Random random(randomSeed);
    juce::Array<juce::File> files;
    std::map<juce::String, juce::String> mutations; // by path, for the failure messages
    juce::Array<juce::File> originals;

    for (size_t s = 0; s < seeds.size(); ++s)
    {
        const auto& seed = seeds[s];
        const auto prefix = "seed " + juce::String((int) s) + " ";
        originals.add(writeBytes(dir.getChildFile(prefix + "original" + seed.extension), seed.bytes));
        // The unmutated original of each seed goes into the same batch and must be measured.
        files.add(originals.getLast());

        for (int m = 0; m < mutantsPerSeed; ++m)
        {
            juce::String what;
            const auto bytes = mutate(seed, random, what);
            const auto file = writeBytes(
                dir.getChildFile(prefix + "mutant " + juce::String(m).paddedLeft('0', 5) + seed.extension), bytes);
            files.add(file);
            mutations[file.getFullPathName()] = what;
        }
    }

    const auto outcome = runBatch(files, 2, slowTimeoutMs);
    ASSERT_TRUE(outcome.finished);

    std::map<juce::String, int> numRecords;
    // Each queued file starts at 0, so a file with no record fails the count check below.
    for (const auto& file : files)
        numRecords[file.getFullPathName()] = 0;
    const auto describe = [&](const juce::File& file)
    { return file.getFileName() + ": " + mutations[file.getFullPathName()]; };

    int numMeasured = 0, numRefused = 0;
    for (const auto* list : { &outcome.results, &outcome.failures })
        for (const auto& record : *list)
        {
            const bool refused = list == &outcome.failures;
            const auto entry = numRecords.find(record.file.getFullPathName());
            if (entry == numRecords.end())
            {
                ADD_FAILURE() << "a record of a file never queued: " << record.file.getFullPathName();
                continue;
            }
            ++entry->second;
            if (refused)
            {
                ++numRefused;
                EXPECT_TRUE(record.errorMessage.trim().isNotEmpty()) << describe(record.file);
                continue;
            }
            ++numMeasured;
            // FLAC and the codecs deliver any word length up to 32 bits; WAV and AIFF only these.
            const bool anyWordLength = record.codec != "PCM";
            EXPECT_TRUE(record.numChannels == 1 || record.numChannels == 2)
                << describe(record.file) << ", channels " << record.numChannels;
            EXPECT_TRUE(std::isfinite(record.sampleRate) && record.sampleRate > 0.0)
                << describe(record.file) << ", rate " << record.sampleRate;
            if (anyWordLength)
                EXPECT_TRUE(record.bitsPerSample >= 1 && record.bitsPerSample <= 32)
                    << describe(record.file) << ", bits " << record.bitsPerSample;
            else
                EXPECT_TRUE(record.bitsPerSample == 8 || record.bitsPerSample == 16 || record.bitsPerSample == 24
                            || record.bitsPerSample == 32)
                    << describe(record.file) << ", bits " << record.bitsPerSample;
            // No value is garbage: nothing is NaN, and integers never read above full scale
            // (read as float bit patterns they would measure hundreds of dB).
            for (size_t slot = 0; slot < AnalysisResult::numValues; ++slot)
                EXPECT_FALSE(std::isnan(record.combinedValues[slot])) << describe(record.file) << ", slot " << slot;
            // Only records with bitsUsed of 0 or more face the peak limits: combinedValues[1] at
            // most 0.01 and combinedValues[0] at most 20.
            if (record.bitsUsed >= 0)
            {
                EXPECT_LE(record.combinedValues[1], 0.01f) << describe(record.file) << ", sample peak";
                EXPECT_LE(record.combinedValues[0], 20.0f) << describe(record.file) << ", true peak";
            }
        }

    // Every file, original or mutant, must leave exactly one record.
    for (const auto& [path, count] : numRecords)
        EXPECT_EQ(count, 1) << describe(juce::File(path));

    for (const auto& original : originals)
    {
        SCOPED_TRACE(original.getFileName());
        if (const auto* record = onlyMeasurementOf(outcome, original))
        {
            EXPECT_EQ(record->numChannels, 1);
            // An expected rate of 0 skips the rate check.
            if (expectedSampleRate > 0.0)
            {
                EXPECT_EQ(record->sampleRate, expectedSampleRate);
            }
        }
    }
    // The mutants must reach both outcomes, or the test would only probe one path.
    EXPECT_GT(numMeasured, (int) originals.size());
    EXPECT_GT(numRefused, 0);
    // Prints the split, to show how the mutants divided between the two outcomes.
    std::cout << files.size() - originals.size() << " mutants: " << numMeasured - originals.size() << " measured, "
              << numRefused << " refused" << std::endl;
}
} // namespace

TEST(BadInput, MutatedFilesEachLeaveOneSaneRecord)
{
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const PcmLayout floatMono { 1, 8000.0, 32, true };
    const auto samples = music(smallMono, measurableSeconds, 99);
    const auto floatSamples = music(floatMono, measurableSeconds, 99);
    WavOptions rf64;
    rf64.rf64 = true;

    const auto wav = makeWav(smallMono, encodeSampleBytes(samples, smallMono, false));
    const auto rf64Wav = makeWav(smallMono, encodeSampleBytes(samples, smallMono, false), rf64);
    const auto floatWav = makeWav(floatMono, encodeSampleBytes(floatSamples, floatMono, false));
    const auto aiff = makeAiff(smallMono, encodeSampleBytes(samples, smallMono, true));
    const auto aifc = makeAiff(floatMono, encodeSampleBytes(floatSamples, floatMono, true), -1, "fl32");
    const auto flac = contentsOf(writeFlac(dir.getChildFile("seed.flac"), samples, smallMono));

    // Offsets in the files makeWav and makeAiff write: RF64 keeps its 64-bit sizes in ds64 at
    // 20 and 28 and its data chunk at 72; AIFF-C's FVER moves COMM to 24 and SSND to 56.
    const std::vector<Seed> seeds = {
        { ".wav", wav, { wavRiffSize, wavFmtSize, wavDataSize }, false, 44, true, false, false },
        { ".wav", rf64Wav, { 20, 24, 28, 32, 52, 76 }, false, 80, true, false, false },
        { ".wav", floatWav, { wavRiffSize, wavFmtSize, wavDataSize }, false, 44, true, false, true },
        { ".aif", aiff, { aiffFormSize, aiffCommSize, aiffNumFrames, aiffSsndSize }, true, 54, false, true, false },
        { ".aif", aifc, { 4, 16, 28, 34, 60 }, true, 72, false, true, true },
        { ".flac",
          flac,
          { flacFirstBlockHeader, flacTotalSamplesLow },
          true,
          flacAudioStart(flac),
          false,
          false,
          false },
    };
    // Confirms the offsets the seeds depend on before any mutant is made from them.
    ASSERT_EQ(juce::String(static_cast<const char*>(aiff.getData()) + aiffFirstChunk, 4), "COMM");
    ASSERT_EQ(juce::String(static_cast<const char*>(rf64Wav.getData()) + 72, 4), "data");
    ASSERT_EQ(juce::String(static_cast<const char*>(aifc.getData()) + 56, 4), "SSND");

    // More for a longer hunt: AMPLISCAN_MUTANTS_PER_SEED=5000
    const auto mutantsPerSeed =
        juce::jmax(1, juce::SystemStats::getEnvironmentVariable("AMPLISCAN_MUTANTS_PER_SEED", "250").getIntValue());
    expectEachMutantLeavesOneSaneRecord(dir, seeds, mutantsPerSeed, 20240517, smallMono.sampleRate);
}

TEST(BadInput, MutatedCompressedFilesEachLeaveOneSaneRecord)
{
    SKIP_WITHOUT_FFMPEG();
    ScopedTemporaryFolder folder;
    const auto& dir = folder.get();
    const auto source = writeWav(dir.getChildFile("seed.wav"), music(smallMono, measurableSeconds, 99), smallMono);

    const struct
    {
        const char* extension;
        juce::StringArray options;
    } encodings[] = {
        { ".mp3", { "-c:a", "libmp3lame" } }, { ".m4a", { "-c:a", "aac", "-movflags", "+faststart" } },
        { ".mp4", { "-c:a", "alac" } },       { ".ogg", { "-c:a", "libvorbis" } },
        { ".opus", { "-c:a", "libopus" } },   { ".wv", { "-c:a", "wavpack" } },
        { ".wma", { "-c:a", "wmav2" } },
    };
    std::vector<Seed> seeds;
    // Encoded seeds have no size fields and are neither RIFF nor AIFF. Their header changes reach
    // at most offset 71 (64 + 8), frame damage starts at 64, and the last kind of mutation
    // rewrites bytes 20 and 21 as if they held FLAC stream information.
    for (const auto& e : encodings)
        seeds.push_back(
            { e.extension,
              contentsOf(Ffmpeg::encode(source, dir.getChildFile(juce::String("seed") + e.extension), e.options)),
              {},
              false,
              64,
              false,
              false,
              false });
    // Opus always decodes at 48 kHz: the originals' rates are not checked here.
    expectEachMutantLeavesOneSaneRecord(dir, seeds, 150, 20240611, 0.0);
}
