// The delivery formats read through FFmpeg: lossless encodes measure exactly like their source,
// lossy ones like ffmpeg's own meter, without the encoder's delay and padding and without
// clipping, under the same rules as WAV. Fixtures are encoded by ffmpeg at test time.
#include "AudioFixtures.h"
#include "BatchRunner.h"
#include "Ffmpeg.h"
#include "SameMeasurement.h"
#include "TestFolders.h"

#include "analysis/FFmpegAudioFormat.h"
#include "analysis/TimeText.h"
#include "data/ValueCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AudioFixtures;

namespace
{
// Indices into combinedValues. Only the three slots these tests read are named.
enum Slot
{
    truePeak = 0,
    samplePeak = 1,
    integrated = 5
};

// 16-bit stereo at 44100 Hz, shared by most tests here.
const PcmLayout stereo16 { 2, 44100.0, 16, false };

struct Encoding
{
    const char* name;
    const char* extension;
    juce::StringArray options;
    const char* codec;
    // Opus is expected back at 48000 Hz. Every other encoding is expected at the source's rate.
    double decodedRate; // 0: the source's
};

// One of each lossy delivery format.
const Encoding lossyEncodings[] = {
    { "MP3", ".mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, "MP3", 0.0 },
    { "AAC in MP4", ".m4a", { "-c:a", "aac", "-b:a", "192k" }, "AAC", 0.0 },
    { "AAC in ADTS", ".aac", { "-c:a", "aac", "-b:a", "192k" }, "AAC", 0.0 },
    { "Ogg Vorbis", ".ogg", { "-c:a", "libvorbis", "-q:a", "5" }, "Vorbis", 0.0 },
    { "Opus", ".opus", { "-c:a", "libopus", "-b:a", "128k" }, "Opus", 48000.0 },
    { "WMA", ".wma", { "-c:a", "wmav2", "-b:a", "192k" }, "WMA", 0.0 },
};

class CompressedFormatsTest : public ::testing::Test
{
protected:
    // Every test here runs ffmpeg, so each one is guarded by SKIP_WITHOUT_FFMPEG before it starts.
    void SetUp() override { SKIP_WITHOUT_FFMPEG(); }

    // Every input, encode and reference decode of a test lives in the fixture's temporary folder.
    juce::File file(const juce::String& name) const { return folder.get().getChildFile(name); }

    juce::File encode(const juce::File& source, const juce::String& name, const juce::StringArray& options) const
    {
        return Ffmpeg::encode(source, file(name), options);
    }

    // ffmpeg's own decode of the file as a WAV file (floating point unless another sample
    // codec is named): the same samples, in a file that JUCE's WAV reader reads.
    juce::File decodedByFfmpeg(const juce::File& encoded, const char* sampleCodec = "pcm_f32le") const
    {
        // The output name is the encoded name with ".wav" appended, for example "lossy.mp3.wav".
        // It therefore never overwrites the file it decodes.
        return Ffmpeg::encode(encoded, file(encoded.getFileName() + ".wav"), { "-c:a", sampleCodec });
    }

    ScopedTemporaryFolder folder;
};

// Returns the record measured for this file. If the batch refused the file, it adds a non-fatal
// failure with the refusal message and returns null, so callers skip that case instead of
// dereferencing.
const AnalysisResult* measurementOf(const BatchOutcome& outcome, const juce::File& file)
{
    for (const auto& record : outcome.results)
        if (record.file == file)
            return &record;
    for (const auto& record : outcome.failures)
        if (record.file == file)
            ADD_FAILURE() << file.getFileName() << " was refused: " << record.errorMessage;
    return nullptr;
}

// Samples as the reader delivers them, as floats.
juce::AudioBuffer<float> readAll(juce::AudioFormatReader& reader)
{
    // The buffer is sized from the reader's reported length, and the whole file is read with both
    // reader channels.
    juce::AudioBuffer<float> samples((int) reader.numChannels, (int) reader.lengthInSamples);
    reader.read(&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}
} // namespace

TEST_F(CompressedFormatsTest, LosslessEncodesMeasureExactlyLikeTheirSource)
{
    const PcmLayout mono24at96k { 1, 96000.0, 24, false };
    const PcmLayout stereo24at48k { 2, 48000.0, 24, false };
    const struct
    {
        const char* name;
        PcmLayout layout;
        const char* extension;
        juce::StringArray options;
        const char* codec;
    } cases[] = {
        { "ALAC 16 bits", stereo16, ".m4a", { "-c:a", "alac" }, "ALAC" },
        { "ALAC 24 bits mono at 96 kHz", mono24at96k, ".m4a", { "-c:a", "alac" }, "ALAC" },
        { "WavPack 16 bits", stereo16, ".wv", { "-c:a", "wavpack" }, "WavPack" },
        { "FLAC in Ogg, 24 bits", stereo24at48k, ".oga", { "-c:a", "flac" }, "FLAC" },
    };

    // n numbers the file names, lossless1 to lossless4, and is also passed to music, so each case
    // measures different material.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto name = "lossless" + juce::String(++n);
        const auto source = writeWav(file(name + ".wav"), music(c.layout, 12.0, n), c.layout);
        const auto encoded = encode(source, name + c.extension, c.options);

        // Source and encode are measured in the same batch. The source's record is the exact
        // expectation for the encode.
        const auto outcome = runBatch({ source, encoded });
        const auto* expected = measurementOf(outcome, source);
        const auto* actual = measurementOf(outcome, encoded);
        if (expected == nullptr || actual == nullptr)
            continue;
        expectSameMeasurement(*actual, *expected, false);
        EXPECT_EQ(actual->bitsPerSample, c.layout.bitsPerSample);
        EXPECT_EQ(actual->codec, c.codec);
        EXPECT_FALSE(actual->lossyCodec);
        EXPECT_EQ(wordLengthText(*actual), juce::String(c.layout.bitsPerSample));
        // The uncompressed source must be reported as PCM, as a control for the codec names above.
        EXPECT_EQ(expected->codec, "PCM");
    }
}

TEST_F(CompressedFormatsTest, LossyEncodesAgreeWithFfmpegsLoudnessMeter)
{
    // One 15-second source serves every lossy format.
    const auto source = writeWav(file("source.wav"), music(stereo16, 15.0, 7), stereo16);
    for (const auto& e : lossyEncodings)
    {
        SCOPED_TRACE(e.name);
        const auto encoded = encode(source, juce::String("lossy") + e.extension, e.options);
        const auto record = analyseOne(encoded);
        ASSERT_FALSE(record.isFailure()) << record.errorMessage;

        EXPECT_EQ(record.codec, e.codec);
        EXPECT_TRUE(record.lossyCodec);
        // A lossy record has no bits used, marked -1. Its word length shows the codec name instead
        // of a number.
        EXPECT_EQ(record.bitsUsed, -1);
        EXPECT_EQ(wordLengthText(record), e.codec);
        EXPECT_EQ(infoCellText(4, record), "NA");
        EXPECT_EQ(record.sampleRate, e.decodedRate > 0.0 ? e.decodedRate : stereo16.sampleRate);
        EXPECT_EQ(record.numChannels, 2);

        // ffmpeg's own integrated loudness of the same encode is the reference, and the job must
        // land within 0.1 of it.
        const auto reference = Ffmpeg::integratedLoudness(encoded);
        ASSERT_TRUE(reference.has_value());
        EXPECT_NEAR(record.combinedValues[integrated], *reference, 0.1);
    }
}

TEST_F(CompressedFormatsTest, EncoderDelayAndPaddingAreRemoved)
{
    // One second of silence, ten of a tone, one of silence: decoded, the tone must start where
    // it starts in the source, and the file must end where the source ends.
    auto samples = silence(stereo16, 1.0);
    const auto tone = sine(stereo16, 10.0, 997.0, 0.5);
    const auto tail = silence(stereo16, 1.0);
    for (size_t c = 0; c < samples.size(); ++c)
    {
        samples[c].insert(samples[c].end(), tone[c].begin(), tone[c].end());
        samples[c].insert(samples[c].end(), tail[c].begin(), tail[c].end());
    }
    const auto source = writeWav(file("gapless.wav"), samples, stereo16);

    const struct
    {
        const char* name;
        const char* extension;
        juce::StringArray options;
        double rate;
    } cases[] = {
        { "MP3 with its LAME header", ".mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, 44100.0 },
        { "AAC in MP4 with its edit list", ".m4a", { "-c:a", "aac", "-b:a", "192k" }, 44100.0 },
        { "Ogg Vorbis", ".ogg", { "-c:a", "libvorbis" }, 44100.0 },
        { "Opus with its pre-skip", ".opus", { "-c:a", "libopus" }, 48000.0 },
    };

    // The reader is used directly, outside the batch, so its length and samples can be inspected.
    FFmpegAudioFormat format;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto encoded = encode(source, juce::String("gapless") + c.extension, c.options);
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::FileInputStream(encoded), true));
        ASSERT_NE(reader, nullptr);
        // Twelve seconds at the decoded rate: 529200 frames at 44100 Hz, or 576000 for Opus at
        // 48000 Hz. llround avoids truncating a value just below a whole number.
        const auto expectedLength = (juce::int64) std::llround(12.0 * c.rate);
        EXPECT_EQ(reader->lengthInSamples, expectedLength);
        EXPECT_FALSE(FFmpegAudioFormat::lengthIsEstimate(*reader));

