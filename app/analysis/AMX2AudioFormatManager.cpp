/*
 * Builds the program's one format manager on first call as a function-local static, with WAV as
 * its default format and AIFF, FLAC and the FFmpeg format registered after it.
 */
#include "AMX2AudioFormatManager.h"

#include "FFmpegAudioFormat.h"

AMX2AudioFormatManager* AMX2AudioFormatManager::getInstance()
{
    static AMX2AudioFormatManager* const instance = []
    {
        static AMX2AudioFormatManager manager;
        return &manager;
    }();
    return instance;
}

AMX2AudioFormatManager::AMX2AudioFormatManager()
{
    registerFormat(new juce::WavAudioFormat(), true);
    registerFormat(new juce::AiffAudioFormat(), false);
    registerFormat(new juce::FlacAudioFormat(), false);
    registerFormat(new FFmpegAudioFormat(), false);
}

AMX2AudioFormatManager::~AMX2AudioFormatManager()
{
    clearFormats();
}
