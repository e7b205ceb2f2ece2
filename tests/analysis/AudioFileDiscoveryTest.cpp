// Which files a folder scan finds and the order a batch runs them in.
#include "TestFolders.h"

#include "analysis/AudioFileDiscovery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Converts each found file to a path relative to the scanned root, keeping the order given, so
// expectations hold wherever the temporary folder lives; for example, root/one/a.flac becomes
// "one/a.flac".
juce::StringArray relativePaths(const juce::Array<juce::File>& files, const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add(f.getRelativePathFrom(root));
    return paths;
}

// Takes the array by value and sorts the copy with the order a batch uses. This makes the
// comparisons independent of the order in which the file system lists a folder.
juce::Array<juce::File> sorted(juce::Array<juce::File> files)
{
    AudioFileDiscovery::sortByFullPath(files);
    return files;
}

// Creates any missing parent folders first, so a nested path such as "one/two/b.aiff" is made in
// one call. The content is one byte of text, not audio, because the scan goes by file name only.
void touch(const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText("x");
}
} // namespace

TEST(AudioFileDiscovery, WildcardListsEveryFormat)
{
    // The whole string is compared, so the order of the patterns is part of what is checked, not
    // only the set of extensions.
    EXPECT_EQ(AudioFileDiscovery::getWildcard(),
              "*.wav;*.bwf;*.aiff;*.aif;*.flac;*.mp3;*.m4a;*.mp4;*.aac;*.ogg;*.oga;*.opus;*.wv;*.wma");
}

TEST(AudioFileDiscovery, FolderScanMatchesExtensionsIgnoringCase)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    // Only the last extension counts, in any case: "g.wav.txt" and "k.m4a.part" are left out,
    // "c.mid" is not an audio extension, "wav" has no extension and the hidden ".h.wav" is not
    // found.
    for (auto name : { "a.WAV", "b.aif", "c.mid", "d.bwf", "e.Flac", "f.AIFF", "wav", "g.wav.txt", ".h.wav", "i.MP3",
                       "j.Opus", "k.m4a.part" })
        touch(root.getChildFile(name));
    // A folder whose name ends in an audio extension must not be taken for a file.
    root.getChildFile("sub.wav").createDirectory();

    // Sorted first, because the raw scan follows directory listing order.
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
    // A flat scan ignores the depth (false with 3 finds only top.wav), and a recursive scan with
    // depth 0 is the same as a flat one. Each further level of depth reaches one more folder
    // level: depth 2 adds one/two/b.aiff but not one/two/three/c.wav.
    const Case cases[] = {
        { false, 3, { "top.wav" } },
        { true, 0, { "top.wav" } },
        { true, 1, { "one/a.flac", "other/d.wav", "top.wav" } },
        { true, 2, { "one/a.flac", "one/two/b.aiff", "other/d.wav", "top.wav" } },
        { true, 3, { "one/a.flac", "one/two/b.aiff", "one/two/three/c.wav", "other/d.wav", "top.wav" } },
    };
    for (const auto& c : cases)
    {
        // Labels any failure with the case that produced it, since every case shares one loop.
        SCOPED_TRACE(juce::String(c.recursive ? "recursive, depth " : "flat, depth ") + juce::String(c.depth));
        EXPECT_EQ(relativePaths(sorted(AudioFileDiscovery::collectAudioFiles(root, c.recursive, c.depth)), root),
                  c.expected);
    }
}

TEST(AudioFileDiscovery, WalkVisitsEachSubFolderBeforeItsChildren)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    for (auto path : { "x/1.wav", "x/y/2.wav", "0.wav", "w/3.wav" })
        touch(root.getChildFile(path));
    // Not sorted: the walk itself must return the root's own files first and then each sub-folder,
    // in name order, with its files ahead of those of its own sub-folders.
    EXPECT_EQ(relativePaths(AudioFileDiscovery::collectAudioFiles(root, true, 2), root),
              juce::StringArray({ "0.wav", "w/3.wav", "x/1.wav", "x/y/2.wav" }));
}

