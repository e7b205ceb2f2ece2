// What the file system says: a folder's entries with their names as stored and what each leads
// to, a file's state, and a folder's identity whatever path leads there.
#include "TestFolders.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Platform::FileKind;

// Creates an empty file of the name given as bytes below folder.
void createRaw(const juce::File& folder, const std::string& name)
{
    // The path is joined as std::string bytes, so a byte such as 0xFF that is no UTF-8 reaches
    // fopen unchanged.
    const auto path = folder.getFullPathName().toStdString() + "/" + name;
    // Mode "w" creates the file empty. A failure is not reported here; the listing comparison is
    // what would notice a missing entry.
    if (auto* file = std::fopen(path.c_str(), "w"))
        std::fclose(file);
}

// The part of a listing entry the tests compare: the kind of what the entry leads to, and whether
// the entry itself is a symbolic link.
struct Seen
{
    FileKind kind;
    bool isLink;
    bool operator==(const Seen& other) const { return kind == other.kind && isLink == other.isLink; }
};

// Lets gtest print a Seen when a map comparison fails, with kind shown as its integer value.
std::ostream& operator<<(std::ostream& out, const Seen& seen)
{
    return out << "kind " << (int) seen.kind << (seen.isLink ? " (link)" : "");
}

// Keys the listing by name. The map orders by bytes, so comparing with the expected map ignores
// the order in which the folder was read.
std::map<std::string, Seen> entriesOf(const juce::File& folder)
{
    std::map<std::string, Seen> entries;
    for (const auto& entry : Platform::listFolder(folder).entries)
        entries[entry.name] = { entry.kind, entry.isLink };
    return entries;
}
} // namespace

TEST(PlatformFileSystem, AListingGivesEveryNameAsStoredWithWhatItLeadsTo)
{
    ScopedTemporaryFolder folder;
    const auto root = folder.get();
    // Full child paths as std::string, for the POSIX calls below.
    const auto path = [&](const char* name) { return root.getChildFile(name).getFullPathName().toStdString(); };
    ASSERT_TRUE(root.getChildFile("Ünïcode.wav").replaceWithText("audio"));
    ASSERT_TRUE(root.getChildFile("sub").createDirectory());
    ASSERT_TRUE(root.getChildFile(".hidden").replaceWithText(""));
    // Linux file names are bytes: names that are no UTF-8 text come back byte for byte.
    createRaw(root, "bad\xffname.wav");
    createRaw(root, "caf\xe9.flac");
    // A named pipe given an audio extension is still reported as kind other: the kind comes from
    // what the entry is, not from its name.
    ASSERT_EQ(mkfifo(path("pipe.wav").c_str(), 0600), 0);
    // Links to a folder and to a file report the target's kind, with isLink set.
    ASSERT_EQ(symlink(path("sub").c_str(), path("link to sub").c_str()), 0);
    ASSERT_EQ(symlink(path("Ünïcode.wav").c_str(), path("link to file.wav").c_str()), 0);
    // The target "gone" never exists, so this dangling link is listed with kind missing rather
    // than left out.
    ASSERT_EQ(symlink(path("gone").c_str(), path("link to nothing.wav").c_str()), 0);

    // ".hidden" is expected, so names starting with a dot are not skipped; "." and ".." are
    // absent, so the listing leaves them out.
    const std::map<std::string, Seen> expected {
        { "Ünïcode.wav", { FileKind::regularFile, false } },    { "sub", { FileKind::folder, false } },
        { ".hidden", { FileKind::regularFile, false } },        { "bad\xffname.wav", { FileKind::regularFile, false } },
        { "caf\xe9.flac", { FileKind::regularFile, false } },   { "pipe.wav", { FileKind::other, false } },
        { "link to sub", { FileKind::folder, true } },          { "link to file.wav", { FileKind::regularFile, true } },
        { "link to nothing.wav", { FileKind::missing, true } },
    };
    EXPECT_EQ(entriesOf(root), expected);
    // A listing that succeeds leaves problem empty.
    EXPECT_TRUE(Platform::listFolder(root).problem.isEmpty());
    EXPECT_TRUE(entriesOf(root.getChildFile("sub")).empty());
}

