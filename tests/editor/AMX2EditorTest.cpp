// The main editor driven as a user would: buttons, typed paths, drops and the pipe's command,
// with the real batch and the real measurement library, and dialogs that the test answers.
#include "AudioFixtures.h"
#include "MessageLoop.h"
#include "RecordingDialogs.h"
#include "TestFolders.h"
#include "WindowTest.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "editor/AMX2Editor.h"
#include "reports/FolderTable.h"
#include "reports/LoudnessGraph.h"
#include "reports/ReportBuilder.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/Overlay.h"
#include "ui/PreferencesWindow.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace AudioFixtures;

// Renders the component and its children over its whole local area at scale 1, so the image has
// the component's own size in pixels. sameImage can then compare it with a reference component
// built at the same size.
juce::Image snapshotOf(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

// Two images are equal only if they have the same bounds and every pixel matches. The first
// differing pixel ends the scan, so a 50 by 50 match costs 2500 comparisons and a mismatch costs
// fewer.
bool sameImage(const juce::Image& a, const juce::Image& b)
{
    // The bounds are checked before the loops, so the loops never read b outside its area when the
    // sizes differ.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Each test builds one editor with makeEditor. It steers the editor through the global settings
// tree and clicks, and reads what the editor said through the RecordingDialogs it was given. The
// audio folder holds the generated files and the logs the editor writes beside them.
class AMX2EditorTest : public WindowTest
{
protected:
    // The editor owns the hidden preferences window, a real window.
    void TearDown() override
    {
        // The editor is destroyed before the base class tears down, so its preferences window goes
        // while the windowing state it was created in still exists.
        editor.reset();
        WindowTest::TearDown();
    }

    // Replaces any earlier editor with a fresh one that shares the same global settings. The
    // default library file gives a working editor. A path with no library behind it gives the
    // not-ready editor that the library test checks.
    AMX2Editor& makeEditor(juce::File libraryFile = LibraryLoader::getDefaultLibraryFile())
    {
        // The old editor goes first, and with it the RecordingDialogs it owned, before dialogs is
        // pointed at the new recorder.
        editor.reset();
        auto recording = std::make_unique<RecordingDialogs>();
        // The raw pointer is taken before the move, because after std::move the unique_ptr is
        // empty. The editor owns the recorder from here on, so dialogs is valid only while editor
        // lives.
        dialogs = recording.get();
        AMX2Editor::Setup setup;
        setup.libraryFile = libraryFile;
        setup.dialogs = std::move(recording);
        editor = std::make_unique<AMX2Editor>(std::move(setup));
        return *editor;
    }

    // The editor reads its start state from this tree and the controls follow later changes to it.
    // Properties set before makeEditor are therefore the editor's initial settings.
    juce::ValueTree& settings() { return AMX2Data::getInstance()->getGlobalTree(); }

    // Looks up a direct child of the editor by component ID and casts it to T. A missing ID or a
    // child of the wrong type throws with the ID, so a renamed control fails the test by name
    // instead of dereferencing null.
    template <typename T = juce::Component>
    T& control(const juce::String& id)
    {
        auto* c = dynamic_cast<T*>(editor->findChildWithID(id));
        if (c == nullptr)
            throw std::runtime_error(("no control " + id).toStdString());
        return *c;
    }

    // triggerClick delivers the click through the message queue. The 20 ms loop lets it arrive and
    // lets the handlers run before the caller looks at the result.
    void click(const juce::String& id)
    {
        control<juce::Button>(id).triggerClick();
        runMessageLoop(20);
    }

    // Reads the page counter, "current/total" such as "2/3", or "0/0" when there are no results.
    juce::String counterText() { return control<juce::Label>("counterLabel").getText(); }

    // A music-like stereo file of the given length; each seed gives another level course.
    juce::File audioFile(const juce::String& name, double seconds = 11.0, juce::int64 seed = 1)
    {
        const PcmLayout layout;
        auto file = audio.get().getChildFile(name);
        file.getParentDirectory().createDirectory();
        const auto samples = music(layout, seconds, seed);
        if (file.hasFileExtension("aif;aiff"))
            return writeAiff(file, samples, layout);
        if (file.hasFileExtension("flac"))
            return writeFlac(file, samples, layout);
        return writeWav(file, samples, layout);
    }

    // Both conditions must hold: the editor has stopped analysing and the batch has ended, so
    // results and logs are in place. It returns false after 120 s, and the tests assert on that.
    bool waitForCollection()
    {
        return runUntil([this] { return !editor->isAnalysing() && !editor->getBatch().isBatchStarted(); }, 120000);
    }

    // Runs the command-line program with the given arguments and returns its stdout and stderr
    // together, or "(did not start)". The tests use the text only as a failure message.
    static juce::String runCli(const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        auto all = arguments;
        all.insert(0, AMPLISCAN_TEST_CLI);
        if (!process.start(all, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return "(did not start)";
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(120000);
        return output;
    }

    // Generated audio lives here, and every log written beside an audio file lands here too. All
    // of it goes with the fixture.
    ScopedTemporaryFolder audio;
    std::unique_ptr<AMX2Editor> editor;
    // The editor owns the recorder; this pointer is valid only between makeEditor and the editor's
    // reset.
    RecordingDialogs* dialogs = nullptr;
};
// The names of the files whose results the editor shows, in their order.
juce::StringArray shownFileNames(const AMX2Editor& editor)
{
    // Collects one name per displayed result, in the editor's order, so tests can compare the
    // whole shown sequence with a single StringArray.
    juce::StringArray names;
    for (const auto& result : editor.getDisplayedResults())
        names.add(result.file.getFileName());
    return names;
}
} // namespace

// Pins the geometry at the default size of 816 by 588. The header is 58 pixels high and each row
// below it is a one-pixel line plus 40 pixels. The side margins are 14 on the left and 13 on the
// right, so right edges sit at 816 - 13 = 803.
TEST_F(AMX2EditorTest, LaysOutTheDefaultSize)
{
    auto& e = makeEditor();
    ASSERT_TRUE(e.isReady());
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 816, 588));

    // The header ends where the first separator starts, at 58.
    EXPECT_EQ(e.getHeaderArea(), juce::Rectangle<int>(0, 0, 816, 58));
    EXPECT_FLOAT_EQ(e.getTitleLabel().getFont().getHeight(), 48.0f);
    EXPECT_EQ(e.getTitleLabel().getBounds().getCentre(), e.getHeaderArea().getCentre());
    // The 50-pixel badge sits 4 pixels from the top of the 58-pixel header, which leaves 4 pixels
    // below it.
    EXPECT_EQ(control("drNumber").getBounds(), juce::Rectangle<int>(14, 4, 50, 50));
    // The logo's right edge is 631 + 172 = 803, the same 13-pixel right margin as the buttons.
    EXPECT_EQ(e.getLogoArea(), juce::Rectangle<int>(631, 14, 172, 30));

    // Five one-pixel lines between four 40-pixel rows below the header; the sixth is not placed.
    const int separatorTops[] = { 58, 99, 140, 181, 222 };
    // Each top is 58 + 41 * i, the one-pixel line plus its 40-pixel row: 58, 99, 140, 181, 222.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(control("separator" + juce::String(i + 1)).getBounds(),
                  juce::Rectangle<int>(0, separatorTops[i], 816, 1))
            << i;
    EXPECT_TRUE(control("separator6").getBounds().isEmpty());

    // Each toggle sits 10 pixels below its separator: 58 + 10 = 68 and 99 + 10 = 109. At 22 pixels
    // high it is centred in the 40-pixel row under the line.
    EXPECT_EQ(control("analyzeFileToggle").getBounds(), juce::Rectangle<int>(14, 68, 134, 22));
    EXPECT_EQ(control("analyzeFolderToggle").getBounds(), juce::Rectangle<int>(14, 109, 134, 22));
    const auto browse = control("browseFileButton").getBounds();
    EXPECT_EQ(browse.getRight(), 816 - 13);
    // The path label starts at 161 = 14 + 134 + 13, just after the toggle. It ends 13 pixels
    // before the browse button.
    EXPECT_EQ(control("audioFileLabel").getBounds(), juce::Rectangle<int>(161, 68, browse.getX() - 13 - 161, 22));
    // Cancel has the browse button's column and size, in the row at 191.
    EXPECT_EQ(control("cancelButton").getBounds(), browse.withY(191));
    EXPECT_EQ(control("projectDataButton").getRight(), 816 - 13);
    EXPECT_EQ(control("openLogFileToggle").getX(), 157);

    const auto overall = control("overallProgressBar").getBounds();
    // The overall bar runs from 13 pixels after Analyze to the path label's right edge, so both
    // share the same right edge.
    EXPECT_EQ(overall.getX(), control("analyzeButton").getRight() + 13);
    EXPECT_EQ(overall.getRight(), control("audioFileLabel").getRight());
    EXPECT_EQ(overall.getY(), 191);
    // The per-file bar has the overall bar's x, width and bottom, but starts 19 pixels lower; the
    // two bars overlap in the row at 191.
    EXPECT_EQ(control("fileProgressBar").getBounds(), overall.withTrimmedTop(19));

    // The counter spans 368 to 448, centred on 408, half of 816. Previous ends at its left edge
    // and Next starts at its right edge.
    EXPECT_EQ(control("counterLabel").getBounds(), juce::Rectangle<int>(368, 557, 80, 22));
    EXPECT_EQ(control("settingsButton").getBounds(), juce::Rectangle<int>(14, 557, 22, 22));
    EXPECT_EQ(control("previousButton").getRight(), 368);
    EXPECT_EQ(control("nextButton").getX(), 448);
    // With no results the paging buttons are hidden and the counter reads "0/0".
    EXPECT_FALSE(control("previousButton").isVisible());
    EXPECT_EQ(counterText(), "0/0");

    // The viewport starts at 229 = 222 + 1 + 6, below the last separator with a 6-pixel gap. It is
    // 804 = 816 - 2 * 6 wide and 313 = 588 - 229 - 46 high, which leaves the bottom strip at 557
    // for the counter row.
    EXPECT_EQ(e.getViewport().getBounds(), juce::Rectangle<int>(6, 229, 804, 313));
    EXPECT_EQ(e.getLogView().getBounds(), juce::Rectangle<int>(0, 0, 804, 313));
    // A loaded library means no overlay is created at all.
    EXPECT_EQ(e.getOverlay(), nullptr);
}

