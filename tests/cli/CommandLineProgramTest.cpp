// ampliscan-cli as a script uses it: a separate process, its output and its exit status.
#include "AudioFixtures.h"
#include "TestFolders.h"

#include "analysis/AnalysisResult.h"
#include "data/IDs.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace AudioFixtures;

namespace
{
// The stored ids of three folder table columns, as layouts and presets know them.
constexpr int columnIdOfFileName = 628364975;
// These ids are used only to build the stored TABLELAYOUT XML in the rows-and-columns test, so
// each must equal the id the program stores for that column.
constexpr int columnIdOfTruePeak = 1057235201;
constexpr int columnIdOfDr = -1031590538;

// Holds the result of one run. exitCode stays -1 when the process could not be started, so a
// failed start also fails every exit-status check.
struct Run
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together when asked for
};

// asAnotherUser: with the rights of an ordinary user, when the tests run as root (who may read
// anything).
Run runCli(juce::StringArray arguments, bool withStderr = false, bool asAnotherUser = false)
{
    // The built program becomes argv[0]. The arguments go over as separate strings, with no shell,
    // so paths with spaces such as "01 Loud.wav" need no quoting.
    arguments.insert(0, AMPLISCAN_TEST_CLI);
    // The user is switched only under root. An ordinary user already meets the denied access these
    // tests need, so the prefix would add nothing.
    if (asAnotherUser && geteuid() == 0)
    {
        // --reuid and --regid set the ids, and --clear-groups drops root's supplementary groups so
        // none of them grants access. The "--" ends setpriv's options, so the program's own
        // options such as -q pass through untouched.
        juce::StringArray asUser { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--" };
        asUser.addArray(arguments);
        arguments = asUser;
    }
    juce::ChildProcess process;
    Run run;
    // If the start fails, the caller gets exitCode -1 and empty output.
    if (!process.start(arguments, withStderr ? (juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
                                             : juce::ChildProcess::wantStdOut))
        return run;
    // All output is read to the end before waiting. A child that writes more than a pipe holds
    // cannot then stall on a full pipe while the test waits for it to exit.
    run.output = process.readAllProcessOutput();
    // Waits at most 300000 ms, about five minutes, for the slowest analyses.
    process.waitForProcessToFinish(300000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

class CommandLineProgramTest : public ::testing::Test
{
protected:
    // Each test gets a fresh Album with three audio files of 10.5 s each, just above the 10 s
    // minimum the short-take test shows. It also gets cover.jpg, which is not audio and must never
    // be counted, so folder runs expect exactly three files.
    CommandLineProgramTest()
    {
        // As the JSON test reads back, the default layout is two channels at 44100 Hz with 16
        // bits.
        const PcmLayout stereo;
        // A mono layout at 44100 Hz with 24 bits, written as FLAC, so the folder mixes channel
        // counts, word lengths and codecs.
        const PcmLayout mono { 1, 44100.0, 24, false };
        writeWav(album().getChildFile("01 Loud.wav"), music(stereo, 10.5, 1), stereo);
        writeFlac(album().getChildFile("02 Mono.flac"), music(mono, 10.5, 2), mono);
        writeWav(album().getChildFile("03 Silence.wav"), silence(stereo, 10.5), stereo);
        album().getChildFile("cover.jpg").replaceWithText("not audio");
    }

    // The folder is created on every call; createDirectory also succeeds when the folder already
    // exists. Tests can therefore call album() anywhere, even before they add files of their own.
    juce::File album() const
    {
        auto f = folder.get().getChildFile("Album");
        f.createDirectory();
        return f;
    }

    // Every path the tests create lies below this folder, including Album and the extra files some
    // tests write beside it.
    ScopedTemporaryFolder folder;
};
} // namespace

TEST_F(CommandLineProgramTest, JsonOfAFolderHoldsEveryFileWithItsValues)
{
    // Only stdout is captured, so the parsed text holds the JSON document alone.
    const auto run = runCli({ "--quiet", "--format", "json", album().getFullPathName() });
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto document = juce::JSON::parse(run.output);
    const auto* files = document["files"].getArray();
    ASSERT_NE(files, nullptr) << run.output;
    // The three audio files are measured and cover.jpg is skipped without becoming a failure.
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ(document["failures"].getArray()->size(), 0);
    // A single folder given alone yields an integer album DR. Later tests find it void for loose
    // files with failures and for several folders.
    EXPECT_TRUE(document["albumDR"].isInt());

    // Files come in path order: 01 Loud, 02 Mono, 03 Silence.
    const auto& loud = files->getReference(0);
    EXPECT_EQ(loud["file"].toString(), album().getChildFile("01 Loud.wav").getFullPathName());
    EXPECT_EQ((double) loud["sampleRate"], 44100.0);
    EXPECT_EQ((int) loud["bitsPerSample"], 16);
    EXPECT_EQ((int) loud["bitsUsed"], 16);
    EXPECT_EQ(loud["codec"].toString(), "PCM");
    EXPECT_EQ((int) loud["numChannels"], 2);
    EXPECT_EQ((double) loud["duration"], 10.5);
    // 10.5 s × 44100 Hz = 463050 sample frames, counted per channel rather than summed over both
    // channels.
    EXPECT_EQ((juce::int64) loud["samples"], (juce::int64) 463050);
    ASSERT_TRUE(loud["notes"].isArray());
    EXPECT_EQ(loud["notes"].size(), 0);
    const juce::StringArray keys {
        "truePeakLevel", "samplePeakLevel", "rms", "maxMomentaryLoudness", "maxShortTermLoudness", "integratedLoudness",
        "dynamicRange",  "minPsr",          "plr", "loudnessRange"
    };
    // A stereo file carries one entry per channel in this array.
    ASSERT_EQ(loud["channels"].size(), 2);
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key);
        EXPECT_TRUE(loud["combined"].hasProperty(key));
        // Integrated loudness, min PSR, PLR and LRA exist only for the file as a whole, so channel
        // 0 must lack them (void). The other six keys must be present per channel.
        const bool measuredPerChannel =
            key != "integratedLoudness" && key != "minPsr" && key != "plr" && key != "loudnessRange";
        EXPECT_EQ(loud["channels"][0][juce::Identifier(key)].isVoid(), !measuredPerChannel);
    }
    // A stereo file's RMS is given per channel.
    EXPECT_TRUE(loud["combined"]["rms"].isVoid());
    EXPECT_TRUE(loud["channels"][1]["rms"].isDouble());

    // The FLAC file is second in path order.
    const auto& mono = files->getReference(1);
    EXPECT_EQ((int) mono["numChannels"], 1);
    EXPECT_EQ((int) mono["bitsPerSample"], 24);
    EXPECT_EQ(mono["codec"].toString(), "FLAC");
    // A mono file has no per-channel array, and its RMS sits in combined instead.
    EXPECT_FALSE(mono.hasProperty("channels"));
    EXPECT_TRUE(mono["combined"]["rms"].isDouble());

    // Digital silence: no sample peak and no RMS (minus infinity), no loudness (its floors), so no
    // PSR and no PLR either; the true peak keeps its floor.
    const auto& silent = files->getReference(2);
    for (const char* key :
         { "samplePeakLevel", "maxMomentaryLoudness", "maxShortTermLoudness", "integratedLoudness", "minPsr", "plr" })
        EXPECT_TRUE(silent["combined"][key].isVoid()) << key;
    for (const char* key : { "maxMomentaryLoudness", "maxShortTermLoudness" })
        EXPECT_TRUE(silent["channels"][1][key].isVoid()) << key;
    // -100 dBFS is the floor the true peak reports for silence, a number rather than a void entry.
    EXPECT_EQ((double) silent["combined"]["truePeakLevel"], -100.0);
    // The LRA of silence is 0 LU, not void.
    EXPECT_EQ((double) silent["combined"]["loudnessRange"], 0.0);
    // No bit is ever set in a file of zeros, so zero bits are used.
    EXPECT_EQ((int) silent["bitsUsed"], 0);
}

TEST_F(CommandLineProgramTest, AFileCutShortIsNamedOnStderrInTheReportsAndInJson)
{
    // A copy that stopped after 11 of the 30 s its header announces, beside the album's files.
    const PcmLayout stereo;
    WavOptions options;
    // The header claims 30 s of 16-bit stereo: 30 × 44100 frames × 4 bytes (2 channels × 2 bytes)
    // = 5292000 bytes. Only 11 s of audio follow.
    options.claimedDataSize = (juce::int64)(30.0 * stereo.sampleRate) * 4;
    const auto cut = writeWav(album().getChildFile("02 Cut.wav"), music(stereo, 11.0, 5), stereo, options);
    const auto path = album().getFullPathName();
    // The note gives the length held and the length claimed in TimeText::tenths form.
    const juce::String note = "Cut short: holds 0:11.0 of 0:30.0";

    // stderr is captured as well. Only two folder table columns, named by key, keep the table row
    // easy to match.
    const auto text = runCli({ "-q", "-f", "tsv", "--columns", "fileName,duration", path }, true);
    EXPECT_EQ(text.exitCode, 0) << text.output;
    // The stderr warning reads: program name, full path, then the note.
    EXPECT_TRUE(text.output.contains("ampliscan-cli: " + cut.getFullPathName() + ": " + note + "\n")) << text.output;
    // The per-file report gives the duration in the hours form of TimeText::duration, followed by
    // a Note row.
    EXPECT_TRUE(text.output.contains("\nDuration:\t0:00:11.0\nNote:\t" + note + "\n")) << text.output;
    // The cut file is measured, not failed, so the run exits 0. It sits in path order: 02 Cut
    // comes before 02 Mono because 'C' sorts before 'M'.
    EXPECT_TRUE(text.output.contains("\nFile Name\tDuration\n\n01 Loud\t0:00:10.5\n02 Cut\t0:00:11.0\n"))
        << text.output;
    // The notes section of the folder report names the file with its extension.
    EXPECT_TRUE(text.output.contains("\nNotes:\n02 Cut.wav\t" + note + "\n")) << text.output;

    const auto json = juce::JSON::parse(runCli({ "-q", "-f", "json", cut.getFullPathName() }).output);
    const auto& record = json["files"][0];
    EXPECT_EQ((double) record["duration"], 11.0);
    // 485100 = 11 s × 44100: samples counts what the file holds, not what its header claims.
    EXPECT_EQ((juce::int64) record["samples"], (juce::int64) 485100);
    ASSERT_EQ(record["notes"].size(), 1);
    EXPECT_EQ(record["notes"][0]["kind"].toString(), "cut-short");
    EXPECT_EQ(record["notes"][0]["text"].toString(), note);
}

TEST_F(CommandLineProgramTest, OutputDoesNotDependOnTheNumberOfJobs)
{
    // Both value spellings are used, "--jobs 1" and "--jobs=3". The outputs are compared byte for
    // byte, so results must print in a fixed order however the jobs finish.
    const auto one = runCli({ "-q", "--jobs", "1", album().getFullPathName() });
    const auto three = runCli({ "-q", "--jobs=3", album().getFullPathName() });
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(three.exitCode, 0);
    EXPECT_EQ(one.output, three.output);
}

TEST_F(CommandLineProgramTest, FilesThatCannotBeMeasuredAreReportedAndGiveStatusOne)
{
    const PcmLayout stereo;
    // A 2 s take is under the 10 s minimum. gone.wav is never written.
    const auto shortTake = writeWav(folder.get().getChildFile("short.wav"), music(stereo, 2.0, 3), stereo);
    const auto missing = folder.get().getChildFile("gone.wav");
    const auto good = album().getChildFile("01 Loud.wav");

    const auto run =
        runCli({ "-q", "-f", "json", good.getFullPathName(), shortTake.getFullPathName(), missing.getFullPathName() });
    // Exit status 1 means some input failed while the rest was measured.
    EXPECT_EQ(run.exitCode, 1);
    const auto document = juce::JSON::parse(run.output);
    // Only 01 Loud is measured; the other two inputs become failures.
    EXPECT_EQ(document["files"].size(), 1);
    ASSERT_EQ(document["failures"].size(), 2);
    // For these loose files with failures, no album DR is given.
    EXPECT_TRUE(document["albumDR"].isVoid());
    juce::StringArray errors;
    // Each failure is reduced to "base name: error" and sorted, so the check does not depend on
    // the order in which failures are listed.
    for (const auto& failure : *document["failures"].getArray())
        errors.add(failure["file"].toString().fromLastOccurrenceOf("/", false, false) + ": "
                   + failure["error"].toString());
    errors.sort(false);
    EXPECT_EQ(errors,
              juce::StringArray({ "gone.wav: No such file or folder", "short.wav: Length is less than 10 seconds" }));

    // Without -f, the failure text reaches stderr, which withStderr captures.
    const auto withStderr = runCli({ "-q", shortTake.getFullPathName() }, true);
    EXPECT_TRUE(withStderr.output.contains(shortTake.getFullPathName() + ": Length is less than 10 seconds"));
}

TEST_F(CommandLineProgramTest, RelativePathsAndRecursionFindTheSameFiles)
{
    const PcmLayout stereo;
    const auto disc2 = album().getChildFile("Disc 2");
    disc2.createDirectory();
    // This file lies one level below Album, so only a recursive search can find it.
    writeWav(disc2.getChildFile("01 Encore.wav"), music(stereo, 10.5, 4), stereo);

    const auto flat = juce::JSON::parse(runCli({ "-q", "-f", "json", album().getFullPathName() }).output);
    const auto deep =
        juce::JSON::parse(runCli({ "-q", "-f", "json", "--recursive", album().getFullPathName() }).output);
    const auto level0 =
        juce::JSON::parse(runCli({ "-q", "-f", "json", "--recursive=0", album().getFullPathName() }).output);
    EXPECT_EQ(flat["files"].size(), 3);
    // --recursive=0 searches no subfolders, the same as giving no -r.
    EXPECT_EQ(level0["files"].size(), 3);
    // Bare --recursive reaches Disc 2, adding the Encore file to the three.
    ASSERT_EQ(deep["files"].size(), 4);
    // Sorted by full path: "Album/Disc 2/..." comes before "Album/01 Loud.wav"? No: "0" < "D".
    EXPECT_TRUE(deep["files"][3]["file"].toString().endsWith("Disc 2/01 Encore.wav"));
}

TEST_F(CommandLineProgramTest, UsageErrorsAndEmptyInputGiveStatusTwo)
{
    // The empty folder exists but holds no audio, unlike a path that is missing.
    const auto emptyFolder = folder.get().getChildFile("empty");
    emptyFolder.createDirectory();
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    // Each case must exit 2 and print its message. --jobs followed by a path refuses the path as a
    // number. Two cases reuse the empty folder to check two parts of its message. The --graph case
    // puts the option last, so it has no value. "--send" refuses a missing path, a second path, or
    // none at all.
    const Case cases[] = {
        { {}, "no file or folder" },
        { { "--frobnicate", album().getFullPathName() }, "unknown option --frobnicate" },
        { { "--log=", album().getFullPathName() }, "--log= needs a folder" },
        { { "--format", "xml", album().getFullPathName() }, "unknown format" },
        { { "--jobs", "0", album().getFullPathName() }, "--jobs takes" },
        { { "--jobs", album().getFullPathName() }, "--jobs takes" },
        { { "--recursive=-1", album().getFullPathName() }, "--recursive takes" },
        { { "--recursive=17", album().getFullPathName() }, "--recursive takes a depth of 0 to 16" },
        { { emptyFolder.getFullPathName() }, "nothing to analyse" },
        { { emptyFolder.getFullPathName() }, "No audio files in " },
        { { "--send" }, "--send needs the path" },
        { { album().getFullPathName(), "--graph" }, "--graph needs a folder" },
        { { "--send", album().getFullPathName(), album().getFullPathName() }, "--send hands over one path" },
        { { "--send", folder.get().getChildFile("gone.wav").getFullPathName() }, "no such file or folder" },
    };
    // stderr is captured for every case, since usage messages go there.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runCli(c.arguments, true);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
    }
}