        const auto decoded = readAll(*reader);
        // Checked again after reading, since the decode itself may not deliver all the samples the
        // header promised.
        EXPECT_EQ(reader->lengthInSamples, expectedLength) << "the decoder delivered fewer samples";
        // The onset is the first frame on channel 0 above 0.2 in magnitude. The 0.5-amplitude tone
        // crosses that within its first cycle, while silence and small encoder noise stay below
        // it.
        int onset = -1;
        for (int i = 0; i < decoded.getNumSamples() && onset < 0; ++i)
            if (std::abs(decoded.getSample(0, i)) > 0.2f)
                onset = i;
        // Without the delay removed the tone would come more than 300 samples late.
        EXPECT_NEAR(onset, c.rate, 40.0);
    }
}

TEST_F(CompressedFormatsTest, ReadsFromAnyPlaceGiveTheSamplesOfOneReadFromTheStart)
{
    const auto source = writeWav(file("source.wav"), music(stereo16, 11.0, 19), stereo16);
    FFmpegAudioFormat format;
    // No options are given, so ffmpeg picks its default codec for each extension.
    for (const auto* extension : { ".mp3", ".wv" })
    {
        SCOPED_TRACE(extension);
        const auto encoded = encode(source, juce::String("encoded") + extension, {});
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::FileInputStream(encoded), true));
        ASSERT_NE(reader, nullptr);
        const auto whole = readAll(*reader);

        // Forwards past samples never read, back to an earlier place, and from the start again.
        for (const auto& [start, length] :
             { std::pair { 300000, 50000 }, std::pair { 1000, 70000 }, std::pair { 0, 5000 } })
        {
            juce::AudioBuffer<float> part(2, length);
            ASSERT_TRUE(reader->read(&part, 0, length, start, true, true));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(part.getSample(c, i), whole.getSample(c, start + i)) << "at " << start + i;
        }
    }
}

