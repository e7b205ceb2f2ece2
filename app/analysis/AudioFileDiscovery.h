// Which files of a folder are audio files, how sub-folders are walked, and the order a batch
// runs in. The window and the command line share these so that both find the same files.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace AudioFileDiscovery
{
// "*.wav;*.bwf;*.aiff;*.aif;*.flac;*.mp3;*.m4a;*.mp4;*.aac;*.ogg;*.oga;*.opus;*.wv;*.wma"
juce::String getWildcard();

// True when the name's extension matches the wildcard, ignoring case.
bool hasAudioFileExtension(const juce::File& file);
// The same for an extension with its dot (".WAV").
bool isAudioFileExtension(const juce::String& extension);

// The folder's direct children that are files with an audio extension, in the order the file
// system lists them.
juce::Array<juce::File> findAudioFilesOf(const juce::File& folder);

// The deepest a scan goes below the folder it starts in; deeper requests are cut to it. The
// window offers at most windowSearchDepthLimit levels.
constexpr int searchDepthLimit = 16;
constexpr int windowSearchDepthLimit = 4;

struct UnreadableFolder
{
    juce::File folder;
    juce::String reason; // "Permission denied", ...
};

struct FolderScan
{
    // The audio files: the folder's own, then, when recursive, each sub-folder's followed by the
    // walk of that sub-folder one level less deep (sub-folders in name order). A folder reached
    // again through a link is walked once; every file name found is a file of its own, links
    // and hard links to a file found before included.
    juce::Array<juce::File> files;
    // Audio files whose names are not valid UTF-8 (Linux allows any bytes), which cannot be
    // opened by name here: their paths with each such byte written as \xNN, so that they can be
    // named to the user instead of being skipped without a word.
    juce::StringArray unreadableNames;
    // Folders of the scan that could not be listed, with the reason.
    std::vector<UnreadableFolder> unreadableFolders;
};

// Hidden files and folders (names starting with a dot) are left out: "._name.wav" companions
// that other systems leave on shared drives carry an audio extension but no audio.
FolderScan scanFolder(const juce::File& folder, bool recursive, int depth);

// The scan's files, and the scan's unreadable names.
juce::Array<juce::File> collectAudioFiles(const juce::File& folder, bool recursive, int depth);
juce::StringArray findAudioFilesWithUnreadableNames(const juce::File& folder, bool recursive, int depth);

// A name or path given as bytes, readable: valid UTF-8 as it is, every other byte as \xNN.
juce::String escapedName(const std::string& raw);

// Ascending by full path, ignoring case; the order of a batch.
void sortByFullPath(juce::Array<juce::File>& files);
} // namespace AudioFileDiscovery