// The path is stored before the editor is built, so the label shows it from the start. A 40-second
// file keeps the report long enough to test scrolling later on.
TEST_F(AMX2EditorTest, OneFileBatchShowsItsReportAndWritesTheAutomaticLog)
{
    const auto file = audioFile("Song One.wav", 40.0);
    settings().setProperty(IDs::loadedAudioFile, file.getFullPathName(), nullptr);
    auto& e = makeEditor();
    EXPECT_EQ(control<juce::Label>("audioFileLabel").getText(), file.getFullPathName());

    click("analyzeButton");
    // While the one job runs the per-file strip stays hidden.
    e.timerCallback();
    EXPECT_FALSE(control("fileProgressBar").isVisible());
    ASSERT_TRUE(waitForCollection());
    // The extra loop lets the messages posted at the end of the batch, such as opening the log,
    // arrive before the checks.
    runMessageLoop(50);

    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.joinIntoString("|");
    EXPECT_EQ(counterText(), "1/1");
    EXPECT_FALSE(control("previousButton").isVisible());
    EXPECT_FALSE(control("nextButton").isVisible());
    EXPECT_TRUE(control("projectDataButton").isEnabled());
    // A single file's report has no album line; only folder batches print "Official EP/Album DR:".
    EXPECT_FALSE(e.getShownReport().getText().contains("Album DR"));

    // The badge shows the file's DR, rounded.
    const auto dr = e.getDisplayedResults().front().combinedValues[dynamicRange];
    // badgeFor turns the measured DR into the badge's integer. A reference DRNumber of the same 50
    // by 50 size with that value must draw pixel for pixel the same, so the badge shows exactly
    // this number.
    const int badge = GUI::DRNumber::badgeFor(dr);
    EXPECT_GE(badge, 2) << dr;
    GUI::DRNumber expected;
    expected.setSize(50, 50);
    expected.setValue(badge);
    EXPECT_TRUE(sameImage(snapshotOf(control("drNumber")), snapshotOf(expected)));

    // The shown report is the log's text without a final line break.
    const auto logText = e.getCurrentReportText();
    // The label drops one final line break of the log text. Appending "\n" back only when the log
    // ends with one makes the two strings comparable.
    EXPECT_EQ(e.getShownReport().getText() + (logText.endsWith("\n") ? "\n" : ""), logText);
    EXPECT_TRUE(e.getShownReport().getText().contains("Song One.wav"));

    // A report taller than the view grows the view, and the viewport scrolls.
    EXPECT_FALSE(e.getViewport().canScrollVertically());
    // At 420 pixels high the viewport is shorter than the report, so the log view keeps the
    // report's height and vertical scrolling appears.
    e.setSize(816, 420);
    EXPECT_GT(e.getLogView().getHeight(), e.getViewport().getHeight());
    EXPECT_TRUE(e.getViewport().canScrollVertically());
    e.setSize(500, 420); // and a wider one widens it to the text plus 6 pixels
    // The log view is as wide as the laid-out text plus 6 pixels. At 500 wide that exceeds the
    // viewport, so horizontal scrolling appears.
    EXPECT_EQ(e.getLogView().getWidth(), (int) e.getLogView().layout.getWidth() + 6);
    EXPECT_TRUE(e.getViewport().canScrollHorizontally());

    // The automatic log is named after the audio file without its extension plus "_log.txt",
    // beside the audio.
    const auto log = audio.get().getChildFile("Song One_log.txt");
    ASSERT_TRUE(log.existsAsFile());
    EXPECT_TRUE(log.loadFileAsString().contains(e.getCurrentReportText()));
    // Opening the log after analysis is on by default, so exactly one open request names the log
    // just written.
    EXPECT_EQ(dialogs->opened, juce::StringArray(log.getFullPathName()));
}

TEST_F(AMX2EditorTest, FolderBatchPagesThroughItsResultsBothWays)
{
    // The mixed-case extensions check that ".WAV", ".aif" and ".flac" are all taken. The seeds
    // give each file another level course.
    audioFile("a.WAV", 11.0, 1);
    audioFile("b.aif", 11.0, 2);
    audioFile("c.flac", 11.0, 3);
    audioFile("sub/d.wav", 11.0, 4);
    audio.get().getChildFile("e.mp3").replaceWithText("not audio");
    // Folder mode is chosen by turning analyzeFile off. Opening the log is turned off, so
    // dialogs->opened must stay empty.
    settings().setProperty(IDs::analyzeFile, false, nullptr);
    settings().setProperty(IDs::loadedAudioFolder, audio.get().getFullPathName(), nullptr);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    auto& e = makeEditor();
    EXPECT_TRUE(control<juce::Button>("analyzeFolderToggle").getToggleState());
    EXPECT_FALSE(control<juce::Button>("analyzeFileToggle").getToggleState());

    click("analyzeButton");
    // With several jobs the per-file bar is shown, unlike the one-file batch above.
    e.timerCallback();
    EXPECT_TRUE(control("fileProgressBar").isVisible());
    ASSERT_TRUE(waitForCollection());

    const auto& results = e.getDisplayedResults();
    ASSERT_EQ(results.size(), 3u); // not recursive: the sub-folder and the mp3 are left out
    EXPECT_EQ(results[0].file.getFileName(), "a.WAV");
    EXPECT_EQ(counterText(), "1/3");
    EXPECT_TRUE(control("previousButton").isVisible());
    EXPECT_TRUE(e.getShownReport().getText().contains("Official EP/Album DR:"));
    // A folder batch writes one log named after the folder, inside the folder.
    EXPECT_TRUE(audio.get().getChildFile(audio.get().getFileName() + "_log.txt").existsAsFile());
    EXPECT_TRUE(dialogs->opened.isEmpty());

    // Paging wraps at both ends. From 1/3, Previous gives 3/3 and then 2/3; Next gives 3/3 and
    // then wraps to 1/3 and 2/3.
    const std::pair<const char*, const char*> steps[] = {
        { "previousButton", "3/3" }, { "previousButton", "2/3" }, { "nextButton", "3/3" },
        { "nextButton", "1/3" },     { "nextButton", "2/3" },
    };
    for (const auto& [button, expected] : steps)
    {
        click(button);
        EXPECT_EQ(counterText(), expected) << button;
        // getIntValue reads the leading number of "3/3" and stops at the slash, giving 3, which
        // must equal the zero-based index plus one.
        EXPECT_EQ(e.getCurrentIndex() + 1, juce::String(expected).getIntValue());
        EXPECT_TRUE(e.getShownReport().getText().contains(results[(size_t) e.getCurrentIndex()].file.getFileName()));
    }

    // With the walk one level deep the sub-folder's file joins the batch.
    settings().setProperty(IDs::searchFoldersRecursively, true, nullptr);
    // Level 1 means one folder below the chosen one is walked. d.wav in "sub" is found and listed
    // after the top folder's three files.
    settings().setProperty(IDs::searchLevel, 1, nullptr);
    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    ASSERT_EQ(e.getDisplayedResults().size(), 4u);
    EXPECT_EQ(e.getDisplayedResults().back().file.getFileName(), "d.wav");
    EXPECT_EQ(counterText(), "1/4");
}

TEST_F(AMX2EditorTest, LogOfResultsWhoseFolderWasDeletedIsRefusedWithAMessage)
{
    // The audio sits in its own sub-folder so that deleting the folder takes away the place the
    // log must go.
    const auto file = audioFile("gone/soon.wav");
    settings().setProperty(IDs::loadedAudioFile, file.getFullPathName(), nullptr);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    auto& e = makeEditor();
    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    ASSERT_TRUE(file.getSiblingFile("soon_log.txt").existsAsFile());

    // Removes the audio, its log and the folder, so writing the log with project data must fail.
    ASSERT_TRUE(file.getParentDirectory().deleteRecursively());
    e.addProjectDataAndSave();
    ASSERT_EQ(dialogs->messages.size(), 1);
    // The single message is also the one that offered a save-as, and it carries the system's
    // reason text.
    EXPECT_EQ(dialogs->offersToSaveAs, dialogs->messages);
    EXPECT_EQ(dialogs->messages[0], "The log file soon_log.txt could not be written into the folder "
                                        + file.getParentDirectory().getFullPathName() + ": No such file or directory");
    // The failed write does not recreate the folder, and the result stays on screen as 1/1.
    EXPECT_FALSE(file.getParentDirectory().exists());
    EXPECT_EQ(counterText(), "1/1");
}