TEST_F(CompressedFormatsTest, LossyDecodesAreNeverClipped)
{
    // A full-scale square wave: every lossy codec rings above full scale at its edges.
    auto samples = sine(stereo16, 11.0, 100.0, 1.0);
    for (auto& channel : samples)
        for (auto& s : channel)
            s = s >= 0 ? 0x7fff0000 : (juce::int32) 0x80010000;
    const auto source = writeWav(file("square.wav"), samples, stereo16);

    for (const auto& e : lossyEncodings)
    {
        SCOPED_TRACE(e.name);
        const auto record = analyseOne(encode(source, juce::String("square") + e.extension, e.options));
        ASSERT_FALSE(record.isFailure()) << record.errorMessage;
        // Both peak slots must be above 0, that is above full scale. A decoder that clipped would
        // hold them at full scale.
        EXPECT_GT(record.combinedValues[samplePeak], 0.0f);
        EXPECT_GT(record.combinedValues[truePeak], 0.0f);
    }
}

TEST_F(CompressedFormatsTest, RatesChannelsAndLengthsFollowTheRulesOfWav)
{
    const PcmLayout at22k { 2, 22050.0, 16, false };
    // A 22050 Hz source, so the MP3 keeps a rate other than 44100. ffmpeg's float WAV decode of it
    // is measured alongside.
    const auto at22kSource = writeWav(file("22k.wav"), music(at22k, 11.0, 3), at22k);
    const auto mp3At22k = encode(at22kSource, "22k.mp3", { "-c:a", "libmp3lame" });
    const auto mp3At22kDecoded = decodedByFfmpeg(mp3At22k);

    // Exactly ten seconds once the delay and padding are gone: the shortest file measured.
    const auto tenSeconds = writeWav(file("10s.wav"), music(stereo16, 10.0, 4), stereo16);
    // Slightly under ten seconds, so its encodes must be refused on length even after any padding
    // is removed.
    const auto shorter = writeWav(file("9.99s.wav"), music(stereo16, 9.99, 4), stereo16);
    const PcmLayout threeChannels { 3, 44100.0, 16, false };
    // Three channels, which the AAC encode must be refused for.
    const auto surround = writeWav(file("3ch.wav"), music(threeChannels, 11.0, 5), threeChannels);

    const auto outcome = runBatch(
        { mp3At22k, mp3At22kDecoded, encode(tenSeconds, "10s.mp3", { "-c:a", "libmp3lame" }),
          encode(tenSeconds, "10s.m4a", { "-c:a", "aac" }), encode(shorter, "9.99s.mp3", { "-c:a", "libmp3lame" }),
          encode(shorter, "9.99s.m4a", { "-c:a", "aac" }), encode(surround, "3ch.m4a", { "-c:a", "aac" }) },
        2);
    ASSERT_TRUE(outcome.finished);

    // The job treats the decoded samples exactly as the same floats in a WAV file.
    const auto* mp3 = measurementOf(outcome, mp3At22k);
    const auto* wav = measurementOf(outcome, mp3At22kDecoded);
    ASSERT_TRUE(mp3 != nullptr && wav != nullptr);
    EXPECT_EQ(mp3->sampleRate, 22050.0);
    expectSameMeasurement(*mp3, *wav, false);

    EXPECT_NE(measurementOf(outcome, file("10s.mp3")), nullptr);
    EXPECT_NE(measurementOf(outcome, file("10s.m4a")), nullptr);

    // Refusals are looked up by file name, so the test does not depend on their order.
    std::map<juce::String, juce::String> reasons;
    for (const auto& record : outcome.failures)
        reasons[record.file.getFileName()] = record.errorMessage;
    EXPECT_EQ(reasons["9.99s.mp3"], "Length is less than 10 seconds");
    EXPECT_EQ(reasons["9.99s.m4a"], "Length is less than 10 seconds");
    EXPECT_EQ(reasons["3ch.m4a"], "Unsupported nubmer of channels: 3");
    // Exactly the three refusals above. The 22050 Hz pair and both ten-second encodes must all be
    // measured.
    EXPECT_EQ(outcome.failures.size(), 3u);
}

