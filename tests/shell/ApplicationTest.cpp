// The desktop program from start to quit, as a separate process on the test's display: a path
// named on its command line is analysed and logged, and start-up and shut-down leave their
// diagnostic lines in order.
#include "AudioFixtures.h"
#include "BatchRunner.h"
#include "ProgramRunner.h"
#include "TestFolders.h"

#include "data/ValueCatalogue.h"
#include "shell/AmpliscanApplication.h"

#include <gtest/gtest.h>

namespace
{
using namespace AudioFixtures;

// The program under test, a path fixed when the tests are built; every test here that starts a
// process starts this file.
const juce::File program(AMPLISCAN_TEST_PROGRAM);

juce::String libraryPath()
{
    // The engine library beside the program's folder: for a program at /x/bin/prog, the parent
    // /x/bin gives the sibling /x/lib/Vorn/.... The diagnostic lines name the library by this full
    // path, so the expected lines below are built from it.
    return program.getParentDirectory()
        .getSiblingFile("lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so")
        .getFullPathName();
}

// PATH with a stand-in for xdg-open first, which notes what it was asked to open.
class ScopedFakeOpener
{
public:
    // PATH is saved before it is changed, so the destructor can put back exactly what the test
    // process had.
    ScopedFakeOpener() : previousPath(juce::SystemStats::getEnvironmentVariable("PATH", {}))
    {
        const auto script = bin.get().getChildFile("xdg-open");
        // The script appends each argument as its own line to record(), so two opens leave two
        // lines; the last test reads that count.
        script.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + record().getFullPathName() + "\"\n", false,
                               false, "\n");
        // A shell only runs a script found through PATH if it is executable.
        script.setExecutePermission(true);
        // The folder goes first, so this xdg-open is found before any system one; processes
        // started afterwards inherit the changed PATH.
        setenv("PATH", (bin.get().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }
    ~ScopedFakeOpener() { setenv("PATH", previousPath.toRawUTF8(), 1); }

    // The record exists only once the script has run, so its existence is the sign that the
    // program opened a log.
    juce::File record() const { return bin.get().getChildFile("opened.txt"); }

private:
    ScopedTemporaryFolder bin;
    juce::String previousPath;
};

// True when DISPLAY is unset or empty, that is, when the display tests cannot run.
bool needsDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty();
}
} // namespace

