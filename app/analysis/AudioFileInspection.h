// A look at a file's container before a reader sees it. The readers trust the sizes in a file's
// header: a chunk that claims gigabytes keeps a reader busy for minutes, audio cut short is read
// as silence, and header bytes can be taken for audio. The inspection walks the chunks (RIFF,
// RF64, AIFF, AIFF-C, FLAC metadata) without reading audio, finds the format and how much audio
// the file really holds, and describes a view of the file that holds only what a reader needs:
// a clean header and the audio bytes. A reader given that view never meets a chunk the
// inspection has not bounded.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

struct AudioFileInspection
{
    enum class Container
    {
        unknown, // not a container the inspection knows; another format's reader decides
        riff,    // RIFF or RF64 WAV
        aiff,    // AIFF or AIFF-C
        flac
    };

    // One piece of what the reader sees: bytes made by the inspection, or a range of the file.
    struct ViewPart
    {
        juce::MemoryBlock bytes;
        juce::int64 fileOffset = -1; // -1: the part is `bytes`
        juce::int64 length = 0;
    };

    Container container = Container::unknown;
    // Set when the file must not be handed to a reader; the reason shown to the user.
    juce::String problem;
    // The format as the header describes it (0 when not known).
    int numChannels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    // Sample frames the header claims, and those the file really holds; -1 when not known.
    juce::int64 framesClaimed = -1;
    juce::int64 framesAvailable = -1;
    // What a reader is given instead of the file; empty for an unknown container.
    std::vector<ViewPart> view;
    // A remark worth a diagnostic line (audio whose size the header does not give, for example).
    juce::String note;

    static AudioFileInspection inspect(juce::InputStream& stream);

    // True when this is the format the inspection found, or when the inspection knows nothing of
    // the format (its reader then reads the file as it is).
    bool suits(const juce::AudioFormat& format) const;
    // The formats whose files the inspection walks and whose readers get only the view.
    static bool isInspectedFormat(const juce::AudioFormat& format);
};
