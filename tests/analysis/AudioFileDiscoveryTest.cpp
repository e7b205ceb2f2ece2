// Which files a folder scan finds and the order a batch runs them in.
#include "TestFolders.h"

#include "analysis/AudioFileDiscovery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
juce::StringArray relativePaths(const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add(f.getRelativePathFrom(root));
    return paths;
}

juce::Array<juce::File> sorted(juce::Array<juce::File> files)
{
    AudioFileDiscovery::sortByFullPath(files);
    return files;
}

void touch(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("x");
}
} // namespace

TEST(AudioFileDiscovery, WildcardListsEveryFormat)
{
    EXPECT_EQ(AudioFileDiscovery::getWildcard(),
              "*.wav;*.bwf;*.aiff;*.aif;*.flac;*.mp3;*.m4a;*.mp4;*.aac;*.ogg;*.oga;*.opus;*.wv;*.wma");
}

TEST(AudioFileDiscovery, FolderScanMatchesExtensionsIgnoringCase)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    for (auto name : { "a.WAV", "b.aif", "c.mid", "d.bwf", "e.Flac", "f.AIFF", "wav", "g.wav.txt", ".h.wav", "i.MP3",
                       "j.Opus", "k.m4a.part" })
        touch(root.getChildFile(name));
    root.getChildFile("sub.wav").createDirectory();

    const auto found = sorted(AudioFileDiscovery::findAudioFilesOf(root));
    EXPECT_EQ(relativePaths(found, root),
              juce::StringArray({ "a.WAV", "b.aif", "d.bwf", "e.Flac", "f.AIFF", "i.MP3", "j.Opus" }));
}

TEST(AudioFileDiscovery, RecursionDepthDecidesHowManyFolderLevelsAreScanned)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    for (auto path : { "top.wav", "one/a.flac", "one/two/b.aiff", "one/two/three/c.wav", "other/d.wav" })
        touch(root.getChildFile(path));

    struct Case
    {
        bool recursive;
        int depth;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { false, 3, { "top.wav" } },
        { true, 0, { "top.wav" } },
        { true, 1, { "one/a.flac", "other/d.wav", "top.wav" } },
        { true, 2, { "one/a.flac", "one/two/b.aiff", "other/d.wav", "top.wav" } },
        { true, 3, { "one/a.flac", "one/two/b.aiff", "one/two/three/c.wav", "other/d.wav", "top.wav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.recursive ? "recursive, depth " : "flat, depth ") + juce::String(c.depth));
        EXPECT_EQ(relativePaths(sorted(AudioFileDiscovery::collectAudioFiles(root, c.recursive, c.depth)), root),
                  c.expected);
    }
}

TEST(AudioFileDiscovery, WalkVisitsEachSubFolderBeforeItsChildren)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    for (auto path : { "x/1.wav", "x/y/2.wav" })
        touch(root.getChildFile(path));
    juce::Array<juce::File> found;
    AudioFileDiscovery::walkFolder(root, 2, found);
    EXPECT_EQ(relativePaths(found, root), juce::StringArray({ "x/1.wav", "x/y/2.wav" }));
}

TEST(AudioFileDiscovery, BatchOrderIsFullPathIgnoringCase)
{
    juce::Array<juce::File> files { juce::File("/m/b/Z.wav"), juce::File("/m/B/a.wav"), juce::File("/m/a.wav"),
                                    juce::File("/m/C.wav") };
    EXPECT_EQ(relativePaths(sorted(files), juce::File("/m")),
              juce::StringArray({ "a.wav", "B/a.wav", "b/Z.wav", "C.wav" }));
}

TEST(AudioFileDiscovery, NamesThatAreNotUtf8AreNamedInsteadOfSkippedSilently)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    touch(root.getChildFile("good.wav"));
    touch(root.getChildFile("sub/inner.flac"));
    // Linux file names are bytes: create some that are no UTF-8 text.
    for (const std::string name : { "bad\xffname.wav", "sub/caf\xe9.FLAC", "notes\xff.txt" })
    {
        const auto path = root.getFullPathName().toStdString() + "/" + name;
        if (auto* file = std::fopen(path.c_str(), "w"))
            std::fclose(file);
    }

    EXPECT_EQ(relativePaths(sorted(AudioFileDiscovery::collectAudioFiles(root, true, 1)), root),
              juce::StringArray({ "good.wav", "sub/inner.flac" }));
    juce::StringArray top;
    top.add(root.getChildFile("bad\\xffname.wav").getFullPathName());
    EXPECT_EQ(AudioFileDiscovery::findAudioFilesWithUnreadableNames(root, false, 0), top);
    auto deep = AudioFileDiscovery::findAudioFilesWithUnreadableNames(root, true, 1);
    deep.sort(false);
    auto expected = top;
    expected.add(root.getChildFile("sub/caf\\xe9.FLAC").getFullPathName());
    EXPECT_EQ(deep, expected);
}