TEST(Application, AnalysesTheFolderOnItsCommandLineAndShutsDownInOrder)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display: run the tests under xvfb-run";

    ScopedTemporaryHome home;
    ScopedFakeOpener opener;
    ScopedTemporaryFolder audio;
    // A folder name with blanks: the command line quotes it.
    const auto album = audio.get().getChildFile("Album Masters");
    const PcmLayout layout;
    juce::Array<juce::File> files;
    // Three tracks of 11, 12 and 13 s with seeds 20, 21 and 22, so no two are alike.
    for (int i = 0; i < 3; ++i)
    {
        const auto file = album.getChildFile("Track " + juce::String(i + 1) + ".wav");
        // createDirectory succeeds when the folder already exists, so repeating it on every pass
        // does no harm.
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        files.add(writeWav(file, music(layout, 11.0 + i, 20 + i), layout));
    }
    writeWav(album.getChildFile("below/Hidden Track.wav"), music(layout, 11.0, 9), layout);

    // The folder log is named after the folder and lies inside it.
    const auto folderLog = album.getChildFile("Album Masters_log.txt");
    // The condition ignores the log text: the run counts as done once the fake xdg-open has
    // written its record, the program's last step for an analysis.
    const auto run = runProgram(program, { album.getFullPathName() },
                                [&](const juce::String&) { return opener.record().existsAsFile(); });
    // waitedFor is false when the condition never held; the log is printed to show how far the
    // program got.
    ASSERT_TRUE(run.waitedFor) << run.log;
    EXPECT_EQ(run.exitStatus, 0) << run.log;

    // The folder log: the three tracks in path order, the sub-folder left out, the album DR that
    // the engine gives the same files; and it was opened.
    ASSERT_TRUE(folderLog.existsAsFile());
    const auto text = folderLog.loadFileAsString();
    // indexOf gives -1 for an absent name, so first >= 0 with the strict order below also proves
    // that all three are present.
    const int first = text.indexOf("Track 1"), second = text.indexOf("Track 2"), third = text.indexOf("Track 3");
    EXPECT_TRUE(first >= 0 && first < second && second < third) << text;
    EXPECT_FALSE(text.contains("Hidden Track")) << text;
    // The same three files measured through the batch path give the album DR that the log must
    // show as text.
    const auto expected = runBatch(files);
    const auto albumDr = albumDrValue(expected.results);
    ASSERT_TRUE(albumDr.has_value());
    // The value is taken from just after the label up to the line's end, then trimmed before
    // comparing.
    const auto albumLine =
        text.fromFirstOccurrenceOf("Official EP/Album DR:", false, false).upToFirstOccurrenceOf("\n", false, false);
    EXPECT_EQ(albumLine.trim(), juce::String(*albumDr)) << text;
    // Exactly one argument reached the opener: the folder log's full path.
    EXPECT_EQ(opener.record().loadFileAsString().trim(), folderLog.getFullPathName());

    const auto lib = "VornDyLib " + libraryPath() + ": ";
    juce::String missing;
    // Start-up nests the window's construction inside initialise, and the library's load inside
    // the unnamed ctor; shut-down undoes these in reverse. The logger goes last. containsInOrder
    // fills missing, which is printed on failure together with the whole log.
    EXPECT_TRUE(containsInOrder(diagnosticMessages(run.log),
                                { "AmpliscanApplication: initialise",
                                  "MainWindow: ctor",
                                  "ctor",
                                  lib + "ctor",
                                  lib + "loading " + libraryPath(),
                                  lib + "ctor end (lib was loaded)",
                                  "ctor end",
                                  "MainWindow: ctor end",
                                  "AmpliscanApplication: initialise end",
                                  "created log file: " + folderLog.getFullPathName(),
                                  "AmpliscanApplication: shutdown",
                                  "AmpliscanApplication: deleting main window...",
                                  "MainWindow: dtor",
                                  "dtor",
                                  "dtor end",
                                  lib + "dtor",
                                  lib + "freeing",
                                  lib + "dtor end",
                                  "MainWindow: dtor end",
                                  "AmpliscanApplication: finished deleting main window",
                                  "AmpliscanApplication: deleting logger..." },
                                missing))
        << missing << "\n"
        << run.log;
    // The logger is gone by then: the last line reaches only the console.
    EXPECT_FALSE(run.log.contains("shutdown end"));
}

TEST(Application, SeveralCommandLinePathsGoToOneWindowAndMissingOnesAreNamed)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display: run the tests under xvfb-run";

    ScopedTemporaryFolder audio;
    const PcmLayout layout;
    const auto a = writeWav(audio.get().getChildFile("a.wav"), music(layout, 11.0, 1), layout);
    const auto b = writeWav(audio.get().getChildFile("b.wav"), music(layout, 11.0, 2), layout);
    // Every byte a name may hold reaches the analysis: the program is started without a shell.
    const auto odd = writeWav(audio.get().getChildFile("01 Heartbeat (12\" Mix) 'x' \\ $HOME \xc3\xa9 .wav"),
                              music(layout, 11.0, 3), layout);
    const auto missing = audio.get().getChildFile("missing.wav").getFullPathName();
    // Byte 0xff never occurs in UTF-8, so this name cannot become a juce::String unchanged; it is
    // passed only as raw argument bytes, and the expected message shows it escaped as \xff.
    const auto notUtf8 = audio.get().getFullPathName().toStdString() + "/bad \xff.wav";
    // The log lies beside the file: a.wav gives a_log.txt.
    const auto logLine = [](const juce::File& f)
    { return "created log file: " + f.getSiblingFile(f.getFileNameWithoutExtension() + "_log.txt").getFullPathName(); };
    const auto path = [](const juce::File& f) { return f.getFullPathName().toStdString(); };

    // Each case gives the arguments, lines that must appear before the run ends, and texts the
    // whole log must not contain.
    const struct
    {
        std::vector<std::string> arguments;
        juce::StringArray logged, notLogged;
    } cases[] = {
        { { missing.toStdString() },
          { "AmpliscanApplication: could not load file from command line: " + missing },
          { "created log file" } },
        // A file manager's selection: one window, one analysis, a log per file.
        { { path(a), path(b) }, { logLine(a), logLine(b) }, { "could not load" } },
        { { path(a), missing.toStdString() },
          { logLine(a), "AmpliscanApplication: could not load file from command line: " + missing },
          { logLine(b) } },
        { { path(odd) }, { logLine(odd) }, { "could not load" } },
        { { notUtf8, path(b) },
          { logLine(b), "AmpliscanApplication: could not load file from command line: " + audio.get().getFullPathName()
                            + "/bad \\xff.wav" },
          { logLine(a) } },
    };
    // A fresh home and opener per case, so no record or settings carry over.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.front());
        ScopedTemporaryHome home;
        ScopedFakeOpener opener;
        const auto run = runProgramWithArgumentBytes(program, c.arguments,
                                                     [&](const juce::String& log)
                                                     {
                                                         for (const auto& line : c.logged)
                                                             if (!log.contains(line))
                                                                 return false;
                                                         // Waiting for "initialise end" as well keeps a case
                                                         // with no expected log line, like the first one,
                                                         // from ending before start-up is complete.
                                                         return log.contains("AmpliscanApplication: initialise end");
                                                     });
        EXPECT_TRUE(run.waitedFor) << run.log;
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        for (const auto& line : c.notLogged)
            EXPECT_FALSE(run.log.contains(line)) << line << "\n" << run.log;
        // Logs written beside the tracks are removed, so each case starts with none of them on
        // disk.
        for (const auto& f : { a, b, odd })
            f.getSiblingFile(f.getFileNameWithoutExtension() + "_log.txt").deleteFile();
    }
}

