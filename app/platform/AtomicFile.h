// Writing a file so that it is whole or not there: every byte checked onto the disk, the old
// file replaced in one step. Failures come with the system's reason in its words ("Permission
// denied", "No space left on device", "File too large").
#pragma once

#include <juce_core/juce_core.h>

namespace Platform
{
// Why no new file can be written into the folder, or nothing.
juce::String whyFolderIsNotWritable(const juce::File& folder);

// Why the existing file may not be written (the user made it read-only), or nothing.
juce::String whyFileIsNotWritable(const juce::File& file);

// Writes the bytes into a hidden temporary file beside target, onto the disk, then moves it over
// target in one step: target is the old file or the new one, never missing or in part, and
// stays as it was when anything fails. Why it failed, or nothing.
juce::String replaceFileAtomically(const juce::File& target, const void* data, size_t size);
} // namespace Platform