// "Add & Save" writes the log of the result on screen, not the last log written: a file named on
// its own gets its own log, an album its folder log, and with logging off the log is created.
TEST_F(AMX2EditorTest, AddAndSaveWritesTheLogOfTheAnalysisOnScreen)
{
    const auto album = audio.get().getChildFile("Album");
    audioFile("Album/01 Loud.wav", 11.0, 1);
    audioFile("Album/02 Soft.wav", 11.0, 2);
    const auto single = audioFile("Single.wav", 11.0, 3);
    const auto other = audio.get().getChildFile("Other");
    audioFile("Other/01 Intro.wav", 11.0, 4);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    auto& e = makeEditor();

    // One analysis of the album and the single: the album's log is written last.
    e.analyseArrivals({ album, single });
    ASSERT_TRUE(waitForCollection());
    ASSERT_EQ(e.getDisplayedResults().size(), 3u);
    const auto albumLog = album.getChildFile("Album_log.txt");
    const auto singleLog = single.getSiblingFile("Single_log.txt");
    const auto albumBefore = albumLog.loadFileAsString();
    const auto singleBefore = singleLog.loadFileAsString();
    // Logs use CRLF line ends and begin with an empty line. A folder log starts with its folder
    // path, a single file's log with its padded file name.
    ASSERT_TRUE(albumBefore.startsWith("\r\nFolder Path:"));
    ASSERT_TRUE(singleBefore.startsWith("\r\nFile Name:     Single"));

    // The single on screen: its own log, named in the dialog and in the confirmation.
    click("nextButton");
    click("nextButton");
    ASSERT_EQ(e.getDisplayedResults()[(size_t) e.getCurrentIndex()].file, single);
    // The answers the recorded project-data dialog gives, keyed by field label.
    dialogs->projectFields.set("Artist Name:", "Solo Artist");
    e.addProjectDataAndSave();
    EXPECT_EQ(dialogs->projectDataDialogs,
              juce::StringArray("Add: The project data will head this log file:\n" + singleLog.getFullPathName()));
    // The project data is put in front of the unchanged old content: an empty line, the padded
    // field, then the former log as it was. The album's log is left untouched.
    EXPECT_EQ(singleLog.loadFileAsString(), "\r\nArtist Name:   Solo Artist\r\n" + singleBefore);
    EXPECT_EQ(albumLog.loadFileAsString(), albumBefore);
    EXPECT_EQ(dialogs->messages,
              juce::StringArray("The log file was written with the project data:\n" + singleLog.getFullPathName()));

    // An album's file on screen: the album's folder log.
    click("nextButton");
    // A third Next wraps from the single at index 2 to the album's first file at index 0.
    dialogs->projectFields.set("Artist Name:", "The Band");
    e.addProjectDataAndSave();
    // The album log is headed by its own project data over its original content; the single's data
    // stays only in the single's log.
    EXPECT_EQ(albumLog.loadFileAsString(), "\r\nArtist Name:   The Band\r\n" + albumBefore);
    EXPECT_TRUE(singleLog.loadFileAsString().contains("Solo Artist"));

    // Logging off, another album analysed: its log is created where the automatic log would go,
    // and the first album's log keeps its own project data.
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    // With automatic logging off, the analysis writes no log, yet the project-data button is
    // enabled for the new result.
    e.analyseArrival(other);
    ASSERT_TRUE(waitForCollection());
    const auto otherLog = other.getChildFile("Other_log.txt");
    EXPECT_FALSE(otherLog.exists());
    EXPECT_TRUE(control("projectDataButton").isEnabled());
    dialogs->messages.clear();
    dialogs->projectFields.set("Artist Name:", "Other Band");
    e.addProjectDataAndSave();
    // This is the third project-data dialog of the test, and the only one that says "new log
    // file".
    EXPECT_EQ(dialogs->projectDataDialogs[2],
              "Add: The project data will head this new log file:\n" + otherLog.getFullPathName());
    const auto created = otherLog.loadFileAsString();
    // The created log has the same layout as an automatic log would: the project data, then the
    // folder header with the folder's path, then the files.
    EXPECT_TRUE(created.startsWith("\r\nArtist Name:   Other Band\r\n\r\nFolder Path:   " + other.getFullPathName()))
        << created;
    EXPECT_TRUE(created.contains("01 Intro"));
    EXPECT_EQ(albumLog.loadFileAsString(), "\r\nArtist Name:   The Band\r\n" + albumBefore);
    EXPECT_EQ(dialogs->messages,
              juce::StringArray("The log file was written with the project data:\n" + otherLog.getFullPathName()));

    // "Add & Save As" starts beside that log, under its name.
    dialogs->fileToSave = juce::File();
    e.addProjectDataAndSaveAs();
    // Other_log.txt now exists, so the suggestion is the same name with "(2)" after the base name,
    // in the same folder.
    EXPECT_EQ(dialogs->suggestions.getLast(), other.getChildFile("Other(2)_log.txt"));
}

// The alternate folder may be missing (the desktop of many systems): the message gives the
// system's reason and offers to save the log elsewhere, and the log saved there is the one opened.
TEST_F(AMX2EditorTest, AnAutomaticLogThatCannotBeWrittenCanBeSavedElsewhere)
{
    const auto file = audioFile("Song.wav");
    // This folder is never created; it stands for an alternate log folder that is missing.
    const auto missing = audio.get().getChildFile("Desktop");
    settings().setProperty(IDs::loadedAudioFile, file.getFullPathName(), nullptr);
    settings().setProperty(IDs::writeLogFileToExternalFolder, true, nullptr);
    settings().setProperty(IDs::loadedAlternateLogFolder, missing.getFullPathName(), nullptr);
    auto& e = makeEditor();

    const auto elsewhere = audio.get().getChildFile("Saved/Song_log.txt");
    elsewhere.getParentDirectory().createDirectory();
    // The offer to save elsewhere is accepted, and the save dialog returns the path in "Saved".
    dialogs->answerSaveAs = true;
    dialogs->fileToSave = elsewhere;
    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    runMessageLoop(50);

    EXPECT_EQ(dialogs->offersToSaveAs,
              juce::StringArray("The log file Song_log.txt could not be written into the folder "
                                + missing.getFullPathName() + ": No such file or directory"));
    EXPECT_EQ(dialogs->questions, juce::StringArray("Save Log File As"));
    // The save dialog starts in the fixture's home folder under the log's own name, not in the
    // missing folder.
    EXPECT_EQ(dialogs->suggestions, juce::Array<juce::File>({ home.get().getChildFile("Song_log.txt") }));
    EXPECT_TRUE(elsewhere.loadFileAsString().startsWith("\r\nFile Name:     Song\r\n"));
    EXPECT_EQ(dialogs->opened, juce::StringArray(elsewhere.getFullPathName()));
    // The editor does not create the missing alternate folder, and the result is kept although its
    // log went elsewhere.
    EXPECT_FALSE(missing.exists());
    ASSERT_EQ(e.getDisplayedResults().size(), 1u);
}

TEST_F(AMX2EditorTest, CancelEmptiesTheBarsAndKeepsThePreviousResults)
{
    const auto first = audioFile("first.wav");
    settings().setProperty(IDs::loadedAudioFile, first.getFullPathName(), nullptr);
    // Logging is off so the first analysis only fills the screen; what is shown becomes the
    // baseline the cancel must keep.
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    auto& e = makeEditor();
    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    const auto shown = e.getShownReport().getText();

    juce::Array<juce::File> longFiles;
    for (int i = 0; i < 3; ++i)
        longFiles.add(audioFile("long" + juce::String(i) + ".wav", 120.0, i + 5));
    // Three 120-second files keep the batch busy long enough to cancel it while it runs. Progress
    // above zero shows that the batch has really started.
    e.startAnalysis(longFiles);
    ASSERT_TRUE(runUntil([&] { return e.getOverallProgressBar().getProgress() > 0.0; }));

    click("cancelButton");
    runMessageLoop(100);
    EXPECT_FALSE(e.getBatch().isBatchStarted());
    // Cancel empties both bars, and the earlier result stays on screen as 1/1.
    EXPECT_EQ(e.getOverallProgressBar().getProgress(), 0.0);
    EXPECT_EQ(e.getFileProgressBar().getProgress(), 0.0);
    EXPECT_EQ(e.getShownReport().getText(), shown);
    EXPECT_EQ(counterText(), "1/1");
    EXPECT_EQ(e.getDisplayedResults().front().file, first);
}

TEST_F(AMX2EditorTest, BatchWhereEveryFileFailsOnlyShowsTheFailures)
{
    // A 5-second file is rejected by the 10-second minimum. A .wav holding text cannot be decoded,
    // so both files of the folder fail.
    const auto shortFile = audioFile("short.wav", 5.0);
    const auto noise = audio.get().getChildFile("noise.wav");
    noise.replaceWithText("this is no audio at all");
    settings().setProperty(IDs::analyzeFile, false, nullptr);
    settings().setProperty(IDs::loadedAudioFolder, audio.get().getFullPathName(), nullptr);
    auto& e = makeEditor();

    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    runMessageLoop(50);
    ASSERT_EQ(dialogs->messages.size(), 1);
    // The failure list comes with an empty title. Every failed file is named on its own line after
    // the shared heading.
    EXPECT_EQ(dialogs->titles[0], "");
    EXPECT_TRUE(dialogs->messages[0].startsWith("The following files could not be processed:\n\n"));
    EXPECT_TRUE(dialogs->messages[0].contains("short.wav: Length is less than 10 seconds\n"));
    EXPECT_TRUE(dialogs->messages[0].contains("noise.wav: "));
    // With no successful file there is nothing to page, nothing to add project data to, and no
    // folder log.
    EXPECT_EQ(counterText(), "0/0");
    EXPECT_FALSE(control("projectDataButton").isEnabled());
    EXPECT_TRUE(e.getShownReport().getText().isEmpty());
    EXPECT_FALSE(audio.get().getChildFile(audio.get().getFileName() + "_log.txt").exists());
}

