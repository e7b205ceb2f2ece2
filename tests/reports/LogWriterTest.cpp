// Writing log files: replacing one in a single step, the project data put in front of a log and
// kept when the log is replaced, and what happens when one cannot be written.
#include "CapturingLogger.h"
#include "FileSizeLimit.h"
#include "TestFolders.h"

#include "data/AppFolders.h"
#include "reports/LogWriter.h"
#include "reports/ReportBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace
{
// Records every button text and message it is shown, answers each call with the fixed answer, and
// returns whatever field texts the test has set.
class ScriptedProjectDataWindow : public ProjectDataWindow
{
public:
    // Each call adds one button text and one message, so a test can count the dialogs shown and
    // read what each said; in these tests an answer of 1 accepts the dialog and 2 cancels it.
    int run(const juce::String& acceptButtonText, const juce::String& message) override
    {
        buttonTexts.add(acceptButtonText);
        messages.add(message);
        return answer;
    }
    // StringPairArray's operator[] gives an empty string for a key that was never set, so clearing
    // fields reads as every field left empty.
    juce::String getFieldText(const juce::String& fieldName) const override { return fields[fieldName]; }

    // Starts at 1, which the tests use as accepting; a test sets 2 to cancel.
    int answer = 1;
    juce::StringPairArray fields;
    juce::StringArray buttonTexts, messages;
};

// Records each message and each failure offer as one "title: text" string, lets the test decide
// whether a failure offer is taken up, and hands out picked files in the order they were queued.
class FakeUi : public LogWriter::Ui
{
public:
    void showMessage(const juce::String& title, const juce::String& text) override
    {
        messages.add(title + ": " + text);
    }
    // Returns saveAs: false answers a failure message with OK, so no chooser follows; true asks
    // for the chooser.
    bool offerSaveAs(const juce::String& title, const juce::String& text) override
    {
        offers.add(title + ": " + text);
        return saveAs;
    }
    void openDocument(const juce::File& document) override { opened.add(document); }
    // Runs beforeChoosing first, so a test can change the environment between a failed write and
    // the save that follows, then records the title and the suggested file.
    juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) override
    {
        if (beforeChoosing)
            beforeChoosing();
        chooserTitle = title;
        suggestedFiles.add(suggested);
        // Takes the first queued pick, or returns an empty File once none are left; the tests
        // expect that empty File to end the save with nothing written.
        return picks.isEmpty() ? juce::File() : picks.removeAndReturn(0);
    }
    ProjectDataWindow& getProjectDataWindow() override { return projectWindow; }

    juce::StringArray messages, offers;
    juce::Array<juce::File> opened;
    juce::String chooserTitle;
    juce::Array<juce::File> suggestedFiles, picks;
    bool saveAs = false;
    // Empty unless a test sets it, in which case chooseFileToSave skips the call.
    std::function<void()> beforeChoosing;
    ScriptedProjectDataWindow projectWindow;
};

// Gives each test a temporary home folder with an Album folder inside it, and a writer whose
// dialogs all go to the FakeUi.
class LogWriterTest : public ::testing::Test
{
protected:
    // Album must exist before logs can be written into it; the tests that need a missing folder
    // use other paths.
    LogWriterTest() { album.createDirectory(); }

    ScopedTemporaryHome home;
    // Initialised from home, which is declared above it; members are initialised in declaration
    // order.
    juce::File album = home.get().getChildFile("Album");
    FakeUi ui;
    // Declared after ui, which it is constructed from, so ui already exists when the writer is
    // built.
    LogWriter writer { ui };
};

// The head of a log the program wrote with this project data in the format, before the report.
juce::String projectHead(const ProjectData& data, int format)
{
    // Returns only the plain text, which the tests expect to match, character for character, the
    // head of a log written with this data in that format.
    return buildProjectLines(data, format).getText();
}

} // namespace

