#include "AudioFileDiscovery.h"

#include "AMX2AudioFormatManager.h"

namespace AudioFileDiscovery
{
juce::String getWildcard()
{
    return AMX2AudioFormatManager::getInstance()->getWildcardForAllFormats();
}

bool hasAudioFileExtension(const juce::File& file)
{
    // ".wav", ".bwf", ...: the wildcard's patterns without their "*", taken once.
    static const juce::StringArray extensions = []
    {
        juce::StringArray list;
        for (const auto& pattern : juce::StringArray::fromTokens(getWildcard(), ";", {}))
            list.add(pattern.trim().fromLastOccurrenceOf("*", false, false));
        return list;
    }();

    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar('.');
    return dot >= 0 && extensions.contains(name.substring(dot), true);
}

juce::Array<juce::File> findAudioFilesOf(const juce::File& folder)
{
    juce::Array<juce::File> found;
    // Hidden files are left out: "._name.wav" companions that other systems leave on shared
    // drives carry an audio extension but no audio.
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (hasAudioFileExtension(entry.getFile()))
            found.add(entry.getFile());
    return found;
}

void walkFolder(const juce::File& folder, int depth, juce::Array<juce::File>& found)
{
    if (depth <= 0)
        return;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        found.addArray(findAudioFilesOf(entry.getFile()));
        walkFolder(entry.getFile(), depth - 1, found);
    }
}

juce::Array<juce::File> collectAudioFiles(const juce::File& folder, bool recursive, int depth)
{
    auto found = findAudioFilesOf(folder);
    if (recursive)
        walkFolder(folder, depth, found);
    return found;
}

void sortByFullPath(juce::Array<juce::File>& files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const juce::File& a, const juce::File& b)
                     { return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0; });
}
} // namespace AudioFileDiscovery
