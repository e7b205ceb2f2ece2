// The delivery formats beyond WAV, AIFF and FLAC (MP3, AAC and ALAC, Ogg Vorbis and Opus,
// WavPack, WMA), read through FFmpeg's libraries as one JUCE audio format, so that discovery,
// jobs and reports treat them like the others.
//
// Samples come as the codec gives them: lossless codecs as left-justified integers with the
// codec's word length, lossy codecs as floating point that is never clipped. The encoder delay
// and padding FFmpeg reports are removed, so an encode is measured over the audio of its source.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class FFmpegAudioFormat : public juce::AudioFormat
{
public:
    FFmpegAudioFormat();
    ~FFmpegAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    // Null when the stream holds no audio stream of an accepted container and codec.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    // Reading only.
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;

    // The codec of any reader's audio: "PCM" for WAV and AIFF, "FLAC", or what this format
    // decoded ("MP3", "AAC", "ALAC", "Vorbis", "Opus", "WavPack", "WMA", "WMA Lossless").
    static juce::String codecNameOf(const juce::AudioFormatReader& reader);
    // True for a codec that discards audio: its word length is no property of the audio.
    static bool isLossy(const juce::AudioFormatReader& reader);
    // Why a file in one of this format's containers cannot be read, where more can be said than
    // that it is damaged: it holds no audio, or audio of a codec this format does not read.
    static juce::String whyNotReadable(const juce::File& file);
    // True when the container gave no exact length: the reader's length is an upper bound
    // until the decoder reaches the end, and a shorter stream is no sign of damage.
    static bool lengthIsEstimate(const juce::AudioFormatReader& reader);
    // The length the container states, when its packets hold less audio (a file cut short);
    // -1 otherwise and for other readers.
    static juce::int64 announcedLength(const juce::AudioFormatReader& reader);
    // True when the stream ended in a frame cut or damaged: the reader ends before it, at the
    // last whole frame.
    static bool lastFrameWasDamaged(const juce::AudioFormatReader& reader);
};
