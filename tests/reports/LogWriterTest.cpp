// Log files as a user finds them: where they land, what they hold, what happens when they cannot
// be written, and the project data in front of them.
#include "CapturingLogger.h"
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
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

AnalysisResult resultFor(const juce::File& file)
{
    AnalysisResult r;
    r.file = file;
    r.sampleRate = 44100.0;
    r.bitsPerSample = 16;
    r.bitsUsed = 16;
    r.numChannels = 2;
    return r;
}

class LogWriterTest : public ::testing::Test
{
protected:
    LogWriterTest()
    {
        settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
        album.createDirectory();
    }
    ~LogWriterTest() override { delete AMX2Data::getInstance(); }

    juce::ValueTree& settings() { return AMX2Data::getInstance()->getGlobalTree(); }

    // One analysed file, its report shown.
    void showFile(const juce::File& audio, const juce::String& reportText = "\r\nreport")
    {
        writer.setResults({ resultFor(audio) }, 0, reportText);
    }

    ScopedTemporaryHome home;
    juce::File album = home.get().getChildFile("Album");
    FakeUi ui;
    LogWriter writer { ui };
};
} // namespace

TEST_F(LogWriterTest, AutomaticLogLandsBesideTheAudioAndReplacesTheLastOne)
{
    const auto audio = album.getChildFile("Song.wav");
    showFile(audio, "\r\nfirst");
    writer.saveCurrentFileValueSelection();
    showFile(audio, "\r\nsecond");
    writer.saveCurrentFileValueSelection();

    const auto log = album.getChildFile("Song_log.txt");
    EXPECT_EQ(log.loadFileAsString(), "\r\nsecond");
    EXPECT_EQ(writer.getLastLogFile(), log.getFullPathName());
    // One file, no temporary file left beside it.
    EXPECT_EQ(album.findChildFiles(juce::File::findFiles, false, "*").size(), 1);
    EXPECT_TRUE(ui.opened.isEmpty());

    settings().setProperty(IDs::exportFormat, 1, nullptr);
    settings().setProperty(IDs::openLogFileAfterAnalysis, true, nullptr);
    writer.saveCurrentFileValueSelection();
    EXPECT_TRUE(album.getChildFile("Song_log.tsv").existsAsFile());
    ASSERT_EQ(ui.opened.size(), 1);
    EXPECT_EQ(ui.opened[0], album.getChildFile("Song_log.tsv"));
}

