// ampliscan-cli as a script uses it: a separate process, its output and its exit status.
#include "AudioFixtures.h"
#include "TestFolders.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together when asked for
};

Run runCli(juce::StringArray arguments, bool withStderr = false)
{
    arguments.insert(0, AMPLISCAN_TEST_CLI);
    juce::ChildProcess process;
    Run run;
    if (!process.start(arguments, withStderr ? (juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
                                             : juce::ChildProcess::wantStdOut))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(300000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

class CommandLineProgramTest : public ::testing::Test
{
protected:
    CommandLineProgramTest()
    {
        const PcmLayout stereo;
        const PcmLayout mono { 1, 44100.0, 24, false };
        writeWav(album().getChildFile("01 Loud.wav"), music(stereo, 10.5, 1), stereo);
        writeFlac(album().getChildFile("02 Mono.flac"), music(mono, 10.5, 2), mono);
        writeWav(album().getChildFile("03 Silence.wav"), silence(stereo, 10.5), stereo);
        album().getChildFile("cover.jpg").replaceWithText("not audio");
    }

    juce::File album() const
    {
        auto f = folder.get().getChildFile("Album");
        f.createDirectory();
        return f;
    }

    ScopedTemporaryFolder folder;
};
} // namespace

TEST_F(CommandLineProgramTest, JsonOfAFolderHoldsEveryFileWithItsValues)
{
    const auto run = runCli({ "--quiet", "--format", "json", album().getFullPathName() });
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto document = juce::JSON::parse(run.output);
    const auto* files = document["files"].getArray();
    ASSERT_NE(files, nullptr) << run.output;
    ASSERT_EQ(files->size(), 3);
    EXPECT_EQ(document["failures"].getArray()->size(), 0);
    EXPECT_TRUE(document["albumDR"].isInt());

    const auto& loud = files->getReference(0);
    EXPECT_EQ(loud["file"].toString(), album().getChildFile("01 Loud.wav").getFullPathName());
    EXPECT_EQ((double) loud["sampleRate"], 44100.0);
    EXPECT_EQ((int) loud["bitsPerSample"], 16);
    EXPECT_EQ((int) loud["bitsUsed"], 16);
    EXPECT_EQ((int) loud["numChannels"], 2);
    const juce::StringArray keys {
        "truePeakLevel", "samplePeakLevel", "rms", "maxMomentaryLoudness", "maxShortTermLoudness", "integratedLoudness",
        "dynamicRange",  "minPsr",          "plr", "loudnessRange"
    };
    ASSERT_EQ(loud["channels"].size(), 2);
    for (const auto& key : keys)
    {
        SCOPED_TRACE(key);
        EXPECT_TRUE(loud["combined"].hasProperty(key));
        const bool measuredPerChannel =
            key != "integratedLoudness" && key != "minPsr" && key != "plr" && key != "loudnessRange";
        EXPECT_EQ(loud["channels"][0][juce::Identifier(key)].isVoid(), !measuredPerChannel);
    }
    // A stereo file's RMS is given per channel.
    EXPECT_TRUE(loud["combined"]["rms"].isVoid());
    EXPECT_TRUE(loud["channels"][1]["rms"].isDouble());

    const auto& mono = files->getReference(1);
    EXPECT_EQ((int) mono["numChannels"], 1);
    EXPECT_EQ((int) mono["bitsPerSample"], 24);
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
    EXPECT_EQ((double) silent["combined"]["truePeakLevel"], -100.0);
    EXPECT_EQ((double) silent["combined"]["loudnessRange"], 0.0);
    EXPECT_EQ((int) silent["bitsUsed"], 0);
}

TEST_F(CommandLineProgramTest, OutputDoesNotDependOnTheNumberOfJobs)
{
    const auto one = runCli({ "-q", "--jobs", "1", album().getFullPathName() });
    const auto three = runCli({ "-q", "--jobs=3", album().getFullPathName() });
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(three.exitCode, 0);
    EXPECT_EQ(one.output, three.output);
}

TEST_F(CommandLineProgramTest, FilesThatCannotBeMeasuredAreReportedAndGiveStatusOne)
{
    const PcmLayout stereo;
    const auto shortTake = writeWav(folder.get().getChildFile("short.wav"), music(stereo, 2.0, 3), stereo);
    const auto missing = folder.get().getChildFile("gone.wav");
    const auto good = album().getChildFile("01 Loud.wav");

    const auto run =
        runCli({ "-q", "-f", "json", good.getFullPathName(), shortTake.getFullPathName(), missing.getFullPathName() });
    EXPECT_EQ(run.exitCode, 1);
    const auto document = juce::JSON::parse(run.output);
    EXPECT_EQ(document["files"].size(), 1);
    ASSERT_EQ(document["failures"].size(), 2);
    EXPECT_TRUE(document["albumDR"].isVoid());
    juce::StringArray errors;
    for (const auto& failure : *document["failures"].getArray())
        errors.add(failure["file"].toString().fromLastOccurrenceOf("/", false, false) + ": "
                   + failure["error"].toString());
    errors.sort(false);
    EXPECT_EQ(errors,
              juce::StringArray({ "gone.wav: No such file or folder", "short.wav: Length is less than 10 seconds" }));

    const auto withStderr = runCli({ "-q", shortTake.getFullPathName() }, true);
    EXPECT_TRUE(withStderr.output.contains(shortTake.getFullPathName() + ": Length is less than 10 seconds"));
}

TEST_F(CommandLineProgramTest, RelativePathsAndRecursionFindTheSameFiles)
{
    const PcmLayout stereo;
    const auto disc2 = album().getChildFile("Disc 2");
    disc2.createDirectory();
    writeWav(disc2.getChildFile("01 Encore.wav"), music(stereo, 10.5, 4), stereo);

    const auto flat = juce::JSON::parse(runCli({ "-q", "-f", "json", album().getFullPathName() }).output);
    const auto deep =
        juce::JSON::parse(runCli({ "-q", "-f", "json", "--recursive", album().getFullPathName() }).output);
    const auto level0 =
        juce::JSON::parse(runCli({ "-q", "-f", "json", "--recursive=0", album().getFullPathName() }).output);
    EXPECT_EQ(flat["files"].size(), 3);
    EXPECT_EQ(level0["files"].size(), 3);
    ASSERT_EQ(deep["files"].size(), 4);
    // Sorted by full path: "Album/Disc 2/..." comes before "Album/01 Loud.wav"? No: "0" < "D".
    EXPECT_TRUE(deep["files"][3]["file"].toString().endsWith("Disc 2/01 Encore.wav"));
}

TEST_F(CommandLineProgramTest, UsageErrorsAndEmptyInputGiveStatusTwo)
{
    const auto emptyFolder = folder.get().getChildFile("empty");
    emptyFolder.createDirectory();
    struct Case
    {
        juce::StringArray arguments;
        const char* message;
    };
    const Case cases[] = {
        { {}, "no file or folder" },
        { { "--frobnicate", album().getFullPathName() }, "unknown option --frobnicate" },
        { { "--log=", album().getFullPathName() }, "--log= needs a folder" },
        { { "--format", "xml", album().getFullPathName() }, "unknown format" },
        { { "--jobs", "0", album().getFullPathName() }, "--jobs takes" },
        { { "--jobs", album().getFullPathName() }, "--jobs takes" },
        { { "--recursive=-1", album().getFullPathName() }, "--recursive takes" },
        { { emptyFolder.getFullPathName() }, "nothing to analyse" },
        { { "--send" }, "--send needs the path" },
        { { "--send", album().getFullPathName(), album().getFullPathName() }, "--send hands over one path" },
        { { "--send", folder.get().getChildFile("gone.wav").getFullPathName() }, "no such file or folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto run = runCli(c.arguments, true);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.contains(c.message)) << run.output;
    }
}

TEST(CommandLineProgram, VersionAndHelp)
{
    const auto version = runCli({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output.trim(), juce::String("ampliscan-cli ") + AMPLISCAN_VERSION_STRING);

    const auto help = runCli({ "--help" });
    EXPECT_EQ(help.exitCode, 0);
    for (auto option : { "--recursive", "--format", "--jobs", "--quiet", "Exit status" })
        EXPECT_TRUE(help.output.contains(option)) << option;
}

TEST_F(CommandLineProgramTest, RecursionWithoutDepthFollowsTheStoredSearchLevel)
{
    const PcmLayout stereo;
    const auto deeper = album().getChildFile("Disc 2/Bonus");
    deeper.createDirectory();
    writeWav(album().getChildFile("Disc 2/01 Encore.wav"), music(stereo, 10.5, 4), stereo);
    writeWav(deeper.getChildFile("01 Demo.wav"), music(stereo, 10.5, 5), stereo);

    // The factory depth of 3 reaches both levels; a stored depth of 1 only the first.
    ScopedTemporaryHome home;
    EXPECT_EQ(juce::JSON::parse(runCli({ "-q", "-f", "json", "-r", album().getFullPathName() }).output)["files"].size(),
              5);

    const auto settings = home.get().getChildFile(".config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");
    settings.getParentDirectory().createDirectory();
    juce::PropertiesFile properties(settings, {});
    properties.setValue("propId", juce::parseXML("<appDataTree><globalTree searchLevel=\"1\"/></appDataTree>").get());
    ASSERT_TRUE(properties.saveIfNeeded());
    EXPECT_EQ(juce::JSON::parse(runCli({ "-q", "-f", "json", "-r", album().getFullPathName() }).output)["files"].size(),
              4);
    EXPECT_EQ(
        juce::JSON::parse(runCli({ "-q", "-f", "json", "-r=2", album().getFullPathName() }).output)["files"].size(), 5);
}

TEST_F(CommandLineProgramTest, TextAndTsvPrintEachReportAndTheFolderReport)
{
    const auto text = runCli({ "-q", album().getFullPathName() });
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_FALSE(text.output.contains("\r"));
    EXPECT_TRUE(text.output.contains("\nFile Name:     01 Loud\n"));
    EXPECT_TRUE(text.output.contains("\nFile Name:     03 Silence\n"));
    // Silence has no PSR and no PLR: their placeholders print as such, not as numbers.
    const auto silence = text.output.fromFirstOccurrenceOf("File Name:     03 Silence", false, false)
                             .upToFirstOccurrenceOf("File Name:", false, false);
    for (const char* row : { "Min. PSR", "PLR (" })
        EXPECT_TRUE(silence.fromFirstOccurrenceOf(row, false, false)
                        .upToFirstOccurrenceOf("\n", false, false)
                        .trim()
                        .endsWith("n/a (AES)"))
            << row << "\n"
            << silence;
    EXPECT_TRUE(text.output.contains("\nFolder Path:   " + album().getFullPathName() + "\n"));
    EXPECT_TRUE(text.output.contains("\nNumber of EP/Album Files: 3\n"));
    // The folder table follows the factory layout: file name first, ten columns.
    EXPECT_TRUE(text.output.contains("File Name | Format |    SR | Word Length | Max. TPL |"));

    const auto tsv = runCli({ "-q", "--format=tsv", album().getChildFile("01 Loud.wav").getFullPathName() });
    ASSERT_EQ(tsv.exitCode, 0);
    EXPECT_TRUE(tsv.output.contains("\nFile Name:\t01 Loud\n"));
    EXPECT_FALSE(tsv.output.contains("Folder Path:")); // one file: no folder report
}

TEST_F(CommandLineProgramTest, LogsLandWhereTheWindowWouldPutThem)
{
    // A folder: one folder log, named after it, beside its first file.
    ASSERT_EQ(runCli({ "-q", "--log", album().getFullPathName() }).exitCode, 0);
    const auto folderLog = album().getChildFile("Album_log.txt");
    ASSERT_TRUE(folderLog.existsAsFile());
    EXPECT_TRUE(folderLog.loadFileAsString().startsWith("\r\nFolder Path:   "));
    EXPECT_FALSE(album().getChildFile("01 Loud_log.txt").exists());

    // Files: a log for each, in tsv when asked, or in a folder of their own.
    const auto logs = folder.get().getChildFile("Logs");
    logs.createDirectory();
    const auto run = runCli({ "-q", "-f", "tsv", "--log=" + logs.getFullPathName(),
                              album().getChildFile("01 Loud.wav").getFullPathName(),
                              album().getChildFile("03 Silence.wav").getFullPathName() });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(logs.getChildFile("01 Loud_log.tsv").loadFileAsString().startsWith("\r\nFile Name:\t01 Loud\r\n"));
    EXPECT_TRUE(logs.getChildFile("03 Silence_log.tsv").existsAsFile());

    // A log that cannot be written is an error.
    const auto blocked = folder.get().getChildFile("Blocked");
    blocked.getChildFile("01 Loud_log.txt/inside").create();
    const auto failed = runCli(
        { "-q", "--log=" + blocked.getFullPathName(), album().getChildFile("01 Loud.wav").getFullPathName() }, true);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.output.contains("ERROR: failed to overwrite target file")) << failed.output;
}
