// What the file system says about files and folders: what a path leads to, what a folder holds
// (names exactly as stored, even where they are not valid UTF-8), and what a folder is whatever
// path leads there.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform
{
enum class FileKind
{
    missing, // nothing there, a link to nothing, or nothing that can be looked at
    regularFile,
    folder,
    other // a pipe, a device, a socket
};

struct FileState
{
    FileKind kind = FileKind::missing;
    juce::int64 size = -1;
    // The last modification, since 1970.
    juce::int64 modifiedSeconds = 0, modifiedNanoseconds = 0;

    bool operator==(const FileState& other) const
    {
        return kind == other.kind && size == other.size && modifiedSeconds == other.modifiedSeconds
               && modifiedNanoseconds == other.modifiedNanoseconds;
    }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};

// Of what the path leads to, following links.
FileState stateOf(const juce::File& file);

// What the system knows a file or folder by, whatever path leads there: its device and inode.
struct FileIdentity
{
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator<(const FileIdentity& other) const
    {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

// Following links; nothing when the path cannot be looked at.
std::optional<FileIdentity> identityOf(const juce::File& file);

struct FolderEntry
{
    // As stored: UTF-8 where the name is valid UTF-8, any other bytes as they are.
    std::string name;
    // Of what the entry leads to, following a link.
    FileKind kind = FileKind::missing;
    bool isLink = false;
};

struct FolderListing
{
    // In the order the system lists them, without "." and "..".
    std::vector<FolderEntry> entries;
    // Why the folder could not be listed ("Permission denied"), or nothing.
    juce::String problem;
};

FolderListing listFolder(const juce::File& folder);
} // namespace Platform