TEST_F(AMX2EditorTest, AnalyzeNamesWhatIsMissing)
{
    makeEditor();
    const auto missing = audio.get().getChildFile("gone.wav").getFullPathName();
    // Each case gives a mode, the path stored for that mode and the one message expected on
    // Analyze.
    struct Case
    {
        bool fileMode;
        juce::String path;
        juce::String message;
    };
    const Case cases[] = {
        { true, "", "A file to analyze has not been selected. Please select a file before beginning analysis." },
        { false, "", "A folder to analyze has not been selected. Please select a folder before beginning analysis." },
        { true, missing, missing + " could not be found" },
        { false, missing, missing + " could not be found" },
        // Quotes and addresses as pasted: the path they name, without the working folder.
        { true, "'" + missing + "'", missing + " could not be found" },
        { true, "file://" + missing, missing + " could not be found" },
    };
    for (const auto& c : cases)
    {
        dialogs->messages.clear();
        settings().setProperty(IDs::analyzeFile, c.fileMode, nullptr);
        // Only the setting of the mode under test is written; the other keeps the previous case's
        // value, which the mode switch makes irrelevant.
        settings().setProperty(c.fileMode ? IDs::loadedAudioFile : IDs::loadedAudioFolder, c.path, nullptr);
        click("analyzeButton");
        EXPECT_EQ(dialogs->messages, juce::StringArray(c.message)) << c.path;
        // Every case is refused before a batch starts.
        EXPECT_FALSE(editor->getBatch().isBatchStarted());
    }
}

TEST_F(AMX2EditorTest, TypedPathWithTrailingBlanksIsAnalysed)
{
    const auto file = audioFile("typed.wav");
    auto& e = makeEditor();
    auto& label = control<juce::Label>("audioFileLabel");
    label.showEditor();
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    // Two trailing blanks are typed after the full path.
    label.getCurrentTextEditor()->setText(file.getFullPathName() + "  ");
    // Passing false keeps the typed text instead of discarding it, so the label stores it in the
    // setting.
    label.hideEditor(false);
    // The blanks are stored as typed; they are trimmed only when the path is resolved for the
    // analysis.
    EXPECT_EQ(settings()[IDs::loadedAudioFile].toString(), file.getFullPathName() + "  ");

    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    EXPECT_TRUE(dialogs->messages.isEmpty());
    ASSERT_EQ(e.getDisplayedResults().size(), 1u);
    EXPECT_EQ(e.getDisplayedResults().front().file, file);
}

TEST_F(AMX2EditorTest, PathRowsTakePastedPathsAndTheOtherKind)
{
    // The name carries a double quote, parentheses, a dollar sign and non-ASCII bytes, all of
    // which the pasted forms below must survive.
    const auto song = audioFile("Heartbeat (12\" Mix) \xc3\xa9 $x.wav");
    const auto quotedName = audioFile("'as typed'.wav", 11.0, 2);
    const auto album = audio.get().getChildFile("An Album");
    audioFile("An Album/one.wav", 11.0, 3);
    audioFile("An Album/two.wav", 11.0, 4);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    makeEditor();

    // The song's address as a file manager copies it: every byte but letters, digits and "/-._~"
    // percent-encoded.
    juce::String address;
    for (const auto byte : song.getFullPathName().toStdString())
    {
        // Bytes are taken as unsigned. A signed char above 0x7f would turn into a negative int and
        // give eight hex digits instead of two.
        const auto c = (unsigned char) byte;
        if (juce::CharacterFunctions::isLetterOrDigit((char) c) || juce::String("/-._~").containsChar((char) c))
            address << (char) c;
        else
            address << "%" << juce::String::toHexString((int) c).toUpperCase().paddedLeft('0', 2);
    }
    struct Case
    {
        bool fileMode;
        juce::String typed;
        juce::File analysed;
    };
    // Each typed form must resolve to the file or folder named in analysed. When the path names
    // the other kind, the mode switch and the stored row follow what the path is.
    const Case cases[] = {
        { true, "file://" + address, song },
        { true, "file://localhost" + address, song },
        { true, "file:" + address, song },
        { true, "'" + song.getFullPathName() + "'", song },
        { true, "  \"" + song.getFullPathName() + "\"  ", song },
        { false, "'" + album.getFullPathName() + "'", album },
        // A name with quotes of its own is taken as it is.
        { true, quotedName.getFullPathName(), quotedName },
        // The other kind in a row: analysed for what it is, the switch and its row follow.
        { true, album.getFullPathName(), album },
        { false, song.getFullPathName(), song },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        dialogs->messages.clear();
        // Both rows are emptied so that no earlier case's path can be the one analysed.
        settings().setProperty(IDs::loadedAudioFile, "", nullptr);
        settings().setProperty(IDs::loadedAudioFolder, "", nullptr);
        settings().setProperty(IDs::analyzeFile, c.fileMode, nullptr);
        settings().setProperty(c.fileMode ? IDs::loadedAudioFile : IDs::loadedAudioFolder, c.typed, nullptr);
        click("analyzeButton");
        ASSERT_TRUE(waitForCollection());
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.joinIntoString("|");
        // The expected mode comes from what the resolved path is. The stored setting is the clean
        // path, not the typed text.
        const bool folder = c.analysed.isDirectory();
        EXPECT_EQ((bool) settings()[IDs::analyzeFile], !folder);
        EXPECT_TRUE(control<juce::Button>(folder ? "analyzeFolderToggle" : "analyzeFileToggle").getToggleState());
        EXPECT_EQ(settings()[folder ? IDs::loadedAudioFolder : IDs::loadedAudioFile].toString(),
                  c.analysed.getFullPathName());
        const auto& results = editor->getDisplayedResults();
        // A folder case analyses the album's two files and is checked through the first file's
        // parent; a file case gives one result.
        ASSERT_EQ(results.size(), folder ? 2u : 1u);
        EXPECT_EQ(folder ? results.front().file.getParentDirectory() : results.front().file, c.analysed);
    }
}

TEST_F(AMX2EditorTest, AFolderWithoutAudioIsNamedAndTheResultsBeforeItGo)
{
    const auto song = audioFile("song.wav");
    const auto empty = audio.get().getChildFile("Empty Folder");
    ASSERT_TRUE(empty.createDirectory().wasOk());
    const auto notes = audio.get().getChildFile("Only Notes");
    ASSERT_TRUE(notes.createDirectory().wasOk());
    ASSERT_TRUE(notes.getChildFile("liner notes.txt").replaceWithText("no audio here"));
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    auto& e = makeEditor();

    // The same steps run for a folder with nothing in it and for one with only a text file.
    for (const auto& folder : { empty, notes })
    {
        SCOPED_TRACE(folder.getFileName());
        // The song is analysed first, so there are results the failed folder analysis must clear.
        e.analyseArrival(song);
        ASSERT_TRUE(waitForCollection());
        ASSERT_EQ(counterText(), "1/1");
        dialogs->messages.clear();

        settings().setProperty(IDs::analyzeFile, false, nullptr);
        settings().setProperty(IDs::loadedAudioFolder, folder.getFullPathName(), nullptr);
        click("analyzeButton");
        ASSERT_TRUE(waitForCollection());
        runMessageLoop(50);
        EXPECT_EQ(dialogs->messages, juce::StringArray("No audio files in " + folder.getFullPathName()));
        // Nothing of the song is left under the folder's path.
        EXPECT_TRUE(e.getDisplayedResults().empty());
        EXPECT_EQ(counterText(), "0/0");
        EXPECT_TRUE(e.getShownReport().getText().isEmpty());
        EXPECT_TRUE(e.getCurrentReportText().isEmpty());
        EXPECT_FALSE(control("projectDataButton").isEnabled());
        EXPECT_TRUE(e.getAlbumView().getTableAsText().isEmpty());
        EXPECT_FALSE(folder.getChildFile(folder.getFileName() + "_log.txt").exists());
    }
}