TEST(AudioFileDiscovery, EachRealFolderIsWalkedOnceAndEveryFileNameIsATrack)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    for (auto path : { "Album/01.wav", "Album/Disc 2/02.wav", "Other/03.wav" })
        touch(root.getChildFile(path));
    // Each symbolic link stores its target text unchanged, so relative targets are resolved from
    // the folder that holds the link.
    const auto link = [&](const char* target, const char* path)
    { ASSERT_EQ(symlink(target, root.getChildFile(path).getFullPathName().toRawUTF8()), 0) << path; };
    // "again" points at its own folder and "up" leads from Disc 2 back to Album; neither adds
    // files, because the folders they reach have already been walked.
    link(".", "Album/again");             // the folder itself, at every level
    link("..", "Album/Disc 2/up");        // back to its parent
    // "other link" reaches a folder outside the scanned root; its files appear under the link's
    // path, as "Album/other link/...".
    link("../Other", "Album/other link"); // a folder outside, reached once
    link("01.wav", "Album/01 link.wav");  // a second name of a file
    // A file link into a folder that the walk has already seen still yields a track under its own
    // name.
    link("../Album/Disc 2/02.wav", "Other/02 link.wav");
    // Written as ::link because the local lambda named link hides the POSIX hard-link call. The
    // hard link gives 03.wav a second name on the same file.
    ASSERT_EQ(::link(root.getChildFile("Other/03.wav").getFullPathName().toRawUTF8(),
                     root.getChildFile("Other/03 hard link.wav").getFullPathName().toRawUTF8()),
              0);

    // A depth of 16 is more than enough to reach every real level below Album.
    const auto found = AudioFileDiscovery::collectAudioFiles(root.getChildFile("Album"), true, 16);
    EXPECT_EQ(
        relativePaths(sorted(found), root),
        juce::StringArray({ "Album/01 link.wav", "Album/01.wav", "Album/Disc 2/02.wav", "Album/other link/02 link.wav",
                            "Album/other link/03 hard link.wav", "Album/other link/03.wav" }))
        << "folders once, whatever links lead there; every file name its own track";
}

TEST(AudioFileDiscovery, ScansGoNoDeeperThanTheLimit)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    juce::String path;
    // Builds one file per level, each one folder deeper than the last: "level 0.wav", "sub/level
    // 1.wav", "sub/sub/level 2.wav" and so on, two levels past the limit.
    for (int level = 0; level <= AudioFileDiscovery::searchDepthLimit + 2; ++level)
    {
        touch(root.getChildFile(path + "level " + juce::String(level) + ".wav"));
        path << "sub/";
    }
    // Even with a requested depth of 1000000, only levels 0 to searchDepthLimit are scanned, which
    // gives searchDepthLimit + 1 files.
    EXPECT_EQ(AudioFileDiscovery::collectAudioFiles(root, true, 1000000).size(),
              AudioFileDiscovery::searchDepthLimit + 1);
}

namespace
{
// Runs the scan as a user without the rights of the folder's owner: as another user when the
// tests run as root (who may read anything), else as this user.
std::vector<AudioFileDiscovery::UnreadableFolder>
unreadableFoldersSeenByAnotherUser(const juce::File& folder, bool recursive, int depth, juce::StringArray& files)
{
    // Writes the scan as text lines: "F" plus a path for each file, "U" plus the folder, a tab and
    // the reason for each unreadable folder. It returns whether the whole text was written in one
    // call.
    const auto scanAndWrite = [&](int fd)
    {
        const auto scan = AudioFileDiscovery::scanFolder(folder, recursive, depth);
        juce::String text;
        for (const auto& f : scan.files)
            text << "F" << f.getFullPathName() << "\n";
        for (const auto& u : scan.unreadableFolders)
            text << "U" << u.folder.getFullPathName() << "\t" << u.reason << "\n";
        const auto bytes = text.toStdString();
        return write(fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    };

    // Results travel through a pipe in both branches, so the same parsing serves a scan run in
    // this process and one run in a forked child.
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    if (geteuid() != 0)
        scanAndWrite(fds[1]);
    else if (const auto child = fork(); child == 0)
    {
        close(fds[0]);
        // The group is dropped before the user, because once the user id has changed the process
        // may no longer change its group. If either call fails, the child writes nothing, and the
        // caller sees no files and no unreadable folders.
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        // _exit leaves the child without running the parent's exit handlers or test teardown in
        // the forked copy.
        _exit(dropped && scanAndWrite(fds[1]) ? 0 : 1);
    }
    // The parent closes its write end so that read returns 0 once the last writer is gone. In the
    // non-root branch the text has already been written by this point.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    // Reads until end of file or an error, appending the bytes as they come.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, (size_t) n);
    close(fds[0]);
    // Reaps the child only in the branch that forked one.
    if (geteuid() == 0)
        wait(nullptr);

    std::vector<AudioFileDiscovery::UnreadableFolder> unreadable;
    // Each line is split back into its kind by the first character. For a "U" line, the text
    // before the first tab is the folder and the text after it is the reason.
    for (const auto& line : juce::StringArray::fromLines(juce::String(output)))
        if (line.startsWith("F"))
            files.add(line.substring(1));
        else if (line.startsWith("U"))
            unreadable.push_back({ juce::File(line.substring(1).upToFirstOccurrenceOf("\t", false, false)),
                                   line.fromFirstOccurrenceOf("\t", false, false) });
    return unreadable;
}
} // namespace

TEST(AudioFileDiscovery, FoldersThatCannotBeListedAreNamedWithTheReason)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    for (auto path : { "Album/01.wav", "Album/Locked/02.wav" })
        touch(root.getChildFile(path));
    // Both levels are opened to others, so a user without the owner's rights can still enter the
    // root and Album and reach Locked.
    chmod(root.getFullPathName().toRawUTF8(), 0755);
    chmod(root.getChildFile("Album").getFullPathName().toRawUTF8(), 0755);
    const auto locked = root.getChildFile("Album/Locked");
    // Mode 0 lets no one but root list Locked, and the scan runs as a user who is not root.
    chmod(locked.getFullPathName().toRawUTF8(), 0);