TEST(Application, PathsGivenWhileAWindowRunsGoToThatWindow)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display: run the tests under xvfb-run";

    ScopedTemporaryHome home;
    ScopedFakeOpener opener;
    ScopedTemporaryFolder audio;
    const PcmLayout layout;
    const auto a = writeWav(audio.get().getChildFile("a.wav"), music(layout, 11.0, 1), layout);
    const auto b = writeWav(audio.get().getChildFile("b.wav"), music(layout, 11.0, 2), layout);

    // The first instance runs with no paths. A second start is made only after its pipe exists,
    // since before that there is no window to hand over to.
    ProgramProcess first(program, {});
    ASSERT_TRUE(
        first.waitForLog([](const juce::String& log) { return log.contains("IPC: successfully created pipe"); }));

    // The second start hands both paths over and ends by itself, without a window of its own.
    juce::ChildProcess second;
    ASSERT_TRUE(
        second.start(juce::StringArray { program.getFullPathName(), a.getFullPathName(), b.getFullPathName() }));
    // 20 s is the limit for the hand-over start; it must end with status 0.
    ASSERT_TRUE(second.waitForProcessToFinish(20000));
    EXPECT_EQ(second.getExitCode(), 0u);
    EXPECT_TRUE(first.waitForLog(
        [&](const juce::String& log)
        {
            return log.contains("AmpliscanApplication: handed the command line to the running window")
                   && log.contains("created log file: " + a.getSiblingFile("a_log.txt").getFullPathName())
                   && log.contains("created log file: " + b.getSiblingFile("b_log.txt").getFullPathName())
                   && opener.record().existsAsFile();
        }))
        << diagnosticLogFile().loadFileAsString();
    EXPECT_EQ(first.quit(), 0);
    // One analysis of both, as in a window of their own: one hand-over, one log opened.
    const auto messages = diagnosticMessages(diagnosticLogFile().loadFileAsString());
    // contains matches whole messages, so this exact line must appear.
    EXPECT_TRUE(messages.contains("took 1 hand-over(s); to the front")) << messages.joinIntoString("\n");
    // Both files were analysed, yet only one log was opened: a's.
    EXPECT_EQ(juce::StringArray::fromLines(opener.record().loadFileAsString().trim()),
              juce::StringArray(a.getSiblingFile("a_log.txt").getFullPathName()));
}