TEST_F(AMX2EditorTest, DropsTakeFilesAndFoldersTogetherAndNameWhatTheyRefuse)
{
    const auto song = audioFile("song.wav");
    audioFile("album/one.wav", 11.0, 2);
    audioFile("album/two.flac", 11.0, 3);
    // "bonus" sits one level below the album. With recursive search on, it still must not join a
    // dropped folder.
    audioFile("album/bonus/three.wav", 11.0, 4);
    const auto album = audio.get().getChildFile("album");
    // The folder's name ends in a blank, which the drop case below receives trimmed.
    const auto blankEnd = audioFile("ends in a blank /four.wav", 11.0, 5).getParentDirectory();
    const auto notes = audio.get().getChildFile("notes.txt");
    ASSERT_TRUE(notes.replaceWithText("not audio"));
    const auto vanished = audio.get().getChildFile("vanished.wav").getFullPathName();
    // Recursive search is on to show that a drop ignores it.
    settings().setProperty(IDs::searchFoldersRecursively, true, nullptr);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    auto& e = makeEditor();
    // Every refusal message starts with this heading, then one reason line per kind and the paths
    // it applies to.
    const juce::String refusal = "Only audio files and folders can be analysed. Not taken:\n\n";

    struct Case
    {
        juce::StringArray dropped;
        juce::StringArray analysed; // file names, in the order shown
        juce::File inPathRow;       // the first taken
        juce::String message;
    };
    const Case cases[] = {
        // A folder: its own files, no walk on a drop.
        { { album.getFullPathName() }, { "one.wav", "two.flac" }, album, {} },
        // Files and folders together: one analysis, the folder an album, the file on its own.
        { { song.getFullPathName(), album.getFullPathName() }, { "one.wav", "two.flac", "song.wav" }, song, {} },
        { { notes.getFullPathName() },
          {},
          {},
          refusal + "Not an audio file this program reads:\n" + notes.getFullPathName() },
        { { vanished }, {}, {}, refusal + "Nothing to analyse was found at:\n" + vanished },
        { { "http://example.com/a.wav" },
          {},
          {},
          refusal + "Not a file or folder on this computer:\nhttp://example.com/a.wav" },
        { { notes.getFullPathName(), song.getFullPathName() },
          { "song.wav" },
          song,
          refusal + "Not an audio file this program reads:\n" + notes.getFullPathName() },
        // What JUCE makes of file://localhost/... and of a name ending in a blank (trimmed).
        { { "localhost" + song.getFullPathName() }, { "song.wav" }, song, {} },
        { { blankEnd.getFullPathName().trimEnd() }, { "four.wav" }, blankEnd, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dropped.joinIntoString(", "));
        // Every case is accepted as a drag, including those refused later; refusal happens on the
        // drop, with a message.
        EXPECT_TRUE(e.isInterestedInFileDrag(c.dropped));
        // Before each case the song is analysed, so "nothing changed" has a known state: the song
        // shown and its path in the file row.
        e.analyseArrival(song);
        ASSERT_TRUE(waitForCollection());
        dialogs->messages.clear();
        dialogs->titles.clear();
        // The folder setting is emptied, so a folder drop is proved to have written it.
        settings().setProperty(IDs::loadedAudioFolder, "", nullptr);

        e.filesDropped(c.dropped, 10, 10);
        ASSERT_TRUE(waitForCollection());
        runMessageLoop(50);
        EXPECT_EQ(dialogs->messages, c.message.isEmpty() ? juce::StringArray() : juce::StringArray(c.message));
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ(dialogs->titles, juce::StringArray("Ampliscan ZuDE"));
        }
        const auto shown = shownFileNames(e);
        // A drop of nothing to analyse leaves the song on screen.
        EXPECT_EQ(shown, c.analysed.isEmpty() ? juce::StringArray("song.wav") : c.analysed);
        // The row shows the first taken; a refused drop leaves the rows alone.
        const auto inPathRow = c.inPathRow == juce::File() ? song : c.inPathRow;
        const bool folder = inPathRow.isDirectory();
        EXPECT_EQ((bool) settings()[IDs::analyzeFile], !folder);
        EXPECT_EQ(settings()[folder ? IDs::loadedAudioFolder : IDs::loadedAudioFile].toString(),
                  inPathRow.getFullPathName());
    }

    // A drop during an analysis replaces it.
    juce::Array<juce::File> longFiles;
    for (int i = 0; i < 3; ++i)
        longFiles.add(audioFile("long" + juce::String(i) + ".wav", 120.0, i + 5));
    // Three 120-second files keep a batch running while the drop arrives.
    e.startAnalysis(longFiles);
    ASSERT_TRUE(e.isAnalysing());
    e.filesDropped({ album.getFullPathName() }, 10, 10);
    // The drop sets folder mode and the folder row at once, before the new batch has finished.
    EXPECT_FALSE((bool) settings()[IDs::analyzeFile]);
    EXPECT_EQ(settings()[IDs::loadedAudioFolder].toString(), album.getFullPathName());
    ASSERT_TRUE(waitForCollection());
    ASSERT_EQ(e.getDisplayedResults().size(), 2u);
    EXPECT_EQ(e.getDisplayedResults().front().file.getFileName(), "one.wav");
    // The replaced batch wrote no log for its first file, since logging is on and that log would
    // otherwise exist.
    EXPECT_FALSE(longFiles[0].getSiblingFile("long0_log.txt").exists());

    // Text that names files is dropped files; other text is refused.
    dialogs->messages.clear();
    // A file URL with a CRLF line end, as text drags carry it, is taken as a file drop of that
    // path.
    e.textDropped("file://" + song.getFullPathName() + "\r\n", 0, 0);
    ASSERT_TRUE(waitForCollection());
    ASSERT_EQ(e.getDisplayedResults().size(), 1u);
    EXPECT_EQ(e.getDisplayedResults().front().file, song);
    // Plain text is still accepted as a drag and then refused with a message that quotes it.
    EXPECT_TRUE(e.isInterestedInTextDrag("some words"));
    e.textDropped("some words", 0, 0);
    EXPECT_EQ(dialogs->messages,
              juce::StringArray("Only audio files and folders can be analysed, not text:\n\nsome words"));

    // Without automatic analysis a drop only selects.
    settings().setProperty(IDs::dragNdropAutoAnalyze, false, nullptr);
    // With auto-analysis off, the drop only fills the rows. The folder, dropped first, sets folder
    // mode, and no batch starts.
    e.filesDropped({ album.getFullPathName(), song.getFullPathName() }, 0, 0);
    EXPECT_EQ(settings()[IDs::loadedAudioFolder].toString(), album.getFullPathName());
    EXPECT_FALSE((bool) settings()[IDs::analyzeFile]);
    EXPECT_FALSE(e.getBatch().isBatchStarted());
}

TEST_F(AMX2EditorTest, ControlsAndSettingsFollowEachOther)
{
    auto& e = makeEditor();
    juce::ignoreUnused(e);
    auto& alternate = control<juce::Button>("alternateFolderButton");
    auto& analysisFolder = control<juce::Button>("analysisFolderButton");
    // By default logs go to the analysis folder, so that button is on and the alternate one off.
    EXPECT_FALSE(alternate.getToggleState());
    EXPECT_TRUE(analysisFolder.getToggleState());

    settings().setProperty(IDs::writeLogFileToExternalFolder, true, nullptr);
    // The two buttons mirror writeLogFileToExternalFolder in either direction: the setting moves
    // the buttons, and a click moves the setting.
    EXPECT_TRUE(alternate.getToggleState());
    EXPECT_FALSE(analysisFolder.getToggleState());
    click("analysisFolderButton");
    EXPECT_FALSE((bool) settings()[IDs::writeLogFileToExternalFolder]);

    click("createLogFileToggle");
    EXPECT_FALSE((bool) settings()[IDs::createLogFileAutomatically]);
    // With automatic logs off, every control that only matters for automatic logs is disabled.
    for (const auto* id : { "analysisFolderButton", "alternateFolderButton", "openLogFileToggle", "writeFileToLabel" })
        EXPECT_FALSE(control(id).isEnabled()) << id;
    settings().setProperty(IDs::createLogFileAutomatically, true, nullptr);
    EXPECT_TRUE(control<juce::Button>("createLogFileToggle").getToggleState());
    EXPECT_TRUE(control("openLogFileToggle").isEnabled());

    click("analyzeFolderToggle");
    EXPECT_FALSE((bool) settings()[IDs::analyzeFile]);
    click("analyzeFileToggle");
    EXPECT_TRUE((bool) settings()[IDs::analyzeFile]);

    settings().setProperty(IDs::loadedAudioFolder, "/some/folder", nullptr);
    // The folder label follows the setting without a click.
    EXPECT_EQ(control<juce::Label>("audioFolderLabel").getText(), "/some/folder");

    // The browse buttons ask for a file or folder and store what was picked.
    dialogs->fileToOpen = juce::File("/picked/file.wav");
    click("browseFileButton");
    EXPECT_EQ(settings()[IDs::loadedAudioFile].toString(), "/picked/file.wav");
    // The recorded question is the dialog title followed by the file filter, listing every
    // accepted extension.
    EXPECT_EQ(dialogs->questions[0],
              "Select File *.wav;*.bwf;*.aiff;*.aif;*.flac;*.mp3;*.m4a;*.mp4;*.aac;*.ogg;*.oga;*.opus;*.wv;*.wma");
    // The folder dialog returns no folder, so the stored folder stays unchanged.
    dialogs->folderToOpen = juce::File();
    click("browseFolderButton");
    EXPECT_EQ(settings()[IDs::loadedAudioFolder].toString(), "/some/folder");
}

TEST_F(AMX2EditorTest, SizeIsStoredAndRestoredWithinLimits)
{
    auto& e = makeEditor();
    e.setSize(900, 700);
    EXPECT_EQ((int) settings()[IDs::editorWidth], 900);
    EXPECT_EQ((int) settings()[IDs::editorHeight], 700);
    // The viewport grows with the window by the same margins as at default size: 888 = 900 - 2 * 6
    // and 425 = 700 - 229 - 46.
    EXPECT_EQ(e.getViewport().getBounds(), juce::Rectangle<int>(6, 229, 888, 425));

    makeEditor();
    // A new editor takes its size from the stored width and height.
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 900, 700));

    // Zero, negative and oversized stored sizes are pulled into range: no smaller than the default
    // 816 by 588, no wider than the primary display's user area.
    for (const int stored : { 0, -5, 100000 })
    {
        settings().setProperty(IDs::editorWidth, stored, nullptr);
        settings().setProperty(IDs::editorHeight, stored, nullptr);
        makeEditor();
        EXPECT_GE(editor->getWidth(), 816) << stored;
        EXPECT_GE(editor->getHeight(), 588) << stored;
        // jmax keeps the upper bound at least 816, so a display narrower than the minimum does not
        // make the two bounds contradict each other.
        EXPECT_LE(editor->getWidth(),
                  juce::jmax(816, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth()))
            << stored;
    }
}

