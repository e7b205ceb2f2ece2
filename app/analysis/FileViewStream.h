// The stream an audio reader is given: a file seen through its inspection's view (a clean header
// and the audio bytes), or the whole file for formats the inspection does not know. It notices a
// file that shrank while it was read, gives a reader nothing more once its job should stop, and
// stamps the time of every read so that a job that reads on is seen to be alive.
#pragma once

#include "AudioFileInspection.h"

#include <atomic>
#include <functional>
#include <memory>

class FileViewStream : public juce::InputStream
{
public:
    struct Watch
    {
        std::function<bool()> shouldStop;              // true: reads return nothing
        std::atomic<juce::uint32>* lastRead = nullptr; // set to the millisecond counter at each read
    };

    // An empty view stands for the whole file.
    FileViewStream(const juce::File& file, std::vector<AudioFileInspection::ViewPart> view, Watch watch);

    bool failedToOpen() const { return input.failedToOpen(); }
    juce::Result getStatus() const { return input.getStatus(); }
    // True once the file held fewer bytes than the view promised: it was cut while being read.
    bool fileEndedEarly() const { return endedEarly; }

    juce::int64 getTotalLength() override { return totalLength; }
    // Also once the file ended early or reading should stop: a decoder asks this, not the
    // length, before it tries again.
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    juce::FileInputStream input;
    std::vector<AudioFileInspection::ViewPart> parts;
    std::vector<juce::int64> partStarts;
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
    bool endedEarly = false;
    bool stopped = false;
    Watch watch;
};
