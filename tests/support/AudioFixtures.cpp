#include "AudioFixtures.h"

#include <cmath>

namespace AudioFixtures
{
namespace
{
juce::int32 leftJustified(double value, const PcmLayout& layout)
{
    if (layout.floatingPoint)
    {
        const auto f = (float) value;
        juce::int32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }
    const auto maximum = (double) ((juce::int64 { 1 } << (layout.bitsPerSample - 1)) - 1);
    const auto q = (juce::int64) std::llround(juce::jlimit(-1.0, 1.0, value) * maximum);
    return (juce::int32)(juce::uint32)((juce::uint64) q << (32 - layout.bitsPerSample));
}

void appendInt(juce::MemoryOutputStream& out, juce::uint32 value, int numBytes, bool bigEndian)
{
    for (int i = 0; i < numBytes; ++i)
    {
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
    if (value <= 0.0)
    {
        for (int i = 0; i < 10; ++i)
            out.writeByte(0);
        return;
    }
    appendInt(out, (juce::uint32)(exponent - 1 + 16383), 2, true);
    const auto bits = (juce::uint64) std::ldexp(mantissa, 64);
    appendInt(out, (juce::uint32)(bits >> 32), 4, true);
    appendInt(out, (juce::uint32) bits, 4, true);
}
} // namespace

Samples sine(const PcmLayout& layout, double seconds, double frequency, double peak, double phaseRadians)
{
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
    juce::Random random(seed);
    const auto numFrames = (size_t) std::llround(seconds * layout.sampleRate);
    Samples samples((size_t) layout.numChannels, std::vector<juce::int32>(numFrames));
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (size_t i = 0; i < numFrames; ++i)
    {
        const double t = (double) i / layout.sampleRate;
        const double level = 0.15 + 0.12 * std::sin(twoPi * 0.11 * t) + 0.05 * std::sin(twoPi * 1.7 * t);
        for (size_t c = 0; c < samples.size(); ++c)
        {
            const double tone = std::sin(twoPi * (220.0 + 110.0 * (double) c) * t) + 0.5 * std::sin(twoPi * 1375.0 * t);
            const double noise = random.nextDouble() * 2.0 - 1.0;
            samples[c][i] = leftJustified(level * (tone + 0.4 * noise), layout);
        }
    }
    return samples;
}

Samples quantise(const Samples& samples, int bitsPerSample)
{
    auto result = samples;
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
            auto value = (juce::uint32) channel[i] >> (32 - 8 * bytesPerSample);
            if (bytesPerSample == 1 && !bigEndian) // 8-bit WAV is unsigned
                value ^= 0x80;
            appendInt(out, value, bytesPerSample, bigEndian);
        }
    return out.getMemoryBlock();
}

juce::MemoryBlock makeWav(const PcmLayout& layout, const juce::MemoryBlock& sampleBytes, const WavOptions& options)
{
    juce::MemoryOutputStream body;
    body.write("WAVE", 4);
    const auto bytesPerSample = (layout.bitsPerSample + 7) / 8;
    writeChunkHeader(body, "fmt ", 16, false);
    appendInt(body,
              (juce::uint32)(options.formatTag >= 0 ? options.formatTag
                             : layout.floatingPoint ? 3
                                                    : 1),
              2, false);
    appendInt(body, (juce::uint32) layout.numChannels, 2, false);
    appendInt(body, (juce::uint32) layout.sampleRate, 4, false);
    appendInt(body, (juce::uint32)(layout.sampleRate * layout.numChannels * bytesPerSample), 4, false);
    appendInt(body, (juce::uint32)(layout.numChannels * bytesPerSample), 2, false);
    appendInt(body, (juce::uint32) layout.bitsPerSample, 2, false);

    for (const auto& chunk : options.chunksBeforeData)
    {
        const auto size = chunk.claimedSize >= 0 ? chunk.claimedSize : (juce::int64) chunk.body.getSize();
        writeChunkHeader(body, chunk.id.c_str(), (juce::uint32) size, false);
        body << chunk.body;
        if ((chunk.body.getSize() & 1) != 0)
            body.writeByte(0);
    }

    const auto dataSize = options.claimedDataSize >= 0 ? options.claimedDataSize : (juce::int64) sampleBytes.getSize();
    writeChunkHeader(body, "data", (juce::uint32) dataSize, false);
    body << sampleBytes;

    juce::MemoryOutputStream out;
    writeChunkHeader(out, "RIFF", (juce::uint32) body.getDataSize(), false);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock makeAiff(const PcmLayout& layout, const juce::MemoryBlock& sampleBytes, juce::int64 claimedFrames)
{
    const auto bytesPerFrame = layout.numChannels * ((layout.bitsPerSample + 7) / 8);
    const auto frames = claimedFrames >= 0 ? claimedFrames : (juce::int64) sampleBytes.getSize() / bytesPerFrame;

    juce::MemoryOutputStream body;
    body.write("AIFF", 4);
    writeChunkHeader(body, "COMM", 18, true);
    appendInt(body, (juce::uint32) layout.numChannels, 2, true);
    appendInt(body, (juce::uint32) frames, 4, true);
    appendInt(body, (juce::uint32) layout.bitsPerSample, 2, true);
    appendExtended(body, layout.sampleRate);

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
    file.deleteFile();
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new juce::FileOutputStream(file), layout.sampleRate, (unsigned int) layout.numChannels,
                               layout.bitsPerSample, {}, 0));
    jassert(writer != nullptr);
    std::vector<const int*> channels;
    for (const auto& channel : samples)
        channels.push_back(channel.data());
    channels.push_back(nullptr);
    writer->write(channels.data(), samples.empty() ? 0 : (int) samples[0].size());
    return file;
}
} // namespace AudioFixtures