TEST_F(AMX2EditorTest, PathsQueuedByThePipeAreEachAnalysedInTheOrderTheyCame)
{
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    // The first file is 90 seconds long, so the two short ones pushed after it must wait for its
    // batch instead of overtaking it.
    const juce::Array<juce::File> files { audioFile("first long.wav", 90.0, 1), audioFile("second.wav", 11.0, 2),
                                          audioFile("third.wav", 11.0, 3) };
    auto& e = makeEditor();
    auto& queue = AMX2Data::getInstance()->getCommandQueue();
    for (const auto& file : files)
        queue.push(file.getFullPathName());

    // Each log appears after the one before: a path waits for the batch before it.
    juce::Array<juce::Time> written;
    for (const auto& file : files)
    {
        const auto log = file.getSiblingFile(file.getFileNameWithoutExtension() + "_log.txt");
        // Each log is awaited in turn, up to 120 s; its modification time records when its batch
        // ended.
        ASSERT_TRUE(runUntil([&] { return log.existsAsFile(); }, 120000)) << log.getFileName();
        written.add(log.getLastModificationTime());
    }
    EXPECT_LE(written[0], written[1]);
    EXPECT_LE(written[1], written[2]);
    EXPECT_TRUE(queue.isEmpty());
    ASSERT_TRUE(waitForCollection());
    // The last path pushed is the last analysed, so its result is the one shown.
    EXPECT_EQ(e.getDisplayedResults().front().file, files[2]);

    // The pipe's refusal at start is told once.
    queue.setPipeProblem("The command pipe could not be opened: test");
    // The problem stays set for 200 ms of message loop before it is cleared. One message in that
    // time shows it is reported once and not on every timer tick.
    runMessageLoop(200);
    queue.setPipeProblem({});
    runMessageLoop(100);
    EXPECT_EQ(dialogs->messages.size(), 1u);
    EXPECT_TRUE(dialogs->messages.joinIntoString("\n").contains("The command pipe could not be opened: test"));
}

TEST_F(AMX2EditorTest, EachHandOverIsOneAnalysisAndWhatIsMissingIsNamed)
{
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    const auto a = audioFile("loose/a.wav", 11.0, 1);
    const auto quoted = audioFile("loose/01 Heartbeat (12\" Mix) 'x' $y\\z .wav", 11.0, 2);
    audioFile("Album/one.wav", 11.0, 3);
    audioFile("Album/two.wav", 11.0, 4);
    const auto album = audio.get().getChildFile("Album");
    const auto missing = audio.get().getChildFile("missing.wav").getFullPathName();
    auto& e = makeEditor();
    auto& queue = AMX2Data::getInstance()->getCommandQueue();

    struct Case
    {
        std::vector<std::string> handedOver;
        juce::StringArray analysed; // file names, in the order shown
        juce::String message;
    };
    // Each case is one hand-over of raw bytes and gives the names expected on screen and the one
    // message expected. An empty list of names means the previous result, a.wav, stays.
    const Case cases[] = {
        // A file manager's selection: one analysis, the folder an album, the files on their own.
        { { a.getFullPathName().toStdString(), album.getFullPathName().toStdString(),
            quoted.getFullPathName().toStdString() },
          { "one.wav", "two.wav", quoted.getFileName(), "a.wav" },
          {} },
        // Taken as handed over: a blank at the end is part of the name.
        { { a.getFullPathName().toStdString() + " ", a.getFullPathName().toStdString() },
          { "a.wav" },
          "Nothing to analyse was found at:\n\n" + a.getFullPathName() + " " },
        { { missing.toStdString(), "/nowhere/\xff\xfe.wav" },
          {},
          "Nothing to analyse was found at:\n\n" + missing
              + "\n\nThe file name is not valid UTF-8; rename the file to measure it:\n\n/nowhere/\\xff\\xfe.wav" },
        // Come to the front: nothing else.
        { {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.handedOver.empty() ? std::string() : c.handedOver.front());
        // a.wav is analysed before every case, so each case starts from the same shown result.
        e.analyseArrival(a);
        ASSERT_TRUE(waitForCollection());
        dialogs->messages.clear();
        dialogs->titles.clear();
        queue.push(PathBatch::fromBytes(c.handedOver));
        // The loop lets the editor take the batch from the queue first. Otherwise
        // waitForCollection could return at once, before anything had started.
        runMessageLoop(100);
        ASSERT_TRUE(waitForCollection());
        EXPECT_TRUE(queue.isEmpty());
        // A missing path and a path that is not UTF-8 are reported together in one message. The
        // invalid bytes are shown escaped, and the usable path is still analysed.
        EXPECT_EQ(dialogs->messages, c.message.isEmpty() ? juce::StringArray() : juce::StringArray(c.message));
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ(dialogs->titles, juce::StringArray("Ampliscan ZuDE"));
        }
        const auto shown = shownFileNames(e);
        EXPECT_EQ(shown, c.analysed.isEmpty() ? juce::StringArray("a.wav") : c.analysed);
    }

    // A hand-over that comes during an analysis waits for it as one: "1 more waiting".
    juce::Array<juce::File> longFiles;
    for (int i = 0; i < 3; ++i)
        longFiles.add(audioFile("long" + juce::String(i) + ".wav", 120.0, i + 5));
    e.startAnalysis(longFiles);
    // Two paths pushed as one hand-over during a running analysis.
    queue.push(PathBatch::fromBytes({ a.getFullPathName().toStdString(), album.getFullPathName().toStdString() }));
    ASSERT_TRUE(runUntil([&] { return e.getOverallProgressBar().getText().contains(" waiting"); }, 60000));
    // The waiting hand-over counts as one however many paths it holds.
    EXPECT_TRUE(e.getOverallProgressBar().getText().endsWith("1 more waiting")) << e.getOverallProgressBar().getText();
    // Afterwards the hand-over's album files and a.wav are shown, three results with a.wav last.
    ASSERT_TRUE(runUntil([&] { return !e.isAnalysing() && e.getDisplayedResults().size() == 3; }, 120000));
    EXPECT_EQ(e.getDisplayedResults().back().file, a);
}

TEST_F(AMX2EditorTest, WithoutTheLibraryTheEditorShowsWhyAndIgnoresWork)
{
    const auto file = audioFile("ignored.wav");
    settings().setProperty(IDs::loadedAudioFile, file.getFullPathName(), nullptr);
    settings().setProperty(IDs::editorWidth, 1000, nullptr);
    // No library exists at this path, so the editor starts without one.
    const auto missing = audio.get().getChildFile("lib/libVornAmpliscan2.so");
    auto& e = makeEditor(missing);

    EXPECT_FALSE(e.isReady());
    // The stored width of 1000 is ignored while the library is missing.
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(0, 0, 816, 588)); // stored size not applied
    ASSERT_NE(e.getOverlay(), nullptr);
    // The overlay covers the whole editor and names the missing path and the reason.
    EXPECT_EQ(e.getOverlay()->getBounds(), e.getLocalBounds());
    EXPECT_TRUE(e.getOverlay()->isVisible());
    juce::String overlayText;
    for (auto* child : e.getOverlay()->getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            overlayText << label->getText() << "\n";
    EXPECT_TRUE(overlayText.contains(missing.getFullPathName()));
    EXPECT_TRUE(overlayText.contains("could not be found or may be corrupted"));

    // Analyze, a drag and a drop all do nothing: no message, no batch, and the dropped folder does
    // not switch the mode.
    click("analyzeButton");
    EXPECT_FALSE(e.isInterestedInFileDrag({ file.getFullPathName() }));
    e.filesDropped({ audio.get().getFullPathName() }, 0, 0);
    runMessageLoop(100);
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_FALSE(e.getBatch().isBatchStarted());
    EXPECT_TRUE((bool) settings()[IDs::analyzeFile]);
    e.setSize(900, 700);
    // Resizing does not store the size while the library is missing, so the stored 1000 survives.
    EXPECT_EQ((int) settings()[IDs::editorWidth], 1000);
}

TEST_F(AMX2EditorTest, GearOpensThePreferencesCentredTheFirstTime)
{
    auto& e = makeEditor();
    auto& preferences = e.getPreferencesWindow();
    EXPECT_FALSE(preferences.isVisible());

    click("settingsButton");
    EXPECT_TRUE(preferences.isVisible());
    // The first opening centres the preferences window on the editor's screen bounds.
    EXPECT_EQ(preferences.getBounds().getCentre(), e.getScreenBounds().getCentre());

    preferences.closeButtonPressed();
    preferences.setTopLeftPosition(20, 30);
    e.showPreferences();
    EXPECT_TRUE(preferences.isVisible());
    // After the user moves the window, reopening it keeps the moved position instead of centring
    // again.
    EXPECT_EQ(preferences.getPosition(), juce::Point<int>(20, 30));

    preferences.closeButtonPressed();
    // The menu item with ID 1 opens the preferences as well.
    e.menuItemSelected(1, -1);
    EXPECT_TRUE(preferences.isVisible());
}

