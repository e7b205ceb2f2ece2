// Writing log files: replacing one in a single step, what happens when one cannot be written,
// and the project data put in front of the last one.
#include "CapturingLogger.h"
#include "MessageLoop.h"
#include "TestFolders.h"

#include "reports/DocumentOpener.h"
#include "reports/LogWriter.h"
#include "reports/ReportBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
class ScriptedProjectDataWindow : public ProjectDataWindow
{
public:
    int run(const juce::String& acceptButtonText) override
    {
        buttonTexts.add(acceptButtonText);
        return answer;
    }
    juce::String getFieldText(const juce::String& fieldName) const override { return fields[fieldName]; }

    int answer = 1;
    juce::StringPairArray fields;
    juce::StringArray buttonTexts;
};

class FakeUi : public LogWriter::Ui
{
public:
    void showMessage(const juce::String& title, const juce::String& text) override
    {
        messages.add(title + ": " + text);
    }
    void openDocument(const juce::File& document) override { opened.add(document); }
    juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) override
    {
        chooserTitle = title;
        suggestedFile = suggested;
        return pick;
    }
    ProjectDataWindow& getProjectDataWindow() override { return projectWindow; }

    juce::StringArray messages;
    juce::Array<juce::File> opened;
    juce::String chooserTitle;
    juce::File suggestedFile, pick;
    ScriptedProjectDataWindow projectWindow;
};

class LogWriterTest : public ::testing::Test
{
protected:
    LogWriterTest() { album.createDirectory(); }

    ScopedTemporaryFolder home;
    juce::File album = home.get().getChildFile("Album");
    FakeUi ui;
    LogWriter writer { ui };
};
} // namespace

TEST_F(LogWriterTest, AWrittenLogReplacesTheLastOneInOneStep)
{
    const auto log = album.getChildFile("Song_log.txt");
    EXPECT_TRUE(writer.writeLogFile(log, { "\r\nfirst", 0 }));
    EXPECT_TRUE(writer.writeLogFile(log, { "\r\nsecond", 0 }));

    EXPECT_EQ(log.loadFileAsString(), "\r\nsecond");
    EXPECT_EQ(writer.getLastLogFile(), log.getFullPathName());
    // One file, no temporary file left beside it.
    EXPECT_EQ(album.findChildFiles(juce::File::findFiles, true, "*").size(), 1);
    EXPECT_TRUE(ui.messages.isEmpty());

    for (auto [format, suffix] : { std::pair { 0, "_log.txt" }, std::pair { 1, "_log.tsv" }, std::pair { 2, "_log" } })
        EXPECT_EQ(logFileSuffixFor(format), suffix) << format;
}

TEST_F(LogWriterTest, ProjectDataGoesInFrontOfTheLastLogAndReplacesEarlierProjectData)
{
    const auto log = album.getChildFile("Song_log.txt");
    ASSERT_TRUE(writer.writeLogFile(log, { "\r\nStudio Name:   Room 5\r\n\r\nreport", 0 }));

    // Add & Save: only the artist given; one project line and one empty line in front.
    ui.projectWindow.fields.set("Artist Name:", "The Band");
    writer.addProjectDataAndSave();
    EXPECT_EQ(log.loadFileAsString(), "\r\nArtist Name:   The Band\r\n\r\nStudio Name:   Room 5\r\n\r\nreport");
    EXPECT_EQ(ui.projectWindow.buttonTexts, juce::StringArray { "Add" });

    // Again: the new project data replaces the old, it does not pile up.
    ui.projectWindow.fields.set("Artist Name:", "Another Band");
    writer.addProjectDataAndSave();
    EXPECT_EQ(log.loadFileAsString(), "\r\nArtist Name:   Another Band\r\n\r\nStudio Name:   Room 5\r\n\r\nreport");

    // Cancelled: nothing is written.
    ui.projectWindow.answer = 2;
    ui.projectWindow.fields.set("Artist Name:", "Someone Else");
    writer.addProjectDataAndSave();
    EXPECT_TRUE(log.loadFileAsString().contains("Another Band"));
}