TEST(Application, EachArgumentIsOnePathByteForByte)
{
    // pathsFromArguments keeps absolute arguments byte for byte, joins relative ones to the folder
    // with "/", expands neither "~" nor "..", and drops empty arguments.
    const std::string folder = "/work folder";
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        { { "/tmp/x.wav" }, { "/tmp/x.wav" } },
        { { "01 Heartbeat (12\" Mix).wav" }, { "/work folder/01 Heartbeat (12\" Mix).wav" } },
        // Quotes that reach the program are parts of the name: the shell removed the others.
        { { "\"/tmp/Album Masters/01 a.wav\"" }, { "/work folder/\"/tmp/Album Masters/01 a.wav\"" } },
        { { "/a/'b' \\c $d\te\nf .wav", "/\xc3\xa9t\xc3\xa9/" },
          { "/a/'b' \\c $d\te\nf .wav", "/\xc3\xa9t\xc3\xa9/" } },
        { { "/not/utf8/\xff\xfe.wav" }, { "/not/utf8/\xff\xfe.wav" } },
        { { "../up.wav", "~x.wav" }, { "/work folder/../up.wav", "/work folder/~x.wav" } },
        { { "", "" }, {} },
        { {}, {} },
    };
    // The first argument is printed on failure; empty argument lists print nothing.
    for (const auto& c : cases)
        EXPECT_EQ(AmpliscanApplication::pathsFromArguments(c.arguments, folder), c.paths)
            << (c.arguments.empty() ? std::string() : c.arguments.front());
    // With the root as folder, the join gives "/a.wav", not "//a.wav".
    EXPECT_EQ(AmpliscanApplication::pathsFromArguments({ "a.wav" }, "/"), std::vector<std::string> { "/a.wav" });
}

TEST(Application, TakesFilesHandedOverThroughTheCommandPipe)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display: run the tests under xvfb-run";

    ScopedTemporaryHome home;
    ScopedFakeOpener opener;
    ScopedTemporaryFolder audio;
    const PcmLayout layout;
    const auto file = writeWav(audio.get().getChildFile("Sent Track.wav"), music(layout, 11.0, 3), layout);
    const auto logLine = "created log file: " + audio.get().getChildFile("Sent Track_log.txt").getFullPathName();
    const juce::File cli(AMPLISCAN_TEST_CLI);

    // Returns the client's exit code. It returns -1 when the client did not start or did not end
    // within 10 s. Output is read to the end before waiting, and only kept when asked for.
    auto send = [&](const juce::String& path, juce::String* output = nullptr)
    {
        juce::ChildProcess client;
        if (!client.start(juce::StringArray { cli.getFullPathName(), "--send", path }))
            return -1;
        const auto text = client.readAllProcessOutput();
        if (output != nullptr)
            *output = text;
        return client.waitForProcessToFinish(10000) ? (int) client.getExitCode() : -1;
    };

    // Nobody listening: refused at once with a message.
    juce::String output;
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_EQ(send(file.getFullPathName(), &output), 1);
    // "At once" means within 5 s.
    EXPECT_LT(juce::Time::getMillisecondCounter() - before, 5000u);
    EXPECT_TRUE(output.contains("no Ampliscan ZuDE window is running")) << output;
    // A path that names nothing is refused with status 2.
    EXPECT_EQ(send(audio.get().getChildFile("missing.wav").getFullPathName()), 2);

    // The same path twice: analysed twice, each sent after the first was logged.
    int sent = 0;
    std::vector<int> exitCodes;
    // The condition is asked again and again with the growing log, and it sends from inside that
    // wait. Trace: pipe ready, logged 0 and sent 0, so the first send goes. Next, logged 0 and
    // sent 1, so it waits. Then logged 1 and sent 1, so the second send goes. Finally logged 2
    // ends the wait. An identical second path must still be analysed.
    const auto run = runProgram(program, {},
                                [&](const juce::String& log)
                                {
                                    if (!log.contains("IPC: successfully created pipe"))
                                        return false;
                                    int logged = 0;
                                    // Only whole messages equal to the log line are counted.
                                    for (const auto& message : diagnosticMessages(log))
                                        logged += message == logLine ? 1 : 0;
                                    if (logged == 2)
                                        return true;
                                    if (sent == logged && sent < 2)
                                    {
                                        exitCodes.push_back(send(file.getFullPathName()));
                                        ++sent;
                                    }
                                    return false;
                                });
    EXPECT_TRUE(run.waitedFor) << run.log;
    EXPECT_EQ(exitCodes, std::vector<int>({ 0, 0 }));
    EXPECT_EQ(run.exitStatus, 0);
    // The pipe's owner is destroyed during a normal quit.
    EXPECT_TRUE(run.log.contains("IPC: dtor end")) << run.log;
}