TEST_F(LogWriterTest, AWrittenLogReplacesTheLastOneInOneStep)
{
    const auto log = album.getChildFile("Song_log.txt");
    // writeLogFile returns the file it wrote, and here that is the target itself.
    EXPECT_EQ(writer.writeLogFile(log, { "\r\nfirst", 0 }), log);
    EXPECT_EQ(writer.writeLogFile(log, { "\r\nsecond", 0 }), log);

    // Only the second content remains, with nothing from the first.
    EXPECT_EQ(log.loadFileAsString(), "\r\nsecond");
    // One file, no temporary file left beside it.
    EXPECT_EQ(album.findChildFiles(juce::File::findFiles, true, "*").size(), 1);
    // A write that succeeds shows no message and no failure offer.
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.offers.isEmpty());

    // Formats 0, 1 and 2 take the suffixes "_log.txt", "_log.tsv" and "_log"; the format number is
    // printed if a case fails.
    for (auto [format, suffix] : { std::pair { 0, "_log.txt" }, std::pair { 1, "_log.tsv" }, std::pair { 2, "_log" } })
        EXPECT_EQ(logFileSuffixFor(format), suffix) << format;
}

TEST_F(LogWriterTest, AddAndSaveWritesTheGivenLogWithProjectDataAndSaysWhere)
{
    const auto log = album.getChildFile("Album_log.txt");
    // The content opens with a line break, like a report; format 0 writes labels padded with
    // spaces.
    const LogWriter::Log content { "\r\nStudio Name:   Room 5\r\n\r\nreport", 0 };

    // No log there yet: the dialog says it will be written, and it is.
    ui.projectWindow.fields.set("Artist Name:", "The Band");
    // The dialog answers 1, which accepts, so the log is written and returned.
    EXPECT_EQ(writer.addProjectDataAndSave(log, content), log);
    // The head "\r\nArtist Name:   The Band\r\n" is followed by the content's own leading "\r\n",
    // and together they make the empty line that closes the project block.
    EXPECT_EQ(log.loadFileAsString(), "\r\nArtist Name:   The Band\r\n\r\nStudio Name:   Room 5\r\n\r\nreport");
    // One dialog was shown, and its button reads "Add".
    EXPECT_EQ(ui.projectWindow.buttonTexts, juce::StringArray { "Add" });
    // The message says "new log file" because no log existed at that path yet.
    EXPECT_EQ(ui.projectWindow.messages[0], "The project data will head this new log file:\n" + log.getFullPathName());
    EXPECT_EQ(ui.messages, juce::StringArray("Ampliscan ZuDE: The log file was written with the project data:\n"
                                             + log.getFullPathName()));

    // Again: the dialog names the log it changes, and the new project data replaces the old.
    ui.messages.clear();
    ui.projectWindow.fields.set("Artist Name:", "Another Band");
    ui.projectWindow.fields.set("Project Date:", "2026-12-12");
    EXPECT_EQ(writer.addProjectDataAndSave(log, content), log);
    EXPECT_EQ(ui.projectWindow.messages[1], "The project data will head this log file:\n" + log.getFullPathName());
    EXPECT_EQ(log.loadFileAsString(), "\r\nProject Date:  2026-12-12\r\nArtist Name:   Another Band\r\n\r\nStudio "
                                      "Name:   Room 5\r\n\r\nreport");
    // This save shows one message of its own.
    EXPECT_EQ(ui.messages.size(), 1);

    // Every field emptied: the user asked for no project data, and the log has none.
    ui.messages.clear();
    // With no fields set, every getFieldText call returns an empty string, so no project lines are
    // written.
    ui.projectWindow.fields.clear();
    EXPECT_EQ(writer.addProjectDataAndSave(log, content), log);
    // The log is exactly the given content, with no head added.
    EXPECT_EQ(log.loadFileAsString(), content.content);
    EXPECT_EQ(ui.messages, juce::StringArray("Ampliscan ZuDE: The log file was written without project data:\n"
                                             + log.getFullPathName()));

    // Cancelled: nothing is written or told.
    ui.messages.clear();
    // Answer 2 cancels the dialog, so the field set on the next line is never used.
    ui.projectWindow.answer = 2;
    ui.projectWindow.fields.set("Artist Name:", "Someone Else");
    // A cancelled save returns an empty File and leaves the log from the previous step unchanged.
    EXPECT_EQ(writer.addProjectDataAndSave(log, content), juce::File());
    EXPECT_EQ(log.loadFileAsString(), content.content);
    EXPECT_TRUE(ui.messages.isEmpty());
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
    // Every value set makes one line; format 0 pads each label with spaces so the values start 15
    // characters in ("Artist Name:" plus three spaces), and format 1 puts one tab after the label.
    // The block opens with "\r\n", each line ends with "\r\n", and with no values the result is
    // empty.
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
        // An accepted dialog returns true and fills lines with the block for the values read from
        // the window.
        EXPECT_TRUE(showProjectDataDialog(window, true, lines, c.format));
        EXPECT_EQ(lines.getText(), c.expected);
        // With true as the second argument, the dialog's button reads "Next".
        EXPECT_EQ(window.buttonTexts, juce::StringArray { "Next" });
        // buildProjectLines given the same values yields the same text, so the dialog and the
        // builder agree.
        EXPECT_EQ(buildProjectLines({ c.date, c.name, c.artist }, c.format).getText(), c.expected);
    }
    ScriptedProjectDataWindow cancelled;
    cancelled.answer = 2;
    cancelled.fields.set("Artist Name:", "Band");
    juce::AttributedString lines;
    // When cancelled the function returns false and leaves lines empty, although a field was set.
    EXPECT_FALSE(showProjectDataDialog(cancelled, false, lines, 0));
    EXPECT_EQ(lines.getText(), "");
}