TEST_F(LogWriterTest, ProjectDataLinesInBothFormats)
{
    struct Case
    {
        const char* date;
        const char* name;
        const char* artist;
        int format;
        juce::String expected;
    };
    const Case cases[] = {
        { "", "", "", 0, "" },
        { "", "", "Band", 0, "\r\nArtist Name:   Band\r\n" },
        { "2026-12-12", "Album", "Band", 0,
          "\r\nProject Date:  2026-12-12\r\nProject Name:  Album\r\nArtist Name:   Band\r\n" },
        { "2026-12-12", "", "Band", 1, "\r\nProject Date:\t2026-12-12\r\nArtist Name:\tBand\r\n" },
    };
    for (const auto& c : cases)
    {
        ScriptedProjectDataWindow window;
        window.fields.set("Project Date:", c.date);
        window.fields.set("Project Name:", c.name);
        window.fields.set("Artist Name:", c.artist);
        juce::AttributedString lines;
        EXPECT_TRUE(showProjectDataDialog(window, true, lines, c.format));
        EXPECT_EQ(lines.getText(), c.expected);
        EXPECT_EQ(window.buttonTexts, juce::StringArray { "Next" });
    }
    ScriptedProjectDataWindow cancelled;
    cancelled.answer = 2;
    cancelled.fields.set("Artist Name:", "Band");
    juce::AttributedString lines;
    EXPECT_FALSE(showProjectDataDialog(cancelled, false, lines, 0));
    EXPECT_EQ(lines.getText(), "");
}

TEST_F(LogWriterTest, SaveAsSuggestsANewNameBesideTheLastLogElseInTheAlternateFolder)
{
    const auto alternate = home.get().getChildFile("Logs");
    alternate.createDirectory();
    const LogWriter::Log log { "\r\nreport", 1 };

    ui.pick = juce::File();
    writer.addProjectDataAndSaveAs(log, "Song", alternate);
    EXPECT_EQ(ui.suggestedFile, alternate.getChildFile("Song_log.tsv"));

    ASSERT_TRUE(writer.writeLogFile(album.getChildFile("Song_log.tsv"), log));
    ui.pick = home.get().getChildFile("Elsewhere/Picked_log.tsv");
    ui.pick.getParentDirectory().createDirectory();
    writer.addProjectDataAndSaveAs(log, "Song", alternate);
    EXPECT_EQ(ui.chooserTitle, "Save Log File As");
    EXPECT_EQ(ui.suggestedFile, album.getChildFile("Song(2)_log.tsv"));
    EXPECT_EQ(ui.pick.loadFileAsString(), "\r\nreport");
    EXPECT_EQ(ui.projectWindow.buttonTexts, juce::StringArray({ "Next", "Next" }));
    EXPECT_EQ(writer.getLastLogFile(), ui.pick.getFullPathName());

    // Cancelled chooser: nothing more is written.
    ui.pick = juce::File();
    writer.addProjectDataAndSaveAs(log, "Song", alternate);
    EXPECT_EQ(album.findChildFiles(juce::File::findFiles, false, "*_log*").size(), 1);
}