TEST(PlatformFileSystem, AFolderThatCannotBeListedIsNamedWithTheReason)
{
    ScopedTemporaryFolder folder;
    const auto file = folder.get().getChildFile("plain.txt");
    ASSERT_TRUE(file.replaceWithText("text"));

    // The expected problem is the system's reason text alone, without the path.
    const struct
    {
        const char* what;
        juce::File folder;
        juce::String problem;
    } cases[] = {
        { "missing", folder.get().getChildFile("gone"), "No such file or directory" },
        { "a file", file, "Not a directory" },
    };
    for (const auto& c : cases)
    {
        const auto listing = Platform::listFolder(c.folder);
        EXPECT_EQ(listing.problem, c.problem) << c.what;
        // A failed listing carries no entries at all.
        EXPECT_TRUE(listing.entries.empty()) << c.what;
    }

    // Root may list anything.
    if (geteuid() != 0)
    {
        const auto locked = folder.get().getChildFile("locked");
        ASSERT_TRUE(locked.createDirectory());
        ASSERT_TRUE(locked.getChildFile("inside.wav").replaceWithText(""));
        // Mode 0 removes every permission, so opening the folder for reading fails. Root ignores
        // permissions, hence the guard above.
        chmod(locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ(Platform::listFolder(locked).problem, "Permission denied");
        // Restores access so the folder and the file inside can be removed afterwards.
        chmod(locked.getFullPathName().toRawUTF8(), 0700);
    }
}

TEST(PlatformFileSystem, AFilesStateTellsItsKindSizeAndModificationTime)
{
    ScopedTemporaryFolder folder;
    const auto file = folder.get().getChildFile("tone.wav");
    ASSERT_TRUE(file.replaceWithText("12345"));
    // utimensat takes the access time first and the modification time second. The nanoseconds of
    // the second are set to a non-zero value to show that sub-second precision is kept.
    const timespec times[2] = { { 1700000000, 0 }, { 1700000000, 123456789 } };
    ASSERT_EQ(utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);

    const auto state = Platform::stateOf(file);
    EXPECT_EQ(state.kind, FileKind::regularFile);
    EXPECT_EQ(state.size, 5);
    EXPECT_EQ(state.modifiedSeconds, 1700000000);
    EXPECT_EQ(state.modifiedNanoseconds, 123456789);
    // Two reads of an unchanged file compare equal, which is what lets a state serve to detect
    // changes.
    EXPECT_EQ(Platform::stateOf(file), state);

    // A change of size or of time alone is a change.
    ASSERT_TRUE(file.appendText("6"));
    // The same times are set again after the append, so only the size differs from state.
    ASSERT_EQ(utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), times, 0), 0);
    EXPECT_NE(Platform::stateOf(file), state);
    EXPECT_EQ(Platform::stateOf(file).size, 6);
    // One nanosecond later than times, with the content back to 5 bytes: only the modification
    // time differs.
    const timespec later[2] = { { 1700000000, 0 }, { 1700000000, 123456790 } };
    ASSERT_TRUE(file.replaceWithText("12345"));
    ASSERT_EQ(utimensat(AT_FDCWD, file.getFullPathName().toRawUTF8(), later, 0), 0);
    EXPECT_NE(Platform::stateOf(file), state);

    const auto link = folder.get().getChildFile("link.wav");
    ASSERT_TRUE(file.createSymbolicLink(link, true));
    // stateOf follows a link, so the link and its target give equal states.
    EXPECT_EQ(Platform::stateOf(link), Platform::stateOf(file));
    EXPECT_EQ(Platform::stateOf(folder.get()).kind, FileKind::folder);
    // /dev/null is a character device and counts as other.
    EXPECT_EQ(Platform::stateOf(juce::File("/dev/null")).kind, FileKind::other);
    EXPECT_EQ(Platform::stateOf(folder.get().getChildFile("gone")).kind, FileKind::missing);
    // A missing path reports size -1 rather than 0.
    EXPECT_EQ(Platform::stateOf(folder.get().getChildFile("gone")).size, -1);
}

TEST(PlatformFileSystem, AFolderIsKnownByTheSameIdentityWhateverPathLeadsThere)
{
    ScopedTemporaryFolder folder;
    const auto real = folder.get().getChildFile("real");
    const auto other = folder.get().getChildFile("other");
    ASSERT_TRUE(real.createDirectory() && other.createDirectory());
    const auto link = folder.get().getChildFile("link");
    ASSERT_TRUE(real.createSymbolicLink(link, true));

    const auto identity = Platform::identityOf(real);
    ASSERT_TRUE(identity.has_value());
    // The identity is taken from the folder reached, so the link gives the same value as the real
    // path.
    EXPECT_EQ(Platform::identityOf(link), identity);
    ASSERT_TRUE(Platform::identityOf(other).has_value());
    EXPECT_FALSE(*Platform::identityOf(other) == *identity);
    // Two distinct identities are strictly ordered one way or the other, so they can serve as
    // ordered keys.
    EXPECT_TRUE(*Platform::identityOf(other) < *identity || *identity < *Platform::identityOf(other));
    // A missing path has no identity: an empty optional, not an error.
    EXPECT_FALSE(Platform::identityOf(folder.get().getChildFile("gone")).has_value());
}
