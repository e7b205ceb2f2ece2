/*
 * Answers questions about files through stat: kind, size and modification time, the device and
 * inode pair that identifies a file whatever name reaches it, and the entries of a folder with
 * their kinds. Links are followed, except for the link check in listFolder.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Platform
{
namespace
{
// Anything but a regular file or a folder, such as a device, FIFO or socket, counts as other.
FileKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? FileKind::regularFile : S_ISDIR(mode) ? FileKind::folder : FileKind::other;
}
} // namespace

FileState stateOf(const juce::File& file)
{
    struct stat status;
    FileState state;
    // A file that cannot be stat'ed gives the state as default-constructed.
    if (stat(file.getFullPathName().toRawUTF8(), &status) != 0)
        return state;
    state.kind = kindOf(status.st_mode);
    state.size = (juce::int64) status.st_size;
    state.modifiedSeconds = (juce::int64) status.st_mtim.tv_sec;
    state.modifiedNanoseconds = (juce::int64) status.st_mtim.tv_nsec;
    return state;
}

std::optional<FileIdentity> identityOf(const juce::File& file)
{
    struct stat info;
    if (stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return FileIdentity { (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino };
}

FolderListing listFolder(const juce::File& folder)
{
    FolderListing listing;
    const auto path = folder.getFullPathName().toStdString();
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
    {
        listing.problem = juce::String(std::strerror(errno));
        return listing;
    }
    // Names are gathered first and the folder closed before any entry is examined; "." and ".."
    // are left out, and the order is whatever readdir gives.
    while (const auto* entry = readdir(directory))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            listing.entries.push_back({ entry->d_name, FileKind::missing, false });
    closedir(directory);

    for (auto& entry : listing.entries)
    {
        const auto entryPath = path + "/" + entry.name;
        struct stat info;
        // lstat tells whether the name itself is a link, stat what it points to; a link to nothing
        // keeps isLink true with kind missing.
        entry.isLink = lstat(entryPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        if (stat(entryPath.c_str(), &info) == 0)
            entry.kind = kindOf(info.st_mode);
    }
    return listing;
}
} // namespace Platform