TEST_F(CommandLineProgramTest, AFolderWithoutAudioIsNamedAndTheOthersAreMeasured)
{
    // An empty folder and a folder holding only a text file both count as folders without audio.
    const auto empty = folder.get().getChildFile("Empty Folder");
    ASSERT_TRUE(empty.createDirectory().wasOk());
    const auto notes = folder.get().getChildFile("Notes Only");
    ASSERT_TRUE(notes.createDirectory().wasOk());
    ASSERT_TRUE(notes.getChildFile("notes.txt").replaceWithText("no audio"));

    // Exit 2 comes only when no given folder has audio. A folder with audio beside an empty one
    // gives 0 and still names the empty one.
    const struct
    {
        juce::StringArray arguments;
        int exitCode;
        juce::StringArray named;
    } cases[] = {
        { { "-q", empty.getFullPathName() }, 2, { empty.getFullPathName() } },
        { { "-q", empty.getFullPathName(), notes.getFullPathName() },
          2,
          { empty.getFullPathName(), notes.getFullPathName() } },
        { { "-q", empty.getFullPathName(), album().getFullPathName() }, 0, { empty.getFullPathName() } },
        { { "-q", album().getFullPathName() }, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runCli(c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        for (const auto& path : c.named)
            EXPECT_TRUE(run.output.contains("ampliscan-cli: No audio files in " + path + "\n")) << run.output;
        // The converse is checked too: the message appears only in the cases expected to name some
        // folder.
        EXPECT_EQ(run.output.contains("No audio files in"), !c.named.isEmpty()) << run.output;
    }
}

TEST(CommandLineProgram, VersionAndHelp)
{
    const auto version = runCli({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    // Compared after trim, so a trailing newline does not matter.
    EXPECT_EQ(version.output.trim(), juce::String("ampliscan-cli ") + AMPLISCAN_VERSION_STRING);

    const auto help = runCli({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    // The help text must mention each main option and a section on exit status.
    for (auto option : { "--recursive", "--format", "--jobs", "--quiet", "--graph", "Exit status" })
        EXPECT_TRUE(help.output.contains(option)) << option;
}

TEST_F(CommandLineProgramTest, RecursionWithoutDepthFollowsTheStoredSearchLevel)
{
    const PcmLayout stereo;
    const auto deeper = album().getChildFile("Disc 2/Bonus");
    deeper.createDirectory();
    // Files now lie at two depths below Album: Disc 2 holds Encore, and Disc 2/Bonus holds Demo.
    writeWav(album().getChildFile("Disc 2/01 Encore.wav"), music(stereo, 10.5, 4), stereo);
    writeWav(deeper.getChildFile("01 Demo.wav"), music(stereo, 10.5, 5), stereo);

    // The factory depth of 3 reaches both levels; a stored depth of 1 only the first.
    ScopedTemporaryHome home;
    // 3 album files + Encore + Demo = 5.
    EXPECT_EQ(juce::JSON::parse(runCli({ "-q", "-f", "json", "-r", album().getFullPathName() }).output)["files"].size(),
              5);

    // The settings file sits under the temporary home, where the program looks for the window's
    // stored settings.
    const auto settings = home.get().getChildFile(".config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");
    settings.getParentDirectory().createDirectory();
    juce::PropertiesFile properties(settings, {});
    // The stored tree goes under the key propId, holding only searchLevel=1.
    properties.setValue("propId", juce::parseXML("<appDataTree><globalTree searchLevel=\"1\"/></appDataTree>").get());
    ASSERT_TRUE(properties.saveIfNeeded());
    // 3 + Encore = 4. Demo, at depth two, is out of reach.
    EXPECT_EQ(juce::JSON::parse(runCli({ "-q", "-f", "json", "-r", album().getFullPathName() }).output)["files"].size(),
              4);
    // A depth given on the command line overrides the stored one.
    EXPECT_EQ(
        juce::JSON::parse(runCli({ "-q", "-f", "json", "-r=2", album().getFullPathName() }).output)["files"].size(), 5);
}

TEST_F(CommandLineProgramTest, FolderLinkingToItselfIsScannedOnceAndStoredDepthIsCapped)
{
    const PcmLayout stereo;
    // "again" links to Album itself, so a walk that followed it would loop. Even at depth 16, each
    // file must be found once.
    ASSERT_EQ(symlink(".", album().getChildFile("again").getFullPathName().toRawUTF8()), 0);
    const auto files = [&](const juce::StringArray& arguments)
    {
        const auto run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return juce::JSON::parse(run.output);
    };
    const auto once = files({ "-q", "-f", "json", "-r=16", album().getFullPathName() });
    EXPECT_EQ(once["files"].size(), 3);
    // The album DR equals that of a flat run, so no file was measured twice.
    EXPECT_EQ(once["albumDR"], files({ "-q", "-f", "json", album().getFullPathName() })["albumDR"]);

    // A stored search level beyond the window's four levels reaches four levels.
    auto deep = album().getChildFile("deep");
    // The loop builds deep, deep/deeper and so on: six nested levels, each holding one file,
    // starting one level below Album.
    for (int level = 1; level <= 6; ++level, deep = deep.getChildFile("deeper"))
        if (deep.createDirectory())
            writeWav(deep.getChildFile("level " + juce::String(level) + ".wav"), music(stereo, 10.5, level), stereo);
    ScopedTemporaryHome home;
    const auto settings = home.get().getChildFile(".config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");
    settings.getParentDirectory().createDirectory();
    juce::PropertiesFile properties(settings, {});
    // The stored level is far beyond any real depth.
    properties.setValue("propId",
                        juce::parseXML("<appDataTree><globalTree searchLevel=\"1000000\"/></appDataTree>").get());
    ASSERT_TRUE(properties.saveIfNeeded());
    // The cap of four reaches the files of levels 1 to 4: 3 + 4 = 7. The self-link still adds
    // nothing.
    EXPECT_EQ(files({ "-q", "-f", "json", "-r", album().getFullPathName() })["files"].size(), 3 + 4);
}

TEST_F(CommandLineProgramTest, FoldersAndFilesThatCannotBeReadAreFailures)
{
    // Permission tests capture stderr and run as another user, since root would read the locked
    // folder anyway.
    const auto runAsUser = [](const juce::StringArray& arguments) { return runCli(arguments, true, true); };
    ScopedTemporaryHome home;
    // Home, the temporary folder and Album are opened to everyone, so the switched user can reach
    // the files and the settings.
    for (const auto& open : { home.get(), folder.get(), album() })
        chmod(open.getFullPathName().toRawUTF8(), 0777);
    const PcmLayout stereo;
    const auto locked = album().getChildFile("Locked");
    ASSERT_TRUE(locked.createDirectory());
    writeWav(locked.getChildFile("04 Hidden.wav"), music(stereo, 10.5, 4), stereo);
    // Mode 0 lets no one but root list or enter Locked.
    chmod(locked.getFullPathName().toRawUTF8(), 0);

    // -r reaches Locked. The folder itself becomes the one failure, its file is not counted, and
    // the exit status is 1.
    const auto below = runAsUser({ "-q", "-r", "-f", "json", album().getFullPathName() });
    EXPECT_EQ(below.exitCode, 1) << below.output;
    EXPECT_TRUE(below.output.contains(locked.getFullPathName() + ": Permission denied")) << below.output;
    // The combined output carries the stderr message too, so parsing starts at the first '{'.
    const auto document = juce::JSON::parse(below.output.fromFirstOccurrenceOf("{", true, false));
    EXPECT_EQ(document["files"].size(), 3);
    ASSERT_EQ(document["failures"].size(), 1);
    EXPECT_EQ(document["failures"][0]["file"].toString(), locked.getFullPathName());
    EXPECT_EQ(document["failures"][0]["error"].toString(), "Permission denied");

    // Giving the locked folder directly fails in the same way.
    const auto given = runAsUser({ "-q", locked.getFullPathName() });
    EXPECT_EQ(given.exitCode, 1) << given.output;
    EXPECT_TRUE(given.output.contains(locked.getFullPathName() + ": Permission denied")) << given.output;
    // Mode 0755 lets Locked be entered again once the checks are done.
    chmod(locked.getFullPathName().toRawUTF8(), 0755);

    // A file that cannot be read is one as well.
    const auto lockedFile = album().getChildFile("01 Loud.wav");
    // A file no one but root may read gives its own message, different from the folder one.
    chmod(lockedFile.getFullPathName().toRawUTF8(), 0);
    const auto file = runAsUser({ "-q", lockedFile.getFullPathName() });
    EXPECT_EQ(file.exitCode, 1) << file.output;
    EXPECT_TRUE(file.output.contains(lockedFile.getFullPathName() + ": The file could not be opened")) << file.output;
    chmod(lockedFile.getFullPathName().toRawUTF8(), 0644);
}

TEST_F(CommandLineProgramTest, TextAndTsvPrintEachReportAndTheFolderReport)
{
    const auto text = runCli({ "-q", album().getFullPathName() });
    ASSERT_EQ(text.exitCode, 0);
    // stdout text uses \n alone; the logs below use \r\n.
    EXPECT_FALSE(text.output.contains("\r"));
    // Labels are padded to 15 characters: "File Name:" is 10, plus 5 spaces; "Folder Path:" is 12,
    // plus 3.
    EXPECT_TRUE(text.output.contains("\nFile Name:     01 Loud\n"));
    EXPECT_TRUE(text.output.contains("\nFile Name:     03 Silence\n"));
    // Silence has no PSR and no PLR: their placeholders print as such, not as numbers.
    const auto silence = text.output.fromFirstOccurrenceOf("File Name:     03 Silence", false, false)
                             .upToFirstOccurrenceOf("File Name:", false, false);
    // Each row is found by its label prefix, and the value at the end of the line must be the
    // placeholder.
    for (const char* row : { "Min. PSR", "PLR (" })
        EXPECT_TRUE(silence.fromFirstOccurrenceOf(row, false, false)
                        .upToFirstOccurrenceOf("\n", false, false)
                        .trim()
                        .endsWith("n/a (AES)"))
            << row << "\n"
            << silence;
    EXPECT_TRUE(text.output.contains("\nFolder Path:   " + album().getFullPathName() + "\n"));
    // Three files are counted; cover.jpg is not.
    EXPECT_TRUE(text.output.contains("\nNumber of EP/Album Files: 3\n"));
    // The folder table follows the factory layout: file name first, ten columns.
    EXPECT_TRUE(text.output.contains("File Name | Format |    SR | Word Length | Max. TPL |"));

    // A single file in TSV: labels and values are separated by a tab.
    const auto tsv = runCli({ "-q", "--format=tsv", album().getChildFile("01 Loud.wav").getFullPathName() });
    ASSERT_EQ(tsv.exitCode, 0);
    EXPECT_TRUE(tsv.output.contains("\nFile Name:\t01 Loud\n"));
    EXPECT_FALSE(tsv.output.contains("Folder Path:")); // one file: no folder report
}

TEST_F(CommandLineProgramTest, LogsLandWhereTheWindowWouldPutThem)
{
    // A folder: one folder log, named after it, beside its first file.
    ASSERT_EQ(runCli({ "-q", "--log", album().getFullPathName() }).exitCode, 0);
    // A folder log is named after the folder, with _log.txt, and written inside it.
    const auto folderLog = album().getChildFile("Album_log.txt");
    ASSERT_TRUE(folderLog.existsAsFile());
    // Logs begin with a blank line and use \r\n.
    EXPECT_TRUE(folderLog.loadFileAsString().startsWith("\r\nFolder Path:   "));
    // A folder run writes no per-file logs.
    EXPECT_FALSE(album().getChildFile("01 Loud_log.txt").exists());

    // Files: a log for each, in tsv when asked, or in a folder of their own.
    const auto logs = folder.get().getChildFile("Logs");
    logs.createDirectory();
    // With --log=folder, each file's log goes there. The extension follows the format: .tsv here.
    const auto run = runCli({ "-q", "-f", "tsv", "--log=" + logs.getFullPathName(),
                              album().getChildFile("01 Loud.wav").getFullPathName(),
                              album().getChildFile("03 Silence.wav").getFullPathName() });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(logs.getChildFile("01 Loud_log.tsv").loadFileAsString().startsWith("\r\nFile Name:\t01 Loud\r\n"));
    EXPECT_TRUE(logs.getChildFile("03 Silence_log.tsv").existsAsFile());

    // A log that cannot be written is an error.
    const auto blocked = folder.get().getChildFile("Blocked");
    // A file inside makes "01 Loud_log.txt" a folder, so the log cannot replace it.
    blocked.getChildFile("01 Loud_log.txt/inside").create();
    const auto failed = runCli(
        { "-q", "--log=" + blocked.getFullPathName(), album().getChildFile("01 Loud.wav").getFullPathName() }, true);
    // A failed log write turns an otherwise good run into exit 1.
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.output.contains("ERROR: failed to overwrite target file")) << failed.output;
}

// Without a chooser the command line can only tell: each log not written is named with the
// system's reason on stderr, and the exit status is 1.
TEST_F(CommandLineProgramTest, ALogThatCannotBeWrittenIsNamedWithTheSystemsReason)
{
    ScopedTemporaryHome home;
    const auto song = album().getChildFile("01 Loud.wav");
    const auto missing = folder.get().getChildFile("Missing");
    const auto locked = folder.get().getChildFile("Locked");
    ASSERT_TRUE(locked.createDirectory());
    // These folders are opened to all, so the switched user can work within them.
    for (const auto& open : { home.get(), folder.get(), album() })
        chmod(open.getFullPathName().toRawUTF8(), 0777);
    // 0555 leaves Locked readable but not writable, so no log can be created in it.
    chmod(locked.getFullPathName().toRawUTF8(), 0555);

    struct Case
    {
        juce::File logFolder;
        bool asAnotherUser; // root may write into any folder
        const char* reason;
    };
    // The missing folder fails for any user, while the locked one needs another user, since root
    // ignores 0555. The message carries the system's own reason.
    for (const auto& c :
         { Case { missing, false, "No such file or directory" }, Case { locked, true, "Permission denied" } })
    {
        SCOPED_TRACE(c.reason);
        const auto run =
            runCli({ "-q", "--log=" + c.logFolder.getFullPathName(), song.getFullPathName() }, true, c.asAnotherUser);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(run.output.contains("ampliscan-cli: The log file 01 Loud_log.txt could not be written into the "
                                        "folder "
                                        + c.logFolder.getFullPathName() + ": " + c.reason))
            << run.output;
        // The report itself is still printed.
        EXPECT_TRUE(run.output.contains("File Name:     01 Loud")) << run.output;
    }
    // The program must not create the missing log folder.
    EXPECT_FALSE(missing.exists());
    // Nothing was written into Locked.
    EXPECT_FALSE(locked.getChildFile("01 Loud_log.txt").exists());
    chmod(locked.getFullPathName().toRawUTF8(), 0755);
}

// A log replaced by --log keeps the project lines added to it in the window.
TEST_F(CommandLineProgramTest, ALogReplacedKeepsItsProjectLines)
{
    // The first run creates Album_log.txt.
    ASSERT_EQ(runCli({ "-q", "--log", album().getFullPathName() }).exitCode, 0);
    const auto log = album().getChildFile("Album_log.txt");
    const auto report = log.loadFileAsString();
    // These lines are put before the report, the way project lines added in the window would sit.
    const juce::String projectLines = "\r\nProject Date:  2026-12-12\r\nArtist Name:   The Band\r\n";
    // With no line-ending conversion (nullptr) and no Unicode header, the \r\n stays exactly as
    // written.
    ASSERT_TRUE(log.replaceWithText(projectLines + report, false, false, nullptr));

    ASSERT_EQ(runCli({ "-q", "--log", album().getFullPathName() }).exitCode, 0);
    // The second run leaves the file byte for byte the same: the project lines stay, and the
    // report is written again identically.
    EXPECT_EQ(log.loadFileAsString(), projectLines + report);
}

TEST_F(CommandLineProgramTest, GraphsAreDrawnForEveryMeasuredFileAndNoneForFailures)
{
    const PcmLayout stereo;
    const auto shortTake = writeWav(folder.get().getChildFile("short.wav"), music(stereo, 2.0, 3), stereo);
    // graphs/new does not exist yet, so --graph must create it and its parent.
    const auto graphs = folder.get().getChildFile("graphs/new");
    const auto run = runCli(
        { "-q", "--graph", graphs.getFullPathName(), album().getFullPathName(), shortTake.getFullPathName() }, true);
    EXPECT_EQ(run.exitCode, 1) << run.output; // the short take
    juce::StringArray written;
    // A non-recursive listing sees only files written directly into the graph folder.
    for (const auto& png : graphs.findChildFiles(juce::File::findFiles, false))
    {
        written.add(png.getFileName());
        const auto image = juce::PNGImageFormat::loadFrom(png);
        // Each graph is 1200 × 500 pixels.
        EXPECT_EQ(image.getWidth(), 1200) << png.getFileName();
        EXPECT_EQ(image.getHeight(), 500) << png.getFileName();
    }
    written.sort(false);
    // Each graph is named after the full file name plus _loudness.png. short.wav gets none.
    EXPECT_EQ(written, juce::StringArray(
                           { "01 Loud.wav_loudness.png", "02 Mono.flac_loudness.png", "03 Silence.wav_loudness.png" }));

    // A folder that cannot be made is an error, and the measurements are still printed.
    const auto blocked = folder.get().getChildFile("blocked");
    // A file at the path given to --graph means the folder cannot be made.
    blocked.replaceWithText("a file, not a folder");
    const auto failed = runCli(
        { "-q", "--graph=" + blocked.getFullPathName(), album().getChildFile("01 Loud.wav").getFullPathName() }, true);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.output.contains("File Name:     01 Loud")) << failed.output;
    EXPECT_TRUE(failed.output.contains("cannot create " + blocked.getFullPathName())) << failed.output;
}

TEST_F(CommandLineProgramTest, EachFolderGivenIsAnAlbumWithItsOwnLog)
{
    const PcmLayout stereo;
    const auto second = folder.get().getChildFile("Vol. 2");
    second.createDirectory();
    writeWav(second.getChildFile("01 Quiet.wav"), music(stereo, 10.5, 7), stereo);
    writeWav(second.getChildFile("02 Loud.wav"), music(stereo, 10.5, 8), stereo);

    // -ql bundles -q and -l. Each folder given gets its own log inside it.
    const auto run = runCli({ "-ql", album().getFullPathName(), second.getFullPathName() });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto albumLog = album().getChildFile("Album_log.txt").loadFileAsString();
    const auto secondLog = second.getChildFile("Vol. 2_log.txt").loadFileAsString();
    // Each log counts only its own album's files: 3 and 2.
    EXPECT_TRUE(albumLog.contains("\r\nNumber of EP/Album Files: 3\r\n"));
    EXPECT_TRUE(secondLog.contains("\r\nNumber of EP/Album Files: 2\r\n"));
    // No file appears in the other album's log.
    EXPECT_FALSE(albumLog.contains("01 Quiet"));
    EXPECT_FALSE(secondLog.contains("03 Silence"));
    // stdout: a folder report per album, each with its own album DR.
    EXPECT_EQ(run.output.indexOf("\nFolder Path:   " + album().getFullPathName() + "\n") >= 0, true);
    EXPECT_EQ(run.output.indexOf("\nFolder Path:   " + second.getFullPathName() + "\n") >= 0, true);

    const auto json =
        juce::JSON::parse(runCli({ "-q", "-f", "json", album().getFullPathName(), second.getFullPathName() }).output);
    // With several folders, JSON gives an albums array, each entry with its own files and values,
    // and the top-level albumDR is void.
    ASSERT_EQ(json["albums"].size(), 2);
    EXPECT_EQ(json["albums"][0]["files"].size(), 3);
    EXPECT_EQ(json["albums"][1]["files"].size(), 2);
    EXPECT_TRUE(json["albumDR"].isVoid());
    for (int a = 0; a < 2; ++a)
    {
        const auto& jsonAlbum = json["albums"][a];
        const auto& log = a == 0 ? albumLog : secondLog;
        // Log values must agree with JSON: DR as an integer, loudness with two decimals.
        EXPECT_TRUE(log.contains("\r\nOfficial EP/Album DR: " + juce::String((int) jsonAlbum["dynamicRange"])
                                 + "\r\nEP/Album Integrated Loudness: "
                                 + juce::String((double) jsonAlbum["integratedLoudness"], 2) + " LUFS\r\n"))
            << log;
        EXPECT_TRUE(
            log.contains("\r\nEP/Album LRA: " + juce::String((double) jsonAlbum["loudnessRange"], 2) + " LU\r\n"));
        // The Max. SPPM line ends the log.
        EXPECT_TRUE(log.endsWith("\r\nEP/Album Max. SPPM: " + juce::String((double) jsonAlbum["samplePeakLevel"], 2)
                                 + " dBFS"));
    }
}

TEST_F(CommandLineProgramTest, ShortOptionsBundleAndTakeAttachedValues)
{
    // Long forms with attached values give the reference output.
    const auto expected = runCli({ "-q", "--jobs=2", "--format=json", "--recursive=0", album().getFullPathName() });
    ASSERT_EQ(expected.exitCode, 0);
    // "-r0" and "-j2" attach values, and "-r=0" uses "=". In "-qrj2", r takes no digit, so it is a
    // bare recursion; it matches depth 0 only because Album has no subfolders.
    for (const auto& arguments : { juce::StringArray { "-qr0", "-j2", "-fjson", album().getFullPathName() },
                                   juce::StringArray { "-qrj2", "-f", "json", album().getFullPathName() },
                                   juce::StringArray { "-r=0", "-qfjson", "-j", "2", album().getFullPathName() } })
    {
        const auto run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments.joinIntoString(" ");
        EXPECT_EQ(run.output, expected.output) << arguments.joinIntoString(" ");
    }

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };
    const auto logs = folder.get().getChildFile("Logs");
    logs.createDirectory();
    // "-" alone, meaning standard input, is refused. In "-rx", r is known and x is not. "-j"
    // followed by a path fails as not a number.
    const Case cases[] = {
        { { "-", album().getFullPathName() }, 2, "standard input is not supported" },
        { { "-rx", album().getFullPathName() }, 2, "unknown option -x" },
        { { "--quiet=yes", album().getFullPathName() }, 2, "--quiet takes no value" },
        { { "-q", "-j", album().getFullPathName() }, 2, "-j takes a number" },
        // A folder without audio right after a bare -l is analysed as asked, with a warning.
        { { "-ql", logs.getFullPathName(), album().getFullPathName() }, 0, "did you mean --log=" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runCli(c.arguments, true);
        // The last case exits 0; all the others exit 2.
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
    }
}

TEST_F(CommandLineProgramTest, RowsColumnsAndSortFollowTheStoredSettingsUnlessPinned)
{
    // Stored settings: two report rows, and a layout of three columns sorted by true peak.
    ScopedTemporaryHome home;
    const auto settings = home.get().getChildFile(".config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");
    settings.getParentDirectory().createDirectory();
    const juce::String tpl(columnIdOfTruePeak), dr(columnIdOfDr), name(columnIdOfFileName);
    // The stored layout names three columns in order and sorts ascending by true peak.
    const auto layout = "<TABLELAYOUT sortedCol=\"" + tpl + "\" sortForwards=\"1\"><COLUMN id=\"" + name
                        + "\" visible=\"1\" width=\"80\"/><COLUMN id=\"" + tpl
                        + "\" visible=\"1\" width=\"80\"/><COLUMN id=\"" + dr
                        + "\" visible=\"1\" width=\"80\"/></TABLELAYOUT>";
    juce::ValueTree stored("appDataTree");
    juce::ValueTree mainLog("mainLogTree");
    // uiViewShow_0 to _9 are stored, with only 0 and 6 shown; the run below expects these to print
    // as Max. TPL and DR.
    for (int type = 0; type < 10; ++type)
        mainLog.setProperty("uiViewShow_" + juce::String(type), type == 0 || type == 6, nullptr);
    juce::ValueTree table("tableTree");
    table.setProperty("tableListLayout", layout, nullptr);
    juce::ValueTree global("globalTree");
    // The studio name reaches logs only when they are written with the stored settings.
    global.setProperty("studioName", "Room 5", nullptr);
    stored.appendChild(global, nullptr);
    stored.appendChild(mainLog, nullptr);
    stored.appendChild(table, nullptr);
    juce::PropertiesFile properties(settings, {});
    // The whole tree is saved under propId, the key the settings file uses.
    properties.setValue("propId", stored.createXml().get());
    ASSERT_TRUE(properties.saveIfNeeded());

    // Collects which of three report rows appear, by label before " (", once each across all
    // reports.
    const auto rowsOf = [](const juce::String& output)
    {
        juce::StringArray rows;
        for (const auto& line : juce::StringArray::fromLines(output))
            if (line.startsWith("Max. TPL (True") || line.startsWith("DR (PMF Dynamic") || line.startsWith("PLR (TP"))
                rows.addIfNotAlreadyThere(line.upToFirstOccurrenceOf(" (", false, false));
        return rows;
    };
    const auto path = album().getFullPathName();
    const auto storedRun = runCli({ "-q", "-f", "tsv", path });
    ASSERT_EQ(storedRun.exitCode, 0) << storedRun.output;
    EXPECT_EQ(rowsOf(storedRun.output), juce::StringArray({ "Max. TPL", "DR" }));
    // The folder table: the stored columns first (those the layout does not name follow), sorted
    // by true peak as numbers (silence's -100 first).
    const auto folderTable = storedRun.output.fromFirstOccurrenceOf("\nFile Name\tMax. TPL\tDR (PMF)\t", false, false)
                                 .fromFirstOccurrenceOf("\n\n", false, false);
    const auto tableRows = juce::StringArray::fromLines(folderTable.upToFirstOccurrenceOf("\n\n", false, false));
    ASSERT_EQ(tableRows.size(), 3) << storedRun.output;
    // Silence's -100.00 comes first: the sort is numeric and ascending, not by text.
    EXPECT_TRUE(tableRows[0].startsWith("03 Silence\t-100.00\t")) << tableRows[0];
    // The other two rows ascend as well.
    EXPECT_LT(tableRows[1].fromFirstOccurrenceOf("\t", false, false).getFloatValue(),
              tableRows[2].fromFirstOccurrenceOf("\t", false, false).getFloatValue());

    // Pinned: rows and columns by name, a preset by name, or the factory's.
    const auto pinned = runCli({ "-q", "-f", "tsv", "--rows", "plr,truePeakLevel", "--columns",
                                 "DR (PMF),fileName,truePeakLevel.left", path });
    ASSERT_EQ(pinned.exitCode, 0) << pinned.output;
    // Rows print in report order, not the order given: plr was named first but prints after Max.
    // TPL.
    EXPECT_EQ(rowsOf(pinned.output), juce::StringArray({ "Max. TPL", "PLR" }));
    const auto pinnedTable =
        pinned.output.fromFirstOccurrenceOf("\nDR (PMF)\tFile Name\tMax. TPL LEFT\n\n", false, false);
    const auto firstRow =
        juce::StringArray::fromTokens(pinnedTable.upToFirstOccurrenceOf("\n", false, false), "\t", "");
    ASSERT_EQ(firstRow.size(), 3) << pinned.output;
    // DR (PMF) is a whole number.
    EXPECT_TRUE(firstRow[0].containsOnly("0123456789")) << firstRow[0];
    EXPECT_EQ(firstRow[1], "01 Loud"); // a list keeps the files in path order

    // --factory ignores the stored settings. "02 DR Focus" names a preset shipped with the
    // program.
    const auto factory = runCli({ "-q", "--factory", "--columns=02 DR Focus", path });
    ASSERT_EQ(factory.exitCode, 0) << factory.output;
    // The factory rows include Max. TPL, DR and PLR.
    EXPECT_EQ(rowsOf(factory.output), juce::StringArray({ "Max. TPL", "DR", "PLR" }));
    EXPECT_TRUE(factory.output.contains("File Name | DR LEFT | DR RIGHT | DR (PMF) |"));

    // The studio block heads logs written with the stored settings, not with --factory.
    runCli({ "-ql", path });
    EXPECT_TRUE(album().getChildFile("Album_log.txt").loadFileAsString().startsWith("\r\nStudio Name:   Room 5"));
    runCli({ "-ql", "--factory", path });
    // Rewritten with --factory, the log no longer carries the studio name.
    EXPECT_FALSE(album().getChildFile("Album_log.txt").loadFileAsString().contains("Room 5"));

    // A preset of the user's own is found by its name too.
    {
        ScopedTemporaryHome userHome;
        juce::ValueTree mine(IDs::mainLogTree);
        for (int type = 0; type < 10; ++type)
            mine.setProperty(IDs::uiViewShowId(type), type == plr, nullptr);
        const auto presetFile =
            userHome.get().getChildFile(".local/share/Vorn/Ampliscan ZuDE/Presets/Main Log/Mine/Only PLR.amx2p");
        ASSERT_TRUE(presetFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(mine.createXml()->writeTo(presetFile));
        const auto own = runCli({ "-q", "--factory", "--rows", "only plr", path });
        ASSERT_EQ(own.exitCode, 0) << own.output;
        EXPECT_EQ(rowsOf(own.output), juce::StringArray({ "PLR" }));
    }

    // Shipped presets are found relative to the program: share/... beside the folder that holds
    // its binary.
    const auto folderLogPreset = juce::File(AMPLISCAN_TEST_CLI)
                                     .getParentDirectory()
                                     .getParentDirectory()
                                     .getChildFile("share/Vorn/Ampliscan ZuDE/Presets/Folder Log/02 DR Focus.amx2p");
    ASSERT_TRUE(folderLogPreset.existsAsFile());
    // An unknown name, one bad name in a list, and a Folder Log preset given to --rows each exit
    // 2.
    const std::pair<juce::StringArray, juce::String> refusals[] = {
        { { "--rows", "loudness", path }, "--rows: no row or preset named \"loudness\"" },
        { { "--columns", "dynamicRange,Nope", path }, "--columns: no column or preset named \"Nope\"" },
        { { "--rows", folderLogPreset.getFullPathName(), path }, "is not a Main Log preset" },
    };
    for (const auto& [arguments, message] : refusals)
    {
        const auto refused = runCli(arguments, true);
        EXPECT_EQ(refused.exitCode, 2) << arguments.joinIntoString(" ");
        EXPECT_TRUE(refused.output.contains(message)) << refused.output;
    }
}