TEST_F(AMX2EditorTest, WhatArrivesDecidesTheModeAndNamesTheLog)
{
    audioFile("Album/01 Loud.wav", 11.0, 1);
    const auto quiet = audioFile("Album/02 Quiet.wav", 11.0, 2);
    const auto album = quiet.getParentDirectory();
    settings().setProperty(IDs::analyzeFile, false, nullptr);
    settings().setProperty(IDs::loadedAudioFolder, album.getFullPathName(), nullptr);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    makeEditor();
    click("analyzeButton");
    ASSERT_TRUE(waitForCollection());
    const auto folderLog = album.getChildFile("Album_log.txt");
    const auto before = folderLog.loadFileAsString();
    // The first folder analysis writes one folder log covering both files; this is the baseline
    // the file arrival must not touch.
    ASSERT_TRUE(before.contains("Number of EP/Album Files: 2"));

    // One file sent to a window in folder mode: file mode, the file's own log, the folder log kept.
    auto& queue = AMX2Data::getInstance()->getCommandQueue();
    queue.push(quiet.getFullPathName());
    // The loop lets the editor take the path from the queue before the wait, which would otherwise
    // return at once.
    runMessageLoop(100);
    ASSERT_TRUE(waitForCollection());
    EXPECT_TRUE(control<juce::Button>("analyzeFileToggle").getToggleState());
    EXPECT_EQ(settings()[IDs::loadedAudioFile].toString(), quiet.getFullPathName());
    EXPECT_TRUE(album.getChildFile("02 Quiet_log.txt").existsAsFile());
    // The single file gets its own log, and the folder log stays byte for byte as it was.
    EXPECT_EQ(folderLog.loadFileAsString(), before);
    EXPECT_EQ(counterText(), "1/1");

    // A folder sent to a window in file mode: folder mode and one folder log of all its files.
    folderLog.deleteFile();
    queue.push(album.getFullPathName());
    runMessageLoop(100);
    ASSERT_TRUE(waitForCollection());
    EXPECT_TRUE(control<juce::Button>("analyzeFolderToggle").getToggleState());
    EXPECT_EQ(settings()[IDs::loadedAudioFolder].toString(), album.getFullPathName());
    EXPECT_TRUE(folderLog.loadFileAsString().contains("Number of EP/Album Files: 2"));
    // A folder arrival writes only the folder log, no per-file logs.
    EXPECT_FALSE(album.getChildFile("01 Loud_log.txt").exists());
    EXPECT_EQ(counterText(), "1/2");
}

TEST_F(AMX2EditorTest, TheWindowAndTheCommandLineWriteTheSameLogs)
{
    const auto album = audio.get().getChildFile("Same Album");
    audioFile("Same Album/01 Loud.wav", 11.0, 1);
    audioFile("Same Album/02 Soft.flac", 11.0, 2);
    const auto single = audioFile("Single.aif", 11.0, 3);
    // Export format 1 writes tab-separated logs with the ".tsv" ending. The studio name heads the
    // log, and the main log tree hides the DR line.
    settings().setProperty(IDs::exportFormat, 1, nullptr);
    settings().setProperty(IDs::studioName, "Room 5", nullptr);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    AMX2Data::getInstance()->getMainLogTree().setProperty(IDs::uiViewShowId(dynamicRange), false, nullptr);
    // The settings are written to their file because the command-line program, a separate process,
    // reads them from there.
    AMX2Data::getInstance()->saveSettings();
    // saveIfNeeded must succeed, so the file is on disk before the command line runs.
    ASSERT_TRUE(AMX2Data::getInstance()->getSettingsFile().saveIfNeeded());
    auto& e = makeEditor();

    for (const auto& [input, log] : { std::pair { album, album.getChildFile("Same Album_log.tsv") },
                                      std::pair { single, single.getSiblingFile("Single_log.tsv") } })
    {
        SCOPED_TRACE(input.getFileName());
        e.analyseArrival(input);
        ASSERT_TRUE(waitForCollection());
        const auto fromWindow = log.loadFileAsString();
        ASSERT_TRUE(fromWindow.startsWith("\r\nStudio Name:\tRoom 5\r\n")) << fromWindow;
        EXPECT_FALSE(fromWindow.contains("DR (PMF Dynamic Range)"));
        // The window's log is deleted so that the command-line run has to write it again.
        ASSERT_TRUE(log.deleteFile());

        // -f tsv matches the window's export format. The comparison is of the whole text, so both
        // must write identical logs.
        const auto output = runCli({ "-q", "-l", "-f", "tsv", input.getFullPathName() });
        EXPECT_EQ(log.loadFileAsString(), fromWindow) << output;
    }
}

