#include "AudioFileDiscovery.h"

#include "AMX2AudioFormatManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/stat.h>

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
// A folder as the system knows it, whatever path leads there.
struct Identity
{
    dev_t device;
    ino_t inode;

    bool operator<(const Identity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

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
        struct stat info;
        if (stat(folder.getFullPathName().toRawUTF8(), &info) != 0)
            return true; // listing it will say why
        return visitedFolders.insert({ info.st_dev, info.st_ino }).second;
    }

private:
    // The folder's audio files and its sub-folders not seen before, in name order.
    bool list(const juce::File& folder, std::vector<juce::File>& subFolders)
    {
        const auto path = folder.getFullPathName().toStdString();
        DIR* directory = opendir(path.c_str());
        if (directory == nullptr)
        {
            scan.unreadableFolders.push_back({ folder, juce::String(std::strerror(errno)) });
            return false;
        }
        std::vector<std::string> names;
        while (const auto* entry = readdir(directory))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        closedir(directory);
        // In name order, and what a link leads to after the real entries: a folder reached both
        // ways keeps its own path.
        std::sort(names.begin(), names.end());
        std::stable_partition(names.begin(), names.end(),
                              [&](const std::string& name)
                              {
                                  struct stat info;
                                  return lstat((path + "/" + name).c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
                              });

        for (const auto& name : names)
        {
            struct stat info;
            const auto fullPath = path + "/" + name;
            if (stat(fullPath.c_str(), &info) != 0)
                continue; // a link to nothing
            const bool validName = juce::CharPointer_UTF8::isValidString(name.data(), (int) name.size());
            if (S_ISDIR(info.st_mode))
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

    std::set<Identity> visitedFolders;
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