TEST_F(CompressedFormatsTest, CutShortFilesAreMeasuredOverTheirWholeFramesAndSaySo)
{
    // Thirty seconds, so the cut-short note reads "of 0:30.0".
    const auto source = writeWav(file("long.wav"), music(stereo16, 30.0, 11), stereo16);
    const juce::String cutShort = "cut-short", damagedEnd = "damaged-final-frame";
    const struct
    {
        const char* name;
        const char* extension;
        juce::StringArray options;
        const char* referenceCodec;
        // Samples of the cut frame that ffmpeg decodes into made-up audio and we leave out.
        int cutFrameSamples;
        // Note kinds expected on the cut file, in this order. The whole file must carry none.
        juce::StringArray noteKinds;
    } cases[] = {
        // The frame count in its LAME header says how long it was.
        { "MP3", ".mp3", { "-c:a", "libmp3lame" }, "pcm_f32le", 1152, { cutShort, damagedEnd } },
        // The index first: a file cut short keeps it, and with it the audio before the cut.
        { "AAC in MP4",
          ".m4a",
          { "-c:a", "aac", "-movflags", "+faststart" },
          "pcm_f32le",
          0,
          { cutShort, damagedEnd } },
        { "AAC in ADTS", ".aac", { "-c:a", "aac" }, "pcm_f32le", 0, { damagedEnd } },
        { "Ogg Vorbis", ".ogg", { "-c:a", "libvorbis" }, "pcm_f32le", 0, { damagedEnd } },
        { "WavPack", ".wv", { "-c:a", "wavpack" }, "pcm_s16le", 0, { cutShort } },
    };

    juce::Array<juce::File> files;
    for (const auto& c : cases)
    {
        // Three files per case are added in a fixed order: whole, cut, reference. The checks below
        // find them at i*3, i*3+1 and i*3+2.
        const auto whole = encode(source, juce::String("whole") + c.extension, c.options);
        files.add(whole);
        juce::MemoryBlock bytes;
        whole.loadFileAsData(bytes);
        // Inside a frame: 60 % of the file and three bytes more.
        bytes.setSize(bytes.getSize() * 6 / 10 + 3);
        const auto cut = writeBytes(file(juce::String("cut") + c.extension), bytes);
        files.add(cut);
        // The reference is ffmpeg's decode of the cut file. WavPack uses 16-bit integers, the
        // others floats.
        auto reference = decodedByFfmpeg(cut, c.referenceCodec);
        if (c.cutFrameSamples > 0)
        {
            // For MP3, the decoded reference's length is read and the samples of the cut frame are
            // subtracted. For example, 600000 decoded frames would be trimmed to 598848, where the
            // last whole frame ends.
            const auto all = juce::WavAudioFormat().createReaderFor(new juce::FileInputStream(reference), true);
            ASSERT_NE(all, nullptr);
            const auto wholeFrames = all->lengthInSamples - c.cutFrameSamples;
            // createReaderFor returns a raw pointer here, so it is deleted by hand once its length
            // is taken.
            delete all;
            reference =
                Ffmpeg::encode(cut, file(reference.getFileNameWithoutExtension() + " whole frames.wav"),
                               { "-af", "atrim=end_sample=" + juce::String(wholeFrames), "-c:a", c.referenceCodec });
        }
        files.add(reference);
    }

    const auto outcome = runBatch(files, 2);
    ASSERT_TRUE(outcome.finished);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto* whole = measurementOf(outcome, files[(int) i * 3]);
        const auto* cut = measurementOf(outcome, files[(int) i * 3 + 1]);
        const auto* reference = measurementOf(outcome, files[(int) i * 3 + 2]);
        if (whole == nullptr || cut == nullptr || reference == nullptr)
            continue;
        // The cut file must measure exactly like the reference decode.
        expectSameMeasurement(*cut, *reference, false);
        EXPECT_TRUE(whole->notes.empty());

        juce::StringArray kinds;
        for (const auto& note : cut->notes)
            kinds.add(note.kind);
        EXPECT_EQ(kinds, cases[i].noteKinds);
        // Both note texts quote the cut's measured length in tenths of a second.
        const auto held = TimeText::tenths(cut->lengthInSeconds);
        for (const auto& note : cut->notes)
            EXPECT_EQ(note.text, note.kind == cutShort ? "Cut short: holds " + held + " of 0:30.0"
                                                       : "Ends in a damaged frame: measured up to " + held
                                                             + ", where its last whole frame ends");
    }
}