TEST_F(AMX2EditorTest, KeysPageAnalyseBrowseCancelAndOpenThePreferences)
{
    audioFile("Keys/a.wav", 11.0, 1);
    audioFile("Keys/b.wav", 11.0, 2);
    audioFile("Keys/c.wav", 11.0, 3);
    const auto folder = audio.get().getChildFile("Keys");
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    auto& e = makeEditor();

    // On screen, so that the path field can have the keyboard.
    e.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    e.setVisible(true);
    runMessageLoop(100);

    // Leaving a path field keeps what was typed and analyses nothing.
    auto& fileLabel = control<juce::Label>("audioFileLabel");
    fileLabel.showEditor();
    ASSERT_NE(fileLabel.getCurrentTextEditor(), nullptr);
    fileLabel.getCurrentTextEditor()->setText(audio.get().getChildFile("Keys/a.wav").getFullPathName());
    runMessageLoop(50);
    // A field being edited is modal: a click or a key elsewhere reaches it as an input attempt.
    static_cast<juce::Component&>(fileLabel).inputAttemptWhenModal();
    runMessageLoop(50);
    EXPECT_EQ(fileLabel.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(settings()[IDs::loadedAudioFile].toString(), audio.get().getChildFile("Keys/a.wav").getFullPathName());
    EXPECT_FALSE(e.isAnalysing());
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.joinIntoString("|");

    // Return in the folder path analyses the typed folder, in folder mode.
    auto& label = control<juce::Label>("audioFolderLabel");
    label.showEditor();
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText(folder.getFullPathName());
    runMessageLoop(50);
    // Return in the folder field commits the path, sets folder mode and starts the analysis at
    // once.
    label.getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    runMessageLoop(50);
    EXPECT_FALSE((bool) settings()[IDs::analyzeFile]);
    EXPECT_TRUE(e.isAnalysing());
    ASSERT_TRUE(waitForCollection());
    ASSERT_EQ(counterText(), "1/3");

    // Right and Page Down go forward, Left and Page Up go back, and both wrap. From 1/3: 2/3, 3/3,
    // wrap to 1/3, back-wrap to 3/3, then 2/3.
    const std::pair<juce::KeyPress, const char*> steps[] = {
        { juce::KeyPress(juce::KeyPress::rightKey), "2/3" },  { juce::KeyPress(juce::KeyPress::pageDownKey), "3/3" },
        { juce::KeyPress(juce::KeyPress::rightKey), "1/3" },  { juce::KeyPress(juce::KeyPress::leftKey), "3/3" },
        { juce::KeyPress(juce::KeyPress::pageUpKey), "2/3" },
    };
    for (const auto& [key, expected] : steps)
    {
        EXPECT_TRUE(e.keyPressed(key)) << key.getTextDescription();
        EXPECT_EQ(counterText(), expected) << key.getTextDescription();
    }
    // With a modifier the arrows are not ours.
    EXPECT_FALSE(e.keyPressed(juce::KeyPress(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));

    // Ctrl+O browses in the current mode, from the folder shown.
    EXPECT_TRUE(e.keyPressed(juce::KeyPress('o', juce::ModifierKeys::commandModifier, 0)));
    // In folder mode Ctrl+O asks for a folder and starts in the folder of the results shown.
    EXPECT_EQ(dialogs->questions.strings.getLast(), "Select Folder");
    EXPECT_EQ(dialogs->starts.getLast(), folder);

    EXPECT_TRUE(e.keyPressed(juce::KeyPress(',', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE(e.getPreferencesWindow().isVisible());
    e.getPreferencesWindow().closeButtonPressed();

    // Escape stops a running analysis; the results on screen stay.
    juce::Array<juce::File> longFiles;
    for (int i = 0; i < 2; ++i)
        longFiles.add(audioFile("long" + juce::String(i) + ".wav", 120.0, i + 5));
    e.startAnalysis(longFiles);
    ASSERT_TRUE(e.isAnalysing());
    // Escape ends the analysis at once. The counter still shows the Keys results at 2/3, where the
    // paging left them.
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(e.isAnalysing());
    runMessageLoop(100);
    EXPECT_FALSE(e.getBatch().isBatchStarted());
    EXPECT_EQ(counterText(), "2/3");
}

TEST_F(AMX2EditorTest, ProgressNamesTheFileAndTheTimeAndAnalyzeWaits)
{
    juce::Array<juce::File> files;
    for (int i = 0; i < 3; ++i)
        files.add(audioFile("long" + juce::String(i) + ".wav", 60.0, i + 5));
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    auto& e = makeEditor();
    auto& analyze = control<juce::Button>("analyzeButton");
    EXPECT_TRUE(analyze.isEnabled());

    e.startAnalysis(files);
    // An arrival during a running batch queues behind it, and Analyze is disabled while work runs.
    e.analyseArrival(files[0]); // waits its turn
    EXPECT_FALSE(analyze.isEnabled());
    // Every text shown until the third file starts: a loaded machine may finish a file between
    // two looks, so the test asks for two files seen, each named with its place.
    std::set<int> placesSeen;
    ASSERT_TRUE(runUntil(
        [&]
        {
            const auto text = e.getOverallProgressBar().getText();
            for (int place = 1; place <= 3; ++place)
                if (text.startsWith(juce::String(place) + " of 3: long" + juce::String(place - 1) + ".wav"))
                {
                    placesSeen.insert(place);
                    EXPECT_TRUE(text.contains(" elapsed")) << text;
                    EXPECT_TRUE(text.endsWith("1 more waiting")) << text;
                }
            return placesSeen.size() >= 2;
        },
        60000));

    e.cancelAnalysis();
    runMessageLoop(100);
    // Cancelling clears the progress text and enables Analyze again.
    EXPECT_EQ(e.getOverallProgressBar().getText(), "");
    EXPECT_TRUE(analyze.isEnabled());
}

TEST_F(AMX2EditorTest, AlbumViewShowsTheRunAsTheFolderTableSortsAndOpensFiles)
{
    audioFile("Album/01 Loud.wav", 11.0, 1);
    audioFile("Album/02 Soft.wav", 11.0, 2);
    audioFile("Album/03 Mid.flac", 11.0, 3);
    const auto album = audio.get().getChildFile("Album");
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    auto& e = makeEditor();
    e.analyseArrival(album);
    ASSERT_TRUE(waitForCollection());
    const auto& results = e.getDisplayedResults();
    ASSERT_EQ(results.size(), 3u);

    click("albumViewButton");
    EXPECT_TRUE(e.isShowingAlbumView());
    EXPECT_TRUE(control("albumView").isVisible());
    EXPECT_FALSE(control("viewport").isVisible());
    auto& view = e.getAlbumView();
    // The caption is built here from the same album DR and album figures the view uses, so the
    // expected text follows the real measurements.
    const auto albumDr = albumDrValue(results);
    ASSERT_TRUE(albumDr.has_value());
    std::vector<const AnalysisResult*> members;
    for (const auto& r : results)
        members.push_back(&r);
    const auto figures = AlbumFigures::measure(members);
    EXPECT_EQ(view.getCaption(), album.getFullPathName() + "      Official EP/Album DR: " + juce::String(*albumDr)
                                     + "\nAlbum  Integrated Loudness: " + juce::String(figures.integratedLoudness, 2)
                                     + " LUFS     LRA: " + juce::String(figures.loudnessRange, 2)
                                     + " LU     Max. TPL: " + juce::String(figures.truePeakLevel, 2)
                                     + " dBTP     Max. SPPM: " + juce::String(figures.samplePeakLevel, 2) + " dBFS");
    // The album's loudness line sits between the caption and the table.
    auto* figuresLine = view.findChildWithID("albumFigures");
    auto* captionLine = view.findChildWithID("albumCaption");
    ASSERT_TRUE(figuresLine != nullptr && captionLine != nullptr);
    EXPECT_TRUE(figuresLine->isVisible());
    EXPECT_GT(figuresLine->getHeight(), 0);
    // The figures line lies between the bottom of the caption and the top of the list.
    EXPECT_GE(figuresLine->getY(), captionLine->getBottom());
    EXPECT_LE(figuresLine->getBottom(), view.getListBox().getY());
    auto& list = view.getListBox();
    ASSERT_EQ(list.getModel()->getNumRows(), 3);

    // The columns of the stored layout, their short names as the folder log prints them.
    const auto layout = TableLayout::fromText(AMX2Data::getInstance()->getTableTree()[IDs::tableListLayout]);
    auto& header = list.getHeader();
    juce::StringArray expectedNames, shownNames;
    for (const auto& column : layout.columns)
        if (column.visible)
            expectedNames.add(findCatalogueColumn(column.id)->shortName);
    for (int i = 0; i < header.getNumColumns(true); ++i)
        shownNames.add(header.getColumnName(header.getColumnIdOfIndex(i, true)));
    EXPECT_EQ(shownNames, expectedNames);

    // A click on the DR column sorts by value, both ways.
    const int drColumn = expectedNames.indexOf(findCatalogueColumn(columnId(dynamicRange, joint))->shortName) + 1;
    ASSERT_GT(drColumn, 0);
    for (const bool forwards : { true, false })
    {
        header.setSortColumnId(drColumn, forwards);
        runMessageLoop(20);
        for (int row = 1; row < 3; ++row)
        {
            const auto previous = results[view.getResultOfRow(row - 1)].combinedValues[dynamicRange];
            const auto current = results[view.getResultOfRow(row)].combinedValues[dynamicRange];
            // Neighbouring rows are compared on rounded DR, as the column shows it, so results
            // with the same rounded value may come in either order.
            EXPECT_TRUE(forwards ? std::round(previous) <= std::round(current)
                                 : std::round(previous) >= std::round(current))
                << previous << " " << current;
        }
    }

    // Copied as tab-delimited text in the shown order.
    e.copyToClipboard();
    const auto copied = juce::StringArray::fromLines(juce::SystemClipboard::getTextFromClipboard().trimEnd());
    // Four lines: the header row followed by the three files. Each row starts with the file name
    // without its extension.
    ASSERT_EQ(copied.size(), 4);
    EXPECT_EQ(copied[0], expectedNames.joinIntoString("\t"));
    EXPECT_TRUE(copied[1].startsWith(results[view.getResultOfRow(0)].file.getFileNameWithoutExtension() + "\t"));

    // A double click opens that file's page.
    const auto target = view.getResultOfRow(2);
    // A double click on row 2 with a click count of 2 leaves the album view and shows the report
    // page of that row's result.
    list.getModel()->cellDoubleClicked(2, 1,
                                       juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f,
                                                        0.0f, 0.0f, 0.0f, 0.0f, &list, &list, juce::Time(), {},
                                                        juce::Time(), 2, false));
    EXPECT_FALSE(e.isShowingAlbumView());
    EXPECT_EQ(e.getCurrentIndex(), (int) target);
    EXPECT_TRUE(e.getShownReport().getText().contains(results[target].file.getFileName()));

    // Ctrl+C on the report copies it as the log has it.
    EXPECT_TRUE(e.keyPressed(juce::KeyPress('c', juce::ModifierKeys::commandModifier, 0)));
    // The report is copied with CRLF turned into LF.
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), e.getCurrentReportText().replace("\r\n", "\n"));
}

TEST_F(AMX2EditorTest, GraphViewDrawsTheShownFileAndPagesWithIt)
{
    audioFile("Graphs/01 Loud.wav", 11.0, 1);
    audioFile("Graphs/02 Soft.flac", 12.0, 2);
    settings().setProperty(IDs::openLogFileAfterAnalysis, false, nullptr);
    settings().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    auto& e = makeEditor();

    // Before any analysis the view only says what it will show.
    click("graphViewButton");
    // Before any analysis the graph view has no result. It takes the viewport's bounds, and the
    // report and album views are hidden.
    EXPECT_EQ(e.getShownView(), AMX2Editor::View::graph);
    EXPECT_FALSE(e.getGraphView().getResult().has_value());
    EXPECT_TRUE(control("graphView").isVisible());
    EXPECT_FALSE(control("viewport").isVisible());
    EXPECT_FALSE(control("albumView").isVisible());
    EXPECT_EQ(control("graphView").getBounds(), e.getViewport().getBounds());
    // The three-part switch stays clear of Next.
    EXPECT_GT(control("reportViewButton").getX(), control("nextButton").getRight());
    EXPECT_EQ(control("graphViewButton").getX(), control("reportViewButton").getRight());
    EXPECT_EQ(control("albumViewButton").getX(), control("graphViewButton").getRight());

    e.analyseArrival(audio.get().getChildFile("Graphs"));
    ASSERT_TRUE(waitForCollection());
    const auto& results = e.getDisplayedResults();
    ASSERT_EQ(results.size(), 2u);
    // The graph view stays chosen when new results arrive.
    EXPECT_EQ(e.getShownView(), AMX2Editor::View::graph);

    // Each page draws its own file, as the command line's PNG of it would.
    const auto shows = [&](size_t index)
    {
        const auto& shown = e.getGraphView().getResult();
        if (!shown.has_value() || shown->file != results[index].file)
            return false;
        auto& view = control("graphView");
        // The view must draw exactly what renderLoudnessGraph draws for that result at the view's
        // current size, pixel for pixel.
        return sameImage(snapshotOf(view), renderLoudnessGraph(results[index], view.getWidth(), view.getHeight()));
    };
    EXPECT_TRUE(shows(0));
    click("nextButton");
    EXPECT_TRUE(shows(1));
    // Left pages back like Previous, and the graph view stays shown.
    EXPECT_TRUE(e.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_TRUE(shows(0));
    EXPECT_EQ(e.getShownView(), AMX2Editor::View::graph);

    // It grows with the window, and the report is one click away.
    e.setSize(1400, 1000);
    EXPECT_EQ(control("graphView").getBounds(), e.getViewport().getBounds());
    // After the resize the view still fills the viewport's bounds and is redrawn at its new size.
    EXPECT_TRUE(shows(0));
    click("reportViewButton");
    EXPECT_TRUE(control("viewport").isVisible());
    EXPECT_FALSE(control("graphView").isVisible());
    EXPECT_TRUE(e.getShownReport().getText().contains("01 Loud.wav"));
}
