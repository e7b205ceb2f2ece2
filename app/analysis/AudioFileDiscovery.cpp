#include "AudioFileDiscovery.h"

#include "AMX2AudioFormatManager.h"

#include <dirent.h>

namespace AudioFileDiscovery
{
juce::String getWildcard()
{
    return AMX2AudioFormatManager::getInstance()->getWildcardForAllFormats();
}

bool isAudioFileExtension(const juce::String& extension)
{
    // ".wav", ".bwf", ...: the wildcard's patterns without their "*", taken once.
    static const juce::StringArray extensions = []
    {
        juce::StringArray list;
        for (const auto& pattern : juce::StringArray::fromTokens(getWildcard(), ";", {}))
            list.add(pattern.trim().fromLastOccurrenceOf("*", false, false));
        return list;
    }();
    return extensions.contains(extension, true);
}

bool hasAudioFileExtension(const juce::File& file)
{
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar('.');
    return dot >= 0 && isAudioFileExtension(name.substring(dot));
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

namespace
{
juce::String escapedName(const std::string& raw)
{
    juce::String text;
    for (size_t i = 0; i < raw.size();)
    {
        const auto lead = (unsigned char) raw[i];
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xe0) == 0xc0 ? 2
                              : (lead & 0xf0) == 0xe0 ? 3
                              : (lead & 0xf8) == 0xf0 ? 4
                                                      : 0;
        bool valid = length > 0 && i + length <= raw.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = ((unsigned char) raw[i + k] & 0xc0) == 0x80;
        valid = valid && juce::CharPointer_UTF8::isValidString(raw.data() + i, (int) length);
        if (valid)
        {
            text += juce::String::fromUTF8(raw.data() + i, (int) length);
            i += length;
        }
        else
        {
            text += "\\x" + juce::String::toHexString((int) lead).paddedLeft('0', 2);
            ++i;
        }
    }
    return text;
}

void addUnreadableNames(const juce::File& folder, juce::StringArray& found)
{
    DIR* directory = opendir(folder.getFullPathName().toRawUTF8());
    if (directory == nullptr)
        return;
    while (const auto* entry = readdir(directory))
    {
        const std::string raw = entry->d_name;
        if (raw.empty() || raw[0] == '.' || juce::CharPointer_UTF8::isValidString(raw.data(), (int) raw.size()))
            continue;
        // The extension is plain ASCII whatever bytes precede it.
        const auto dot = raw.rfind('.');
        if (dot == std::string::npos || !isAudioFileExtension(juce::String(raw.substr(dot).c_str())))
            continue;
        found.add(folder.getChildFile(escapedName(raw)).getFullPathName());
    }
    closedir(directory);
}

void walkForUnreadableNames(const juce::File& folder, int depth, juce::StringArray& found)
{
    if (depth <= 0)
        return;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        addUnreadableNames(entry.getFile(), found);
        walkForUnreadableNames(entry.getFile(), depth - 1, found);
    }
}
} // namespace

juce::StringArray findAudioFilesWithUnreadableNames(const juce::File& folder, bool recursive, int depth)
{
    juce::StringArray found;
    addUnreadableNames(folder, found);
    if (recursive)
        walkForUnreadableNames(folder, depth, found);
    return found;
}

void sortByFullPath(juce::Array<juce::File>& files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const juce::File& a, const juce::File& b)
                     { return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0; });
}
} // namespace AudioFileDiscovery
