#include "AudioFileDiscovery.h"

#include "AMX2AudioFormatManager.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <set>
#include <string>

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

namespace
{
class Scanner
{
public:
    FolderScan scan;

    void visit(const juce::File& folder, bool withSubFolders, int depth)
    {
        std::vector<juce::File> subFolders;
        if (!list(folder, subFolders))
            return;
        if (!withSubFolders || depth <= 0)
            return;
        for (const auto& sub : subFolders)
            visit(sub, true, depth - 1);
    }

    // Takes a folder to be visited once; false when it was seen before.
    bool enter(const juce::File& folder)
    {
        const auto identity = Platform::identityOf(folder);
        if (!identity)
            return true; // listing it will say why
        return visitedFolders.insert(*identity).second;
    }

private:
    // The folder's audio files and its sub-folders not seen before, in name order.
    bool list(const juce::File& folder, std::vector<juce::File>& subFolders)
    {
        auto listing = Platform::listFolder(folder);
        if (listing.problem.isNotEmpty())
        {
            scan.unreadableFolders.push_back({ folder, listing.problem });
            return false;
        }
        auto& entries = listing.entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Platform::FolderEntry& entry) { return entry.name[0] == '.'; }),
                      entries.end());
        // In name order, and what a link leads to after the real entries: a folder reached both
        // ways keeps its own path.
        std::sort(entries.begin(), entries.end(),
                  [](const Platform::FolderEntry& a, const Platform::FolderEntry& b) { return a.name < b.name; });
        std::stable_partition(entries.begin(), entries.end(),
                              [](const Platform::FolderEntry& entry) { return !entry.isLink; });

        for (const auto& entry : entries)
        {
            const auto& name = entry.name;
            if (entry.kind == Platform::FileKind::missing)
                continue; // a link to nothing
            const bool validName = juce::CharPointer_UTF8::isValidString(name.data(), (int) name.size());
            if (entry.kind == Platform::FileKind::folder)
            {
                const auto sub = folder.getChildFile(juce::String::fromUTF8(name.data(), (int) name.size()));
                if (validName && enter(sub))
                    subFolders.push_back(sub);
                continue;
            }
            // The extension is plain ASCII whatever bytes precede it.
            const auto dot = name.rfind('.');
            if (dot == std::string::npos || !isAudioFileExtension(juce::String(name.substr(dot).c_str())))
                continue;
            // Every name is a track of its own, even a second name (a link) of a file found before:
            // only folders are told apart by identity, to stop loops.
            if (!validName)
                scan.unreadableNames.add(folder.getChildFile(escapedName(name)).getFullPathName());
            else
                scan.files.add(folder.getChildFile(juce::String::fromUTF8(name.data(), (int) name.size())));
        }
        return true;
    }

    std::set<Platform::FileIdentity> visitedFolders;
};
} // namespace

FolderScan scanFolder(const juce::File& folder, bool recursive, int depth)
{
    Scanner scanner;
    scanner.enter(folder);
    scanner.visit(folder, recursive, std::min(depth, searchDepthLimit));
    return std::move(scanner.scan);
}

juce::Array<juce::File> collectAudioFiles(const juce::File& folder, bool recursive, int depth)
{
    return scanFolder(folder, recursive, depth).files;
}

juce::StringArray findAudioFilesWithUnreadableNames(const juce::File& folder, bool recursive, int depth)
{
    return scanFolder(folder, recursive, depth).unreadableNames;
}

void sortByFullPath(juce::Array<juce::File>& files)
{
    std::stable_sort(files.begin(), files.end(),
                     [](const juce::File& a, const juce::File& b)
                     { return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0; });
}
} // namespace AudioFileDiscovery