TEST_F(LogWriterTest, StudioAndProjectDataHeadTheLog)
{
    settings().setProperty(IDs::studioName, "Room 5", nullptr);
    const auto audio = album.getChildFile("Song.wav");
    showFile(audio);
    writer.saveCurrentFileValueSelection();
    EXPECT_EQ(album.getChildFile("Song_log.txt").loadFileAsString(), "\r\nStudio Name:   Room 5\r\n\r\nreport");

    // Add & Save: only the artist given; one project line and one empty line in front.
    ui.projectWindow.fields.set("Artist Name:", "The Band");
    writer.addProjectDataAndSave();
    EXPECT_EQ(album.getChildFile("Song_log.txt").loadFileAsString(),
              "\r\nArtist Name:   The Band\r\n\r\nStudio Name:   Room 5\r\n\r\nreport");
    EXPECT_EQ(ui.projectWindow.buttonTexts, juce::StringArray { "Add" });

    // Cancelled: nothing is written.
    ui.projectWindow.answer = 2;
    ui.projectWindow.fields.set("Artist Name:", "Someone Else");
    writer.addProjectDataAndSave();
    EXPECT_TRUE(album.getChildFile("Song_log.txt").loadFileAsString().contains("The Band"));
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

TEST_F(LogWriterTest, SaveAsSuggestsANewNameBesideTheLastLog)
{
    const auto audio = album.getChildFile("Song.wav");
    showFile(audio);
    writer.saveCurrentFileValueSelection();

    ui.pick = home.get().getChildFile("Elsewhere/Picked_log.txt");
    ui.pick.getParentDirectory().createDirectory();
    writer.addProjectDataAndSaveAs();
    EXPECT_EQ(ui.chooserTitle, "Save Log File As");
    EXPECT_EQ(ui.suggestedFile, album.getChildFile("Song(2)_log.txt"));
    EXPECT_EQ(ui.pick.loadFileAsString(), "\r\nreport");
    EXPECT_EQ(ui.projectWindow.buttonTexts, juce::StringArray { "Next" });
    EXPECT_EQ(writer.getLastLogFile(), ui.pick.getFullPathName());

    // Cancelled chooser: nothing more is written.
    ui.pick = juce::File();
    writer.addProjectDataAndSaveAs();
    EXPECT_EQ(album.findChildFiles(juce::File::findFiles, false, "*_log*").size(), 1);
}

TEST_F(LogWriterTest, FolderLogOfARecursiveAnalysisGoesBesideTheFirstFileNamedAfterTheFolder)
{
    settings().setProperty(IDs::analyzeFile, false, nullptr);
    settings().setProperty(IDs::loadedAudioFolder, album.getFullPathName(), nullptr);
    const auto disc = album.getChildFile("Disc 2");
    disc.createDirectory();
    showFile(disc.getChildFile("01 Encore.wav"));
    writer.saveCurrentFileValueSelection();
    EXPECT_TRUE(disc.getChildFile("Album_log.txt").existsAsFile());

    // An alternate folder takes the log instead.
    const auto alternate = home.get().getChildFile("Logs");
    alternate.createDirectory();
    settings().setProperty(IDs::writeLogFileToExternalFolder, true, nullptr);
    settings().setProperty(IDs::loadedAlternateLogFolder, alternate.getFullPathName(), nullptr);
    writer.saveCurrentFileValueSelection();
    EXPECT_TRUE(alternate.getChildFile("Album_log.txt").existsAsFile());
}

TEST_F(LogWriterTest, LogsAreRefusedInTheRootAndWhereTheyCannotBeWritten)
{
    CapturingLogger logger;
    showFile(juce::File("/Song.wav"));
    writer.saveCurrentFileValueSelection();
    EXPECT_TRUE(logger.text().contains("ERROR: saveCurrentFileValueSelection: /Song_log.txt"));
    EXPECT_FALSE(juce::File("/Song_log.txt").exists());

    // A folder where the log should go: nothing is replaced, the earlier log elsewhere stays.
    showFile(album.getChildFile("Song.wav"), "\r\nkept");
    writer.saveCurrentFileValueSelection();
    const auto earlier = writer.getLastLogFile();
    const auto blocked = album.getChildFile("Blocked_log.txt");
    blocked.getChildFile("inside.txt").create();
    EXPECT_FALSE(writer.writeLogFile(blocked, true, {}));
    EXPECT_TRUE(logger.text().contains("ERROR: failed to overwrite target file: " + blocked.getFullPathName()));
    EXPECT_TRUE(blocked.getChildFile("inside.txt").existsAsFile());
    EXPECT_EQ(writer.getLastLogFile(), earlier);
    EXPECT_EQ(juce::File(earlier).loadFileAsString(), "\r\nkept");

    // A vanished folder: nothing is written, and the user and the line say so.
    ui.messages.clear();
    EXPECT_FALSE(writer.writeLogFile(album.getChildFile("Gone/x_log.txt"), false, {}));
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
        EXPECT_FALSE(writer.writeLogFile(juce::File(earlier), true, {}));
        EXPECT_EQ(juce::File(earlier).loadFileAsString(), "\r\nkept");
        juce::File(earlier).setReadOnly(false);

        const auto locked = home.get().getChildFile("Locked");
        locked.createDirectory();
        locked.setReadOnly(true);
        EXPECT_FALSE(writer.writeLogFile(locked.getChildFile("x_log.txt"), false, {}));
        EXPECT_TRUE(
            logger.text().contains("ERROR: log file folder does not have write access: " + locked.getFullPathName()));
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_EQ(ui.messages[0], "Ampliscan ZuDE: The log file could not be written because the following folder "
                                  "does not have write access: "
                                      + locked.getFullPathName());
        locked.setReadOnly(false);
    }
}

TEST_F(LogWriterTest, NamesWithSpacesQuotesAndNonAsciiLandBesideTheAudio)
{
    const juce::StringArray names { "My Song \"Live\"",
                                    juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9 \xe2\x80\x93 D\xc3\xbc")),
                                    "a$(touch pwned)" };
    for (const auto& name : names)
    {
        showFile(album.getChildFile(name + ".wav"));
        writer.saveCurrentFileValueSelection();
        EXPECT_TRUE(album.getChildFile(name + "_log.txt").existsAsFile()) << name;
    }
    EXPECT_FALSE(album.getChildFile("pwned").exists());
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
