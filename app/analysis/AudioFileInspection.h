// A quick look at a file's container before a reader sees it. The readers trust the sizes in a
// file's header: a chunk that claims gigabytes keeps a reader busy for minutes, and audio cut
// short is read as silence. The inspection walks the chunks (RIFF, RF64, AIFF, FLAC metadata)
// without reading audio and finds how much audio the file really holds.
#pragma once

#include <juce_core/juce_core.h>

struct AudioFileInspection
{
    enum class Container
    {
        unknown, // not a container the inspection knows; the readers decide
        riff,
        aiff,
        flac
    };

    Container container = Container::unknown;
    // Set when the file must not be handed to a reader.
    juce::String problem;
    // Bytes of sample data present in the file (RIFF, AIFF); -1 when not known.
    juce::int64 audioBytesAvailable = -1;
    // Sample frames that can be decoded (FLAC); -1 when not known.
    juce::int64 framesAvailable = -1;

    static AudioFileInspection inspect(const juce::File& file);
    static AudioFileInspection inspect(juce::InputStream& stream);

    // Sample frames present for a reader with the given layout; -1 when not known.
    juce::int64 getFramesAvailable(int numChannels, int bitsPerSample) const;
};
