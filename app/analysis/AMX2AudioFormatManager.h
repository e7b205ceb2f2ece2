// The formats the program lists, accepts by drag and drop and finds in folders.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

class AMX2AudioFormatManager : public juce::AudioFormatManager
{
public:
    // Created on first use, from any thread; lives until the process exits.
    static AMX2AudioFormatManager* getInstance();

    virtual ~AMX2AudioFormatManager();

private:
    AMX2AudioFormatManager();
};
