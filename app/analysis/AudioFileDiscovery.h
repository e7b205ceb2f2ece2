// Which files of a folder are audio files, how sub-folders are walked, and the order a batch
// runs in. The window and the command line share these so that both find the same files.
#pragma once

#include <juce_core/juce_core.h>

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

// Pre-order walk below the folder: for each direct sub-folder, its audio files, then the walk of
// that sub-folder with depth - 1. Nothing for depth <= 0.
void walkFolder(const juce::File& folder, int depth, juce::Array<juce::File>& found);

// The folder's own audio files followed, when recursive, by the walk with the given depth.
juce::Array<juce::File> collectAudioFiles(const juce::File& folder, bool recursive, int depth);

// Audio files that the scan above cannot handle because their names are not valid UTF-8 (Linux
// allows any bytes): their paths with each such byte written as \xNN, so that they can be named
// to the user instead of being skipped without a word. Same folders as collectAudioFiles.
juce::StringArray findAudioFilesWithUnreadableNames(const juce::File& folder, bool recursive, int depth);

// Ascending by full path, ignoring case; the order of a batch.
void sortByFullPath(juce::Array<juce::File>& files);
} // namespace AudioFileDiscovery
