/*
 * Presents the view's parts as one continuous stream laid end to end, each part either bytes held
 * in memory (negative file offset) or a span of the file. A read walks the parts from the current
 * position, copying memory parts and reading file parts until the request is met.
 */
#include "FileViewStream.h"

FileViewStream::FileViewStream(const juce::File& file, std::vector<AudioFileInspection::ViewPart> view,
                               Watch watchToUse)
    : input(file), parts(std::move(view)), watch(std::move(watchToUse))
{
    // An empty view that opened becomes one part covering the whole file; a file that failed to
    // open leaves the length zero.
    if (parts.empty() && !input.failedToOpen())
    {
        AudioFileInspection::ViewPart whole;
        whole.fileOffset = 0;
        whole.length = input.getTotalLength();
        parts.push_back(whole);
    }
    // Running sums give each part's start: lengths 44 and 1000 give starts 0 and 44 and a total of
    // 1044.
    for (const auto& part : parts)
    {
        partStarts.push_back(totalLength);
        totalLength += part.length;
    }
}

bool FileViewStream::setPosition(juce::int64 newPosition)
{
    // Out-of-range positions are clamped rather than refused, so seeking always reports success.
    position = juce::jlimit<juce::int64>(0, totalLength, newPosition);
    return true;
}

bool FileViewStream::isExhausted()
{
    return position >= totalLength || endedEarly || stopped;
}

int FileViewStream::read(void* destBuffer, int maxBytesToRead)
{
    if (watch.lastRead != nullptr)
        watch.lastRead->store(juce::Time::getMillisecondCounter());
    if (watch.shouldStop && watch.shouldStop())
    {
        // Once set, stopped stays true, so isExhausted keeps reporting the end.
        stopped = true;
        return 0;
    }

    auto* destination = static_cast<char*>(destBuffer);
    int done = 0;
    for (size_t i = 0; i < parts.size() && done < maxBytesToRead && !endedEarly; ++i)
    {
        const auto partEnd = partStarts[i] + parts[i].length;
        if (position >= partEnd)
            continue;
        const auto offsetInPart = position - partStarts[i];
        const auto wanted = (int) std::min<juce::int64>(maxBytesToRead - done, partEnd - position);
        int got = 0;
        if (parts[i].fileOffset < 0)
        {
            std::memcpy(destination + done, static_cast<const char*>(parts[i].bytes.getData()) + offsetInPart,
                        (size_t) wanted);
            got = wanted;
        }
        else
        {
            const auto filePosition = parts[i].fileOffset + offsetInPart;
            // The file is sought only when needed, so consecutive reads within a part continue
            // where the last ended.
            if (input.getPosition() != filePosition)
                input.setPosition(filePosition);
            while (got < wanted)
            {
                const auto n = input.read(destination + done + got, wanted - got);
                if (n <= 0)
                    break;
                got += n;
            }
            // A short file read ends this loop and every later read, which then returns nothing.
            endedEarly = got < wanted;
        }
        done += got;
        position += got;
    }
    return done;
}
