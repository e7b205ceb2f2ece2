// Small audio files made by the tests themselves: PCM written byte by byte (so that headers can
// lie, chunks can be cut and any word length can be had) and FLAC through JUCE's writer.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

namespace AudioFixtures
{
// One vector per channel, samples left-justified in 32 bits as the readers deliver them; for
// floating-point layouts the float's bit pattern.
using Samples = std::vector<std::vector<juce::int32>>;

struct PcmLayout
{
    int numChannels = 2;
    double sampleRate = 44100.0;
    int bitsPerSample = 16;
    bool floatingPoint = false;
};

// A sine of the given peak level in every channel, quantised to the layout's word length.
Samples sine(const PcmLayout& layout, double seconds, double frequency, double peak, double phaseRadians = 0.0);
// The same number of frames of digital silence.
Samples silence(const PcmLayout& layout, double seconds);
// Deterministic noise-like music: tones and noise with a slowly moving level.
Samples music(const PcmLayout& layout, double seconds, juce::int64 seed);
// Requantises left-justified samples to another word length (truncating the low bits).
Samples quantise(const Samples& samples, int bitsPerSample);

// Interleaved sample bytes as a WAV (little endian) or AIFF (big endian) file stores them.
juce::MemoryBlock encodeSampleBytes(const Samples& samples, const PcmLayout& layout, bool bigEndian);

struct ExtraChunk
{
    std::string id;          // four characters
    juce::MemoryBlock body;  // what follows the size field
    juce::int64 claimedSize; // the size field; -1: the body's size
};

struct WavOptions
{
    int formatTag = -1;               // -1: 1 for integers, 3 for floats
    juce::int64 claimedDataSize = -1; // -1: the bytes written
    std::vector<ExtraChunk> chunksBeforeData;
    // WAVE_FORMAT_EXTENSIBLE (a 40-byte format chunk) with this sub-format tag; -1: a plain one.
    int extensibleSubFormat = -1;
    // An RF64 file: its sizes in a ds64 chunk, 0xFFFFFFFF in the RIFF and data size fields.
    bool rf64 = false;
};

juce::MemoryBlock makeWav(const PcmLayout& layout, const juce::MemoryBlock& sampleBytes,
                          const WavOptions& options = {});
// compression: empty for a plain AIFF file, else an AIFF-C file of that compression type
// ("NONE", "sowt", "fl32", ...).
juce::MemoryBlock makeAiff(const PcmLayout& layout, const juce::MemoryBlock& sampleBytes,
                           juce::int64 claimedFrames = -1, const juce::String& compression = {});

juce::File writeWav(const juce::File& file, const Samples& samples, const PcmLayout& layout,
                    const WavOptions& options = {});
juce::File writeAiff(const juce::File& file, const Samples& samples, const PcmLayout& layout);
// Through JUCE's FLAC writer: 16 or 24 bits.
juce::File writeFlac(const juce::File& file, const Samples& samples, const PcmLayout& layout);
// Through libFLAC's own encoder: any word length FLAC allows (4 to 32 bits).
juce::File writeFlacOfAnyDepth(const juce::File& file, const Samples& samples, const PcmLayout& layout);

juce::File writeBytes(const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace AudioFixtures