    juce::StringArray files;
    // Depth 1 from Album reaches Locked, which is reported with its reason, while the readable
    // 01.wav is still listed.
    const auto below = unreadableFoldersSeenByAnotherUser(root.getChildFile("Album"), true, 1, files);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below.front().folder, locked);
    EXPECT_EQ(below.front().reason, "Permission denied");
    EXPECT_EQ(files, juce::StringArray { root.getChildFile("Album/01.wav").getFullPathName() });

    files.clear();
    // When the unreadable folder is itself the one given, a flat scan reports it too and finds no
    // files.
    const auto given = unreadableFoldersSeenByAnotherUser(locked, false, 0, files);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given.front().folder, locked);
    EXPECT_TRUE(files.isEmpty());
    // Restores the mode so the locked folder can be listed again when the temporary tree is
    // removed.
    chmod(locked.getFullPathName().toRawUTF8(), 0755);
}

TEST(AudioFileDiscovery, BatchOrderIsFullPathIgnoringCase)
{
    // The files need not exist, since only the path order is checked.
    juce::Array<juce::File> files { juce::File("/m/b/Z.wav"), juce::File("/m/B/a.wav"), juce::File("/m/a.wav"),
                                    juce::File("/m/C.wav") };
    // Paths are compared in lower case: "/m/a.wav" < "/m/b/a.wav" < "/m/b/z.wav" < "/m/c.wav", so
    // "B" and "b" sort together and "Z.wav" comes after "a.wav".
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
        // The path is built as raw bytes in a std::string, so the invalid bytes reach the file
        // system unchanged instead of passing through a juce::String conversion.
        const auto path = root.getFullPathName().toStdString() + "/" + name;
        if (auto* file = std::fopen(path.c_str(), "w"))
            std::fclose(file);
    }

    // The normal walk leaves out the names that are not UTF-8.
    EXPECT_EQ(relativePaths(sorted(AudioFileDiscovery::collectAudioFiles(root, true, 1)), root),
              juce::StringArray({ "good.wav", "sub/inner.flac" }));
    juce::StringArray top;
    // A reported name shows each invalid byte as a backslash, "x" and two hex digits in text, so
    // the expectation is spelled with an escaped backslash. notes\xff.txt is not reported, because
    // it has no audio extension.
    top.add(root.getChildFile("bad\\xffname.wav").getFullPathName());
    EXPECT_EQ(AudioFileDiscovery::findAudioFilesWithUnreadableNames(root, false, 0), top);
    auto deep = AudioFileDiscovery::findAudioFilesWithUnreadableNames(root, true, 1);
    // Sorted case-sensitively before the comparison; "bad..." sorts ahead of "sub/...".
    deep.sort(false);
    auto expected = top;
    expected.add(root.getChildFile("sub/caf\\xe9.FLAC").getFullPathName());
    EXPECT_EQ(deep, expected);
}