TEST_F(LogWriterTest, LogsAreRefusedWhereTheyCannotBeWritten)
{
    CapturingLogger logger;
    const auto earlierLog = album.getChildFile("Song_log.txt");
    ASSERT_TRUE(writer.writeLogFile(earlierLog, { "\r\nkept", 0 }));
    const auto earlier = writer.getLastLogFile();

    // A folder where the log should go: nothing is replaced, the earlier log elsewhere stays.
    const auto blocked = album.getChildFile("Blocked_log.txt");
    blocked.getChildFile("inside.txt").create();
    EXPECT_FALSE(writer.writeLogFile(blocked, { "\r\nnew", 0 }));
    EXPECT_TRUE(logger.text().contains("ERROR: failed to overwrite target file: " + blocked.getFullPathName()));
    EXPECT_EQ(ui.messages,
              juce::StringArray("Ampliscan ZuDE: The log file could not be written: " + blocked.getFullPathName()));
    EXPECT_TRUE(blocked.getChildFile("inside.txt").existsAsFile());
    EXPECT_EQ(writer.getLastLogFile(), earlier);
    EXPECT_EQ(juce::File(earlier).loadFileAsString(), "\r\nkept");

    // A vanished folder: nothing is written, and the user and the line say so.
    ui.messages.clear();
    EXPECT_FALSE(writer.writeLogFile(album.getChildFile("Gone/x_log.txt"), { "\r\nnew", 0 }));
    EXPECT_TRUE(logger.text().contains("ERROR: log file folder does not exist: "
                                       + album.getChildFile("Gone").getFullPathName()));
    EXPECT_EQ(ui.messages, juce::StringArray("Ampliscan ZuDE: The log file could not be written because the "
                                             "following folder does not exist: "
                                             + album.getChildFile("Gone").getFullPathName()));
    EXPECT_FALSE(album.getChildFile("Gone").exists());

    // A read-only log and a folder the user may not write to (root may write anywhere).
    if (geteuid() != 0)
    {
        juce::File(earlier).setReadOnly(true);
        EXPECT_FALSE(writer.writeLogFile(juce::File(earlier), { "\r\nnew", 0 }));
        EXPECT_EQ(juce::File(earlier).loadFileAsString(), "\r\nkept");
        juce::File(earlier).setReadOnly(false);

        ui.messages.clear();
        const auto locked = home.get().getChildFile("Locked");
        locked.createDirectory();
        locked.setReadOnly(true);
        EXPECT_FALSE(writer.writeLogFile(locked.getChildFile("x_log.txt"), { "\r\nnew", 0 }));
        EXPECT_TRUE(
            logger.text().contains("ERROR: log file folder does not have write access: " + locked.getFullPathName()));
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0], "Ampliscan ZuDE: The log file could not be written because the following folder "
                                  "does not have write access: "
                                      + locked.getFullPathName());
        locked.setReadOnly(false);
    }
}

TEST(DocumentOpener, PassesThePathAsOneArgumentWithoutAShell)
{
    ScopedTemporaryFolder folder;
    const auto bin = folder.get().getChildFile("bin");
    bin.createDirectory();
    const auto received = folder.get().getChildFile("received.txt");
    const auto fake = bin.getChildFile("xdg-open");
    fake.replaceWithText("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + received.getFullPathName() + "'\n", false,
                         false, "\n");
    fake.setExecutePermission(true);

    const auto previousPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    setenv("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    const auto document = folder.get().getChildFile("a$(touch pwned) `touch pwned2`.txt");
    const bool started = openWithDefaultApplication(document);
    setenv("PATH", previousPath.toRawUTF8(), 1);
    ASSERT_TRUE(started);

    for (int i = 0; i < 500 && received.loadFileAsString().isEmpty(); ++i)
        juce::Thread::sleep(10);
    EXPECT_EQ(received.loadFileAsString(), "1\n" + document.getFullPathName() + "\n");
    EXPECT_FALSE(folder.get().getChildFile("pwned").exists());
    EXPECT_FALSE(folder.get().getChildFile("pwned2").exists());
}

TEST(DocumentOpener, AnErrorOfXdgOpenIsReportedWithWhatItMeans)
{
    ScopedTemporaryFolder folder;
    const auto bin = folder.get().getChildFile("bin");
    bin.createDirectory();
    const auto fake = bin.getChildFile("xdg-open");
    const auto previousPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    setenv("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    const auto document = folder.get().getChildFile("Manual.pdf");

    // 3 is xdg-open's "no application"; 0 is success and says nothing.
    for (const int status : { 3, 0 })
    {
        fake.replaceWithText("#!/bin/sh\nexit " + juce::String(status) + "\n", false, false, "\n");
        fake.setExecutePermission(true);
        int reported = -1;
        ASSERT_TRUE(openWithDefaultApplication(document, [&](int exitStatus) { reported = exitStatus; }));
        runUntil([&] { return reported >= 0; }, status == 0 ? 1000 : 10000);
        EXPECT_EQ(reported, status == 0 ? -1 : status);
    }
    setenv("PATH", previousPath.toRawUTF8(), 1);

    EXPECT_EQ(describeOpenFailure(document, 3),
              document.getFullPathName() + " could not be opened: no application to open it was found.");
    EXPECT_EQ(describeOpenFailure(document, 0),
              document.getFullPathName() + " could not be opened: xdg-open could not be started (install xdg-utils).");
}
