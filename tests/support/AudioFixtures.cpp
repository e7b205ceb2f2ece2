/*
 * Builds small test audio in memory and writes it to files. The generators (sine, silence, music)
 * and quantise produce one vector per channel of 32-bit left-justified integers, or float bit
 * patterns for floating-point layouts. encodeSampleBytes interleaves them in WAV or AIFF byte
 * order, and makeWav or makeAiff wrap those bytes in hand-built headers whose size fields can be
 * overridden. writeWav and writeAiff chain these steps into writeBytes, while the two FLAC writers
 * take the samples directly. The encoders read the frame count from the first channel only, so
 * every channel should hold the same number of frames.
 */
#include "AudioFixtures.h"

#include <FLAC/stream_encoder.h>

#include <cmath>

namespace AudioFixtures
{
namespace
{
// Turns a sample in -1..1 into the left-justified form: for float layouts the float's raw bits,
// otherwise the value clipped, scaled to the word length's largest positive code and shifted into
// the top bits.
juce::int32 leftJustified(double value, const PcmLayout& layout)
{
    if (layout.floatingPoint)
    {
        const auto f = (float) value;
        juce::int32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }
    // For 16 bits the maximum is 32767, and 0.5 gives llround(16383.5) = 16384, shifted left by 16
    // to 0x40000000; -1.0 gives -32767, which becomes 0x80010000.
    const auto maximum = (double) ((juce::int64 { 1 } << (layout.bitsPerSample - 1)) - 1);
    const auto q = (juce::int64) std::llround(juce::jlimit(-1.0, 1.0, value) * maximum);
    // The shift is done on the unsigned 64-bit pattern so that negative values keep their
    // two's-complement bits in the top of the word.
    return (juce::int32)(juce::uint32)((juce::uint64) q << (32 - layout.bitsPerSample));
}

void appendInt(juce::MemoryOutputStream& out, juce::uint32 value, int numBytes, bool bigEndian)
{
    for (int i = 0; i < numBytes; ++i)
    {
        // Writing 0x1234 in two bytes gives 0x12, 0x34 big endian and 0x34, 0x12 little endian;
        // bits above numBytes are dropped.
        const int shift = bigEndian ? 8 * (numBytes - 1 - i) : 8 * i;
        out.writeByte((char) ((value >> shift) & 0xff));
    }
}

void writeChunkHeader(juce::MemoryOutputStream& out, const char* id, juce::uint32 size, bool bigEndian)
{
    out.write(id, 4);
    appendInt(out, size, 4, bigEndian);
}

// The 80-bit extended float of an AIFF COMM chunk.
void appendExtended(juce::MemoryOutputStream& out, double value)
{
    int exponent = 0;
    auto mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent, 0.5 <= m < 1
    // Zero and negative rates are written as ten zero bytes, because frexp gives no usable
    // exponent for them here.
    if (value <= 0.0)
    {
        for (int i = 0; i < 10; ++i)
            out.writeByte(0);
        return;
    }
    // frexp's mantissa lies in [0.5, 1), so the stored exponent is one less than frexp's, plus the
    // bias 16383. For 44100 frexp gives exponent 16, so 0x400E is written.
    appendInt(out, (juce::uint32)(exponent - 1 + 16383), 2, true);
    // Scaling by 2^64 puts the mantissa's leading one in the top bit, as the extended format's
    // explicit integer bit; 44100 becomes 0xAC44000000000000.
    const auto bits = (juce::uint64) std::ldexp(mantissa, 64);
    appendInt(out, (juce::uint32)(bits >> 32), 4, true);
    appendInt(out, (juce::uint32) bits, 4, true);
}
} // namespace

Samples sine(const PcmLayout& layout, double seconds, double frequency, double peak, double phaseRadians)
{
    // The frame count is rounded, so 0.5 s at 44100 Hz gives 22050 frames in each channel.
    const auto numFrames = (size_t) std::llround(seconds * layout.sampleRate);
    Samples samples((size_t) layout.numChannels, std::vector<juce::int32>(numFrames));
    for (size_t i = 0; i < numFrames; ++i)
    {
        const auto v =
            peak
            * std::sin(juce::MathConstants<double>::twoPi * frequency * (double) i / layout.sampleRate + phaseRadians);
        for (auto& channel : samples)
            channel[i] = leftJustified(v, layout);
    }
    return samples;
}

Samples silence(const PcmLayout& layout, double seconds)
{
    const auto numFrames = (size_t) std::llround(seconds * layout.sampleRate);
    return Samples((size_t) layout.numChannels, std::vector<juce::int32>(numFrames, leftJustified(0.0, layout)));
}

Samples music(const PcmLayout& layout, double seconds, juce::int64 seed)
{
    // The same seed always yields the same samples for a given layout, because juce::Random is
    // seeded and then drawn from in a fixed order.
    juce::Random random(seed);
    const auto numFrames = (size_t) std::llround(seconds * layout.sampleRate);
    Samples samples((size_t) layout.numChannels, std::vector<juce::int32>(numFrames));
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (size_t i = 0; i < numFrames; ++i)
    {
        const double t = (double) i / layout.sampleRate;
        // The level swings between about -0.02 and 0.32; with the tone at most 1.5 and the noise
        // at most 0.4, the product stays under 0.61, so leftJustified never clips.
        const double level = 0.15 + 0.12 * std::sin(twoPi * 0.11 * t) + 0.05 * std::sin(twoPi * 1.7 * t);
        for (size_t c = 0; c < samples.size(); ++c)
        {
            // Each channel gets its own base tone (220 Hz, 330 Hz, ...) plus a shared 1375 Hz
            // partial.
            const double tone = std::sin(twoPi * (220.0 + 110.0 * (double) c) * t) + 0.5 * std::sin(twoPi * 1375.0 * t);
            // One random value is drawn per channel per frame, so changing the channel count
            // changes the noise every channel receives.
            const double noise = random.nextDouble() * 2.0 - 1.0;
            samples[c][i] = leftJustified(level * (tone + 0.4 * noise), layout);
        }
    }
    return samples;
}

Samples quantise(const Samples& samples, int bitsPerSample)
{
    auto result = samples;
    // For 16 bits the mask is 0xffff0000, clearing the low 16 bits of each sample.
    const auto mask = (juce::uint32)(0xffffffffu << (32 - bitsPerSample));
    for (auto& channel : result)
        for (auto& s : channel)
            s = (juce::int32)((juce::uint32) s & mask);
    return result;
}

juce::MemoryBlock encodeSampleBytes(const Samples& samples, const PcmLayout& layout, bool bigEndian)
{
    juce::MemoryOutputStream out;
    const int bytesPerSample = (layout.bitsPerSample + 7) / 8;
    const auto numFrames = samples.empty() ? size_t { 0 } : samples[0].size();
    for (size_t i = 0; i < numFrames; ++i)
        for (const auto& channel : samples)
        {
            // Keeps only the top whole bytes of the word: 24-bit samples shift by 8; a 20-bit
            // layout also takes three bytes, so its four lowest stored bits come from the sample
            // as given.
            auto value = (juce::uint32) channel[i] >> (32 - 8 * bytesPerSample);
            // Flipping the top bit maps signed 8-bit values to the offset form, so 0 is stored as
            // 0x80.
            if (bytesPerSample == 1 && !bigEndian) // 8-bit WAV is unsigned
                value ^= 0x80;
            appendInt(out, value, bytesPerSample, bigEndian);
        }
    return out.getMemoryBlock();
}

juce::MemoryBlock makeWav(const PcmLayout& layout, const juce::MemoryBlock& sampleBytes, const WavOptions& options)
{
    const auto bytesPerSample = (layout.bitsPerSample + 7) / 8;
    // A non-negative claimedDataSize replaces the real size in the header, which lets a test write
    // a header that disagrees with the bytes that follow.
    const auto dataSize = options.claimedDataSize >= 0 ? options.claimedDataSize : (juce::int64) sampleBytes.getSize();

    juce::MemoryOutputStream body;
    body.write("WAVE", 4);
    // The ds64 body starts after "WAVE" (4 bytes) and its own 8-byte header, at offset 12 of the
    // body.
    const auto ds64Position = body.getPosition() + 8;
    if (options.rf64)
    {
        writeChunkHeader(body, "ds64", 28, false);
        for (int i = 0; i < 28; ++i)
            body.writeByte(0); // filled in below
    }

    const bool extensible = options.extensibleSubFormat >= 0;
    writeChunkHeader(body, "fmt ", extensible ? 40 : 16, false);
    // An extensible chunk always uses 0xfffe; otherwise an explicit formatTag wins over the
    // default of 3 for floats and 1 for integers.
    appendInt(body,
              (juce::uint32)(extensible               ? 0xfffe
                             : options.formatTag >= 0 ? options.formatTag
                             : layout.floatingPoint   ? 3
                                                      : 1),
              2, false);
    appendInt(body, (juce::uint32) layout.numChannels, 2, false);
    appendInt(body, (juce::uint32) layout.sampleRate, 4, false);
    // Byte rate and block align follow from the layout: 44100 Hz stereo 16-bit gives 176400 and 4.
    appendInt(body, (juce::uint32)(layout.sampleRate * layout.numChannels * bytesPerSample), 4, false);
    appendInt(body, (juce::uint32)(layout.numChannels * bytesPerSample), 2, false);
    appendInt(body, (juce::uint32) layout.bitsPerSample, 2, false);
    if (extensible)
    {
        static const juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // Extension size 22 counts the valid-bits, channel-mask and 16-byte sub-format fields,
        // which with the 18 bytes before it make the 40-byte chunk.
        appendInt(body, 22, 2, false);                                  // size of the extension
        appendInt(body, (juce::uint32) layout.bitsPerSample, 2, false); // valid bits
        appendInt(body, layout.numChannels == 2 ? 3 : 4, 4, false);     // channel mask
        appendInt(body, (juce::uint32) options.extensibleSubFormat, 2, false);
        body.write(guidTail, sizeof(guidTail));
    }

    for (const auto& chunk : options.chunksBeforeData)
    {
        const auto size = chunk.claimedSize >= 0 ? chunk.claimedSize : (juce::int64) chunk.body.getSize();
        writeChunkHeader(body, chunk.id.c_str(), (juce::uint32) size, false);
        body << chunk.body;
        // An odd-sized body gets a pad byte that is not counted in its size field.
        if ((chunk.body.getSize() & 1) != 0)
            body.writeByte(0);
    }

    // In RF64 mode the real data size, or the claimed one, goes only into ds64.
    writeChunkHeader(body, "data", options.rf64 ? 0xffffffff : (juce::uint32) dataSize, false);
    body << sampleBytes;

    auto bodyBytes = body.getMemoryBlock();
    if (options.rf64)
    {
        // The three 64-bit ds64 fields are the body size (everything after the RIFF header), the
        // data size and the frame count, written little endian over the placeholder zeros; the
        // divisor is at least 1 so a zero-channel layout does not divide by zero.
        const juce::int64 sizes[] = { (juce::int64) bodyBytes.getSize(), dataSize,
                                      dataSize / std::max(1, layout.numChannels * bytesPerSample) };
        for (size_t i = 0; i < 3; ++i)
            for (int b = 0; b < 8; ++b)
                bodyBytes[(size_t) ds64Position + 8 * i + (size_t) b] = (char) ((sizes[i] >> (8 * b)) & 0xff);
    }

    juce::MemoryOutputStream out;
    writeChunkHeader(out, options.rf64 ? "RF64" : "RIFF",
                     options.rf64 ? 0xffffffff : (juce::uint32) bodyBytes.getSize(), false);
    out << bodyBytes;
    return out.getMemoryBlock();
}

juce::MemoryBlock makeAiff(const PcmLayout& layout, const juce::MemoryBlock& sampleBytes, juce::int64 claimedFrames,
                           const juce::String& compression)
{
    const auto bytesPerFrame = layout.numChannels * ((layout.bitsPerSample + 7) / 8);
    // Without a claim the frame count is bytes per frame into the sample bytes, so 400 bytes of
    // 16-bit stereo give 100 frames.
    const auto frames = claimedFrames >= 0 ? claimedFrames : (juce::int64) sampleBytes.getSize() / bytesPerFrame;
    const bool aifc = compression.isNotEmpty();

    juce::MemoryOutputStream body;
    body.write(aifc ? "AIFC" : "AIFF", 4);
    if (aifc)
    {
        writeChunkHeader(body, "FVER", 4, true);
        appendInt(body, 0xa2805140, 4, true);
    }
    // AIFF-C adds the compression type and its name, an empty Pascal string padded to two bytes.
    writeChunkHeader(body, "COMM", aifc ? 24 : 18, true);
    // A plain COMM body is 2 + 4 + 2 bytes plus the 10-byte rate, 18 in all; AIFF-C adds 4 + 2 to
    // reach 24.
    appendInt(body, (juce::uint32) layout.numChannels, 2, true);
    appendInt(body, (juce::uint32) frames, 4, true);
    appendInt(body, (juce::uint32) layout.bitsPerSample, 2, true);
    appendExtended(body, layout.sampleRate);
    if (aifc)
    {
        // Exactly four bytes are copied, so compression must hold at least four characters.
        body.write(compression.toRawUTF8(), 4);
        body.writeByte(0);
        body.writeByte(0);
    }

    // The SSND size adds 8 for the offset and block-size fields, both written as zero.
    writeChunkHeader(body, "SSND", (juce::uint32)(sampleBytes.getSize() + 8), true);
    appendInt(body, 0, 4, true);
    appendInt(body, 0, 4, true);
    body << sampleBytes;

    juce::MemoryOutputStream out;
    writeChunkHeader(out, "FORM", (juce::uint32) body.getDataSize(), true);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::File writeBytes(const juce::File& file, const juce::MemoryBlock& bytes)
{
    // replaceWithData deletes the file when there is nothing to write; an empty file is wanted.
    if (bytes.isEmpty())
    {
        file.deleteFile();
        file.create();
    }
    else
        file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

juce::File writeWav(const juce::File& file, const Samples& samples, const PcmLayout& layout, const WavOptions& options)
{
    return writeBytes(file, makeWav(layout, encodeSampleBytes(samples, layout, false), options));
}

juce::File writeAiff(const juce::File& file, const Samples& samples, const PcmLayout& layout)
{
    return writeBytes(file, makeAiff(layout, encodeSampleBytes(samples, layout, true)));
}

juce::File writeFlac(const juce::File& file, const Samples& samples, const PcmLayout& layout)
{
    // juce::FileOutputStream writes at the end of an existing file, so the old file is removed
    // first.
    file.deleteFile();
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new juce::FileOutputStream(file), layout.sampleRate, (unsigned int) layout.numChannels,
                               layout.bitsPerSample, {}, 0));
    jassert(writer != nullptr);
    std::vector<const int*> channels;
    for (const auto& channel : samples)
        channels.push_back(channel.data());
    // AudioFormatWriter::write expects a null-terminated array of channel pointers.
    channels.push_back(nullptr);
    // The writer owns the stream and finishes the file when the unique_ptr is destroyed on return.
    writer->write(channels.data(), samples.empty() ? 0 : (int) samples[0].size());
    return file;
}

juce::File writeFlacOfAnyDepth(const juce::File& file, const Samples& samples, const PcmLayout& layout)
{
    file.deleteFile();
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, (unsigned) layout.numChannels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, (unsigned) layout.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(encoder, (unsigned) layout.sampleRate);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    const auto numFrames = samples.empty() ? size_t { 0 } : samples[0].size();
    // The estimate is frames per channel, taken from the first channel.
    FLAC__stream_encoder_set_total_samples_estimate(encoder, numFrames);
    const bool ready = FLAC__stream_encoder_init_file(encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr)
                       == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    jassert(ready);
    // When initialisation fails, nothing is encoded, the encoder is still deleted and the file is
    // returned as is.
    if (ready)
    {
        // libFLAC takes right-justified samples.
        const auto shift = 32 - layout.bitsPerSample;
        std::vector<std::vector<FLAC__int32>> channels(samples.size(), std::vector<FLAC__int32>(numFrames));
        std::vector<const FLAC__int32*> pointers;
        for (size_t c = 0; c < samples.size(); ++c)
        {
            for (size_t i = 0; i < numFrames; ++i)
                channels[c][i] = samples[c][i] >> shift;
            pointers.push_back(channels[c].data());
        }
        FLAC__stream_encoder_process(encoder, pointers.data(), (unsigned) numFrames);
        // finish flushes the last frames and closes the file; the encoder is deleted in both
        // paths.
        FLAC__stream_encoder_finish(encoder);
    }
    FLAC__stream_encoder_delete(encoder);
    return file;
}
} // namespace AudioFixtures