TEST_F(CompressedFormatsTest, CommandLineFindsEncodesInFoldersAndNamesTheirCodecs)
{
    const auto album = file("Album");
    album.createDirectory();
    const auto source = writeWav(album.getChildFile("01 Master.wav"), music(stereo16, 11.0, 17), stereo16);
    // The uppercase ".MP3" extension must still be found. The TSV check below expects it reported
    // as written.
    Ffmpeg::encode(source, album.getChildFile("02 Encode.MP3"), { "-c:a", "libmp3lame" });
    Ffmpeg::encode(source, album.getChildFile("03 Lossless.m4a"), { "-c:a", "alac" });

    // Runs the command-line program on the folder with the given options. Output is read before
    // waiting up to 120000 ms, and the exit code must be 0.
    const auto run = [&](const juce::StringArray& options)
    {
        juce::StringArray arguments { AMPLISCAN_TEST_CLI, "--quiet" };
        arguments.addArray(options);
        arguments.add(album.getFullPathName());
        juce::ChildProcess process;
        EXPECT_TRUE(process.start(arguments, juce::ChildProcess::wantStdOut));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(120000);
        EXPECT_EQ(process.getExitCode(), 0u) << output;
        return output;
    };

    const auto document = juce::JSON::parse(run({ "--format", "json" }));
    const auto* files = document["files"].getArray();
    ASSERT_NE(files, nullptr);
    // Three records, expected in the order of the file names.
    ASSERT_EQ(files->size(), 3);
    const auto& master = files->getReference(0);
    const auto& encode = files->getReference(1);
    const auto& lossless = files->getReference(2);
    EXPECT_EQ(master["codec"].toString(), "PCM");
    EXPECT_EQ(encode["codec"].toString(), "MP3");
    // A lossy encode has no bit depths: both fields are absent from the JSON, not zero.
    EXPECT_TRUE(encode["bitsPerSample"].isVoid());
    EXPECT_TRUE(encode["bitsUsed"].isVoid());
    EXPECT_EQ(lossless["codec"].toString(), "ALAC");
    EXPECT_EQ((int) lossless["bitsPerSample"], 16);
    EXPECT_EQ((int) lossless["bitsUsed"], 16);

    // The encode's word length names its codec in the report and in the folder report.
    const auto text = run({ "--format", "tsv" });
    EXPECT_TRUE(text.contains("\n \t44.1k\tMP3\tNA\n")) << text;
    EXPECT_TRUE(text.contains("\n02 Encode\t.MP3\t44.1k\tMP3\t")) << text;
}