// Only the lines the program writes, at the very head, closed by the empty line, are project data.
TEST_F(LogWriterTest, ProjectDataIsReadOnlyFromTheExactLinesAtTheHead)
{
    const ProjectData full { "2026-12-12", "Northern Lights EP", "The Band" };
    // The text that follows the project block in a log.
    const juce::String report = "\r\nStudio Name:   Room 5\r\n\r\nFile Name:     Song";
    struct Case
    {
        const char* what;
        juce::String text;
        std::optional<ProjectData> expected;
    };
    // Data is read only when the text starts with exactly the lines buildProjectLines writes: a
    // leading "\r\n", the date, name and artist labels in that order with each at most once, one
    // delimiter style, no empty value, and an empty line after them. Anything else gives no data
    // at all, not part of it. Padding goes only up to the value column, so in "Project Name:
    // spaced  " the two extra spaces belong to the value.
    const Case cases[] = {
        { "all three, plain", projectHead(full, 0) + report, full },
        { "all three, tab-delimited", projectHead(full, 1) + report, full },
        { "the artist alone", projectHead({ "", "", "The Band" }, 0) + report, ProjectData { "", "", "The Band" } },
        { "blanks kept in a value", "\r\nProject Name:    spaced  \r\n" + report,
          ProjectData { "", "  spaced  ", "" } },
        { "nothing after the block", projectHead(full, 0), full },
        { "no project data", report, std::nullopt },
        { "an empty file", "", std::nullopt },
        { "not at the head", report + projectHead(full, 0), std::nullopt },
        { "no leading line break", projectHead(full, 0).substring(2) + report, std::nullopt },
        { "no empty line after them", "\r\nArtist Name:   The Band" + report, std::nullopt },
        { "cut short in a line", "\r\nArtist Name:   The Band", std::nullopt },
        { "another line among them", "\r\nProject Date:  2026\r\nMastered By:   Ann\r\nArtist Name:   B\r\n" + report,
          std::nullopt },
        { "out of order", "\r\nArtist Name:   B\r\nProject Date:  2026\r\n" + report, std::nullopt },
        { "twice", "\r\nArtist Name:   B\r\nArtist Name:   C\r\n" + report, std::nullopt },
        { "formats mixed", "\r\nProject Date:  2026\r\nArtist Name:\tB\r\n" + report, std::nullopt },
        { "an empty value", "\r\nProject Date:  \r\n" + report, std::nullopt },
        { "a label not padded", "\r\nProject Date: 2026\r\n" + report, std::nullopt },
        { "line feeds alone", "\nArtist Name:   B\n\nStudio Name:   Room 5", std::nullopt },
        { "a stray line feed", "\r\nArtist Name:   B\nC\r\n" + report, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto read = readProjectData(c.text);
        // ASSERT stops this case when the two disagree, so the expected-> reads below run only
        // when both hold a value.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read.has_value())
        {
            EXPECT_EQ(read->date, c.expected->date);
            EXPECT_EQ(read->name, c.expected->name);
            EXPECT_EQ(read->artist, c.expected->artist);
        }
    }
}

TEST_F(LogWriterTest, AReplacedLogKeepsItsProjectLinesUnlessNewOnesAreGiven)
{
    const ProjectData project { "2026-12-12", "", "The Band" };
    // The same report in both formats, differing only in the delimiter after "Studio Name:".
    const LogWriter::Log plain { "\r\nStudio Name:   Room 5\r\n\r\nnew report", 0 };
    const LogWriter::Log tabbed { "\r\nStudio Name:\tRoom 5\r\n\r\nnew report", 1 };
    struct Case
    {
        const char* what;
        juce::String before;
        LogWriter::Log log;
        juce::String expected;
    };
    // Lines already at the head of the earlier log are kept and written again in the new log's
    // format, so a tab-delimited head becomes padded in a plain log. When there are none, or they
    // are not exactly the program's lines, or there was no earlier log, only the new content is
    // written.
    const Case cases[] = {
        { "plain text", projectHead(project, 0) + "\r\nold report", plain, projectHead(project, 0) + plain.content },
        { "tab-delimited", projectHead(project, 1) + "\r\nold report", tabbed,
          projectHead(project, 1) + tabbed.content },
        // A log saved under the other format's name takes the lines in its own format.
        { "into the log's format", projectHead(project, 1) + "\r\nold report", plain,
          projectHead(project, 0) + plain.content },
        { "none there", "\r\nStudio Name:   Room 5\r\n\r\nold report", plain, plain.content },
        { "not the program's lines", "\r\nProject Date:  2026\r\nNotes:         loud\r\n\r\nold", plain,
          plain.content },
        { "no log before", {}, plain, plain.content },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto log = album.getChildFile("Album_log.txt");
        // Each case starts with no file, which the "no log before" case relies on.
        log.deleteFile();
        if (c.before.isNotEmpty())
        {
            // A nullptr for the line endings writes the text as given, with its "\r\n" pairs left
            // as they are.
            ASSERT_TRUE(log.replaceWithText(c.before, false, false, nullptr));
        }
        EXPECT_EQ(writer.writeLogFile(log, c.log), log);
        EXPECT_EQ(log.loadFileAsString(), c.expected);
    }

    // New project data replaces the old lines, as written: no old line is left.
    const auto log = album.getChildFile("Album_log.txt");
    // The earlier log holds all three fields.
    ASSERT_TRUE(
        log.replaceWithText(projectHead({ "2025", "Old Name", "Old Band" }, 0) + "\r\nold", false, false, nullptr));
    ui.projectWindow.fields.set("Artist Name:", "New Band");
    EXPECT_EQ(writer.addProjectDataAndSave(log, plain), log);
    // Only the new artist line heads the log, and the old date and name are gone.
    EXPECT_EQ(log.loadFileAsString(), projectHead({ "", "", "New Band" }, 0) + plain.content);
    // And a later automatic log keeps them.
    EXPECT_EQ(writer.writeLogFile(log, { "\r\nagain", 0 }), log);
    EXPECT_EQ(log.loadFileAsString(), projectHead({ "", "", "New Band" }, 0) + "\r\nagain");
}

TEST_F(LogWriterTest, SaveAsSuggestsANewNameBesideTheShownLogElseInTheAlternateFolderElseInAFolderThatExists)
{
    const auto alternate = home.get().getChildFile("Logs");
    alternate.createDirectory();
    const auto missing = home.get().getChildFile("Missing");
    // Format 1, so suggested names end in "_log.tsv".
    const LogWriter::Log log { "\r\nreport", 1 };
    // This file takes the plain name beside the log, so the first suggestion has to be
    // "Song(2)_log.tsv".
    ASSERT_TRUE(album.getChildFile("Song_log.tsv").replaceWithText("\r\nearlier"));

    // Without a desktop or documents folder the last resort is home; either of them comes first.
    struct Case
    {
        const char* what;
        juce::File logFolder, alternateFolder;
        juce::String createFirst;
        juce::File expected;
    };
    // Folders created by createFirst stay for the cases after it, so the last case has both
    // Documents and Desktop and expects Desktop. The "documents before home" case passes an empty
    // File as the alternate folder.
    const Case cases[] = {
        { "beside the shown log, a free name", album, alternate, {}, album.getChildFile("Song(2)_log.tsv") },
        { "the log's folder is gone", missing, alternate, {}, alternate.getChildFile("Song_log.tsv") },
        { "neither exists", missing, missing, {}, home.get().getChildFile("Song_log.tsv") },
        { "documents before home", missing, juce::File(), "Documents",
          home.get().getChildFile("Documents/Song_log.tsv") },
        { "the desktop first", missing, missing, "Desktop", home.get().getChildFile("Desktop/Song_log.tsv") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.createFirst.isNotEmpty())
            home.get().getChildFile(c.createFirst).createDirectory();
        // Cleared so each case checks the single suggestion of its own call.
        ui.suggestedFiles.clear();
        // No pick is queued, so the chooser returns an empty File, save-as returns one too, and
        // nothing is written.
        EXPECT_EQ(writer.addProjectDataAndSaveAs(log, "Song", c.logFolder, c.alternateFolder), juce::File());
        ASSERT_EQ(ui.suggestedFiles.size(), 1);
        EXPECT_EQ(ui.suggestedFiles[0], c.expected);
    }
    // The title from the last chooser call.
    EXPECT_EQ(ui.chooserTitle, "Save Log File As");
    // Cancelled choosers wrote nothing.
    EXPECT_EQ(album.getChildFile("Song_log.tsv").loadFileAsString(), "\r\nearlier");
    EXPECT_TRUE(ui.messages.isEmpty());

    // A file picked: written there with the project data, and the message names it.
    const auto picked = home.get().getChildFile("Elsewhere/Picked_log.tsv");
    picked.getParentDirectory().createDirectory();
    ui.picks.add(picked);
    ui.projectWindow.fields.set("Project Name:", "EP");
    // The queued pick is used, and the written file is returned.
    EXPECT_EQ(writer.addProjectDataAndSaveAs(log, "Song", album, alternate), picked);
    // The project line is tab-delimited, matching the log's format 1.
    EXPECT_EQ(picked.loadFileAsString(), "\r\nProject Name:\tEP\r\n\r\nreport");
    EXPECT_EQ(ui.messages, juce::StringArray("Ampliscan ZuDE: The log file was written with the project data:\n"
                                             + picked.getFullPathName()));
    // Six calls, five cancelled and this one, each showed the dialog once with "Next", so the
    // dialog comes up even when the chooser then returns nothing.
    EXPECT_EQ(ui.projectWindow.buttonTexts.joinIntoString(","), "Next,Next,Next,Next,Next,Next");
}

// Each failure is told with the reason the system gave for the call that failed, and an earlier
// log stays as it was.
TEST_F(LogWriterTest, ALogThatCannotBeWrittenIsToldWithTheSystemsReason)
{
    // Captures the program's log output, which is checked after the cases.
    CapturingLogger logger;
    // A plain file, used below as if it were a folder.
    const auto notAFolder = home.get().getChildFile("Plain File");
    ASSERT_TRUE(notAFolder.replaceWithText("not a folder"));
    const auto blocked = album.getChildFile("Blocked_log.txt");
    // Creating a file inside blocked makes blocked a folder at the log's path.
    ASSERT_TRUE(blocked.getChildFile("inside.txt").create());
    const auto gone = album.getChildFile("Gone");

    struct Case
    {
        const char* what;
        juce::File target;
        juce::String message;
    };
    // When the folder fails, the message names the file by its name and then the folder; when the
    // file itself fails, it gives the full path. The text after the colon is the system's error
    // text.
    const Case cases[] = {
        { "a missing folder", gone.getChildFile("x_log.txt"),
          "The log file x_log.txt could not be written into the folder " + gone.getFullPathName()
              + ": No such file or directory" },
        { "a file as the folder", notAFolder.getChildFile("x_log.txt"),
          "The log file x_log.txt could not be written into the folder " + notAFolder.getFullPathName()
              + ": Not a directory" },
        { "a folder in the log's place", blocked,
          "The log file " + blocked.getFullPathName() + " could not be written: Is a directory" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ui.offers.clear();
        // saveAs is false, so each failure shows one offer, no chooser follows, and an empty File
        // is returned.
        EXPECT_EQ(writer.writeLogFile(c.target, { "\r\nnew", 0 }), juce::File());
        EXPECT_EQ(ui.offers, juce::StringArray("Ampliscan ZuDE: " + c.message));
        EXPECT_FALSE(c.target.existsAsFile());
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    // The folder that blocked the log still holds its file.
    EXPECT_TRUE(blocked.getChildFile("inside.txt").existsAsFile());
    // A failed write does not create the missing folder.
    EXPECT_FALSE(gone.exists());
    EXPECT_TRUE(
        logger.text().contains("ERROR: log file folder " + gone.getFullPathName() + ": No such file or directory"));
    EXPECT_TRUE(logger.text().contains("ERROR: failed to overwrite target file: " + blocked.getFullPathName()
                                       + ": Is a directory"));

    // A write cut short (here by a file size limit, as a full disk would) is a failure with its
    // reason, not a shorter log in place of the earlier one.
    const auto earlier = album.getChildFile("Song_log.txt");
    // An earlier log that the failed write below must leave intact.
    ASSERT_EQ(writer.writeLogFile(earlier, { "\r\nkept", 0 }), earlier);
    {
        // A 1000-byte limit against about 5000 bytes of content, so the write is cut short.
        ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isActive());
        ui.offers.clear();
        const auto written = writer.writeLogFile(earlier, { "\r\n" + juce::String::repeatedString("x", 5000), 0 });
        // Lifted as soon as the write returns, before any check.
        limit.lift();
        EXPECT_EQ(written, juce::File());
        EXPECT_EQ(ui.offers, juce::StringArray("Ampliscan ZuDE: The log file " + earlier.getFullPathName()
                                               + " could not be written: File too large"));
    }
    // The earlier content is still there, not a truncated new one.
    EXPECT_EQ(earlier.loadFileAsString(), "\r\nkept");
    // One visible file in the folder after the failed write.
    EXPECT_EQ(album.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*").size(), 1);
    EXPECT_TRUE(album.findChildFiles(juce::File::findFiles, false, ".*").isEmpty()); // no temporary file left

    // A read-only log and a folder the user may not write to (root may write anywhere).
    if (geteuid() != 0)
    {
        // A read-only log: the write fails with Permission denied and the content stays as it was.
        earlier.setReadOnly(true);
        ui.offers.clear();
        EXPECT_EQ(writer.writeLogFile(earlier, { "\r\nnew", 0 }), juce::File());
        EXPECT_EQ(earlier.loadFileAsString(), "\r\nkept");
        EXPECT_EQ(ui.offers, juce::StringArray("Ampliscan ZuDE: The log file " + earlier.getFullPathName()
                                               + " could not be written: Permission denied"));
        // Writable again before the folder case.
        earlier.setReadOnly(false);

        ui.offers.clear();
        const auto locked = home.get().getChildFile("Locked");
        locked.createDirectory();
        // A folder the user may not write to, so the message names the folder instead of the full
        // file path.
        locked.setReadOnly(true);
        EXPECT_EQ(writer.writeLogFile(locked.getChildFile("x_log.txt"), { "\r\nnew", 0 }), juce::File());
        EXPECT_EQ(ui.offers, juce::StringArray("Ampliscan ZuDE: The log file x_log.txt could not be written into the "
                                               "folder "
                                               + locked.getFullPathName() + ": Permission denied"));
        locked.setReadOnly(false);
    }
}

TEST_F(LogWriterTest, ALogThatCannotBeWrittenCanBeSavedElsewhereFromTheMessage)
{
    // Left missing, so writing into it fails.
    const auto desktop = home.get().getChildFile("Desktop"); // missing, as on many systems
    const auto target = desktop.getChildFile("Album_log.txt");
    const auto documents = home.get().getChildFile("Documents");
    documents.createDirectory();
    const LogWriter::Log log { "\r\nreport", 0 };

    // "OK": nothing is written and nothing more is asked.
    EXPECT_EQ(writer.writeLogFile(target, log), juce::File());
    // One failure offer, answered with OK because saveAs is false.
    EXPECT_EQ(ui.offers.size(), 1);
    // With OK, no chooser was opened.
    EXPECT_TRUE(ui.suggestedFiles.isEmpty());

    // "Save As...": the chooser suggests the same name in a folder that exists; a second failure
    // is told and offered again; cancelling the chooser then leaves it.
    ui.saveAs = true;
    // Two picks are needed for two chooser calls: the first gets this missing path, the second
    // gets nothing and so cancels.
    ui.offers.clear();
    const auto stillMissing = home.get().getChildFile("Nowhere/Album_log.txt");
    ui.picks.add(stillMissing);
    EXPECT_EQ(writer.writeLogFile(target, log), juce::File());
    // The original failure and the failure at the picked path, each offered once.
    EXPECT_EQ(ui.offers.size(), 2);
    EXPECT_TRUE(ui.offers[1].contains("could not be written into the folder "
                                      + stillMissing.getParentDirectory().getFullPathName()
                                      + ": No such file or directory"))
        << ui.offers[1];
    // Desktop is missing and Documents exists, so both suggestions keep the name "Album_log.txt"
    // and put it in Documents.
    EXPECT_EQ(ui.suggestedFiles, juce::Array<juce::File>({ documents.getChildFile("Album_log.txt"),
                                                           documents.getChildFile("Album_log.txt") }));
    EXPECT_EQ(ui.chooserTitle, "Save Log File As");

    // A place that takes it: written there, and that file is what the writer hands back.
    const auto chosen = documents.getChildFile("Album_log.txt");
    ui.picks.add(chosen);
    // The writer returns the file it actually wrote, not the target it was given.
    EXPECT_EQ(writer.writeLogFile(target, log), chosen);
    EXPECT_EQ(chosen.loadFileAsString(), "\r\nreport");
    // Neither the failed writes nor the save elsewhere created Desktop.
    EXPECT_FALSE(desktop.exists());

    // Saved elsewhere, the log keeps the project data of the log it was meant to replace.
    const auto meant = album.getChildFile("Album_log.txt");
    // The earlier log at the meant path carries a project name.
    const auto before = projectHead({ "", "EP", "" }, 0) + "\r\nold";
    ASSERT_TRUE(meant.replaceWithText(before));
    const auto elsewhere = documents.getChildFile("Kept_log.txt");
    // Too large for the limit set below, so the write to meant fails.
    const LogWriter::Log large { "\r\n" + juce::String::repeatedString("x", 5000), 0 };
    ScopedFileSizeLimit limit(1000);
    ASSERT_TRUE(limit.isActive());
    // Lifting the limit when the chooser opens lets the save elsewhere go through.
    ui.beforeChoosing = [&limit] { limit.lift(); };
    ui.picks.add(elsewhere);
    EXPECT_EQ(writer.writeLogFile(meant, large), elsewhere);
    // The saved file is headed by the meant log's project lines.
    EXPECT_EQ(elsewhere.loadFileAsString(), projectHead({ "", "EP", "" }, 0) + large.content);
    // The log it was meant to replace is untouched.
    EXPECT_EQ(meant.loadFileAsString(), before);
}