TEST_F(CompressedFormatsTest, FilesWithoutAudioThisProgramReadsAreRefused)
{
    const auto source = writeWav(file("source.wav"), music(stereo16, 11.0, 13), stereo16);
    juce::String output;
    // An 11-second MPEG-4 video with no audio stream, made from ffmpeg's lavfi test source.
    ASSERT_TRUE(Ffmpeg::run({ "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=11:size=64x48:rate=5",
                              "-c:v", "mpeg4", file("video only.mp4").getFullPathName() },
                            &output))
        << output;

    // AC-3 in an MP4 container and Speex at 16000 Hz in Ogg: audio that ffmpeg encodes but the
    // program declines.
    const juce::Array<juce::File> files { encode(source, "ac3.m4a", { "-c:a", "ac3" }),
                                          encode(source, "speex.ogg", { "-c:a", "libspeex", "-ar", "16000" }),
                                          file("video only.mp4") };
    const auto outcome = runBatch(files);
    ASSERT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.results.empty());
    ASSERT_EQ(outcome.failures.size(), 3u);
    // The refusals are checked in the order the files were given.
    EXPECT_EQ(outcome.failures[0].errorMessage, "Its audio is ATSC A/52A (AC-3), which this program does not read");
    EXPECT_EQ(outcome.failures[1].errorMessage, "Its audio is Speex, which this program does not read");
    EXPECT_EQ(outcome.failures[2].errorMessage, "The file holds no audio");
}
