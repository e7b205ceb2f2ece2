// The desktop program on a display of its own under a real window manager (openbox), asked
// through the X server what a user sees: which windows are mapped, their titles and sizes. Files
// are dropped on it through XDND as a file manager drops them, and handed to it by further starts
// of the program.
#include "AudioFixtures.h"
#include "ProgramRunner.h"
#include "TestFolders.h"
#include "VirtualDesktop.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
const juce::File program(AMPLISCAN_TEST_PROGRAM);
const juce::File dragSource(AMPLISCAN_TEST_DRAG_SOURCE);
const juce::String mainTitle = "^Vorn Ampliscan ZuDE$";
const juce::String preferencesTitle = "^Preferences$";
const juce::String messageTitle = "^Ampliscan ZuDE$";

// PATH with an xdg-open that opens nothing: the logs the program opens need no viewer here.
class ScopedFakeOpener
{
public:
    ScopedFakeOpener()
    {
        const auto script = bin.get().getChildFile("xdg-open");
        script.replaceWithText("#!/bin/sh\nexit 0\n", false, false, "\n");
        script.setExecutePermission(true);
    }

private:
    ScopedTemporaryFolder bin;
    ScopedEnvironmentVariable path { "PATH", bin.get().getFullPathName() + ":"
                                                 + juce::SystemStats::getEnvironmentVariable("PATH", {}) };
};

class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.getDisplayName().isNotEmpty()) << "Xvfb did not start (tools/install-dependencies.sh)";
        ASSERT_TRUE(desktop.hasWindowManager()) << "openbox did not start (tools/install-dependencies.sh)";
    }

    // Starts the program and waits until its window is mapped and framed; its window id.
    juce::String start(std::unique_ptr<ProgramProcess>& process, const juce::StringArray& arguments = {})
    {
        diagnosticLogFile().deleteFile();
        process = std::make_unique<ProgramProcess>(program, arguments);
        if (!process->waitForLog([](const juce::String& log) { return log.contains("initialise end"); }))
            return {};
        const auto window = desktop.waitForWindow(mainTitle);
        juce::Thread::sleep(500); // the window manager frames it
        return window;
    }

    // The gear sits at the left end of the window's bottom row.
    void clickGear(const juce::String& window)
    {
        const auto bounds = desktop.geometry(window);
        desktop.click(window, 25, bounds.getHeight() - 20);
    }

    juce::File settingsFile() const
    {
        return home.get().getChildFile(".config/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings");
    }

    juce::String storedSettings() const { return settingsFile().loadFileAsString(); }

    // Settings as a user left them: the global tree's attributes given.
    void storeSettings(const juce::StringPairArray& global) const
    {
        juce::XmlElement tree("appDataTree");
        auto* globalTree = tree.createNewChildElement("globalTree");
        for (const auto& key : global.getAllKeys())
            globalTree->setAttribute(key, global[key]);
        settingsFile().getParentDirectory().createDirectory();
        juce::PropertiesFile properties(settingsFile(), {});
        properties.setValue("propId", &tree);
        ASSERT_TRUE(properties.saveIfNeeded());
    }

    // The pointer first, then the click: a click that comes with the pointer's arrival can go
    // unnoticed by a button.
    void moveAndClick(const juce::String& window, int x, int y)
    {
        desktop.run({ "xdotool", "mousemove", "--window", window, juce::String(x), juce::String(y) });
        desktop.run({ "xdotool", "click", "1" });
    }

    // A click on a control of the window, repeated until the window it opens is mapped; that
    // window's id.
    juce::String clickFor(const juce::String& window, int x, int y, const juce::String& opensTitle)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            moveAndClick(window, x, y);
            const auto opened = desktop.waitForWindow(opensTitle, 3000);
            if (opened.isNotEmpty())
                return opened;
        }
        return {};
    }

    // An album of two tracks in a fresh folder.
    juce::File writeAlbum(const juce::String& name)
    {
        const auto album = audio.get().getChildFile(name);
        album.createDirectory();
        const AudioFixtures::PcmLayout layout;
        for (int i = 0; i < 2; ++i)
            AudioFixtures::writeWav(album.getChildFile("Track " + juce::String(i + 1) + ".wav"),
                                    AudioFixtures::music(layout, 11.0, 30 + i), layout);
        return album;
    }

    ScopedTemporaryFolder audio;

    // Drops the paths (or, with --text, text) on the window's report area, as a file manager
    // does; false when the window did not finish the drop.
    bool drop(const juce::String& window, const std::vector<std::string>& pathsOrOptions)
    {
        std::vector<std::string> arguments { window.toStdString(), "400", "400" };
        if (!pathsOrOptions.empty() && pathsOrOptions.front() == "--text")
            arguments.insert(arguments.begin(), pathsOrOptions.begin(), pathsOrOptions.end());
        else
            arguments.insert(arguments.end(), pathsOrOptions.begin(), pathsOrOptions.end());
        return ProgramProcess::withArgumentBytes(dragSource, arguments)->waitForExit(150000) == 0;
    }

    // Waits for a line of the diagnostic log.
    bool logged(ProgramProcess& process, const juce::String& message, int timeoutMs = 30000)
    {
        return process.waitForLog([&](const juce::String& log) { return diagnosticMessages(log).contains(message); },
                                  timeoutMs);
    }

    // Waits for the message box the program shows, and closes it with Return as a user would.
    bool closeMessage()
    {
        const auto box = desktop.waitForWindow(messageTitle);
        if (box.isEmpty())
            return false;
        desktop.key(box, "Return");
        return desktop.waitUntilGone(messageTitle);
    }

    static juce::String logLine(const juce::File& file, const juce::String& logName)
    {
        return "created log file: " + file.getSiblingFile(logName).getFullPathName();
    }

    ScopedTemporaryHome home;
    VirtualDesktop desktop;
    ScopedEnvironmentVariable display { "DISPLAY", desktop.getDisplayName() };
};

// An 11-second music-like WAV at name below folder, its folders made; the seed varies its course.
juce::File writeTrack(const juce::File& folder, const juce::String& name, juce::int64 seed)
{
    const AudioFixtures::PcmLayout layout;
    const auto file = folder.getChildFile(name);
    file.getParentDirectory().createDirectory();
    return AudioFixtures::writeWav(file, AudioFixtures::music(layout, 11.0, seed), layout);
}

// A WAV of zeros that takes long to measure, written in no time: its samples are a hole in the
// file.
juce::File writeLongSilence(const juce::File& file, double seconds)
{
    const AudioFixtures::PcmLayout layout;
    const auto dataSize = (juce::int64)(seconds * layout.sampleRate) * layout.numChannels * 2;
    AudioFixtures::WavOptions options;
    options.claimedDataSize = dataSize;
    const auto header = AudioFixtures::makeWav(layout, {}, options);
    AudioFixtures::writeBytes(file, header);
    const auto size = (off_t) header.getSize() + (off_t) dataSize;
    return truncate(file.getFullPathName().toRawUTF8(), size) == 0 ? file : juce::File();
}
} // namespace

TEST_F(DesktopTest, OnlyTheMainWindowIsMappedAndPreferencesOpenCloseAndKeepTheirPlace)
{
    std::unique_ptr<ProgramProcess> process;
    auto window = start(process);
    ASSERT_TRUE(window.isNotEmpty());

    // At start: the main window alone, with its title where task bars read it.
    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));
    EXPECT_TRUE(desktop.visibleWindows(preferencesTitle).joinIntoString("").isEmpty());
    EXPECT_TRUE(desktop.run({ "xprop", "-id", window, "_NET_WM_NAME" }).contains("\"Vorn Ampliscan ZuDE\""));

    // However far it is shrunk, the content stays at its minimum.
    desktop.run({ "xdotool", "windowsize", window, "300", "200" });
    juce::Thread::sleep(500);
    EXPECT_EQ(desktop.geometry(window).getWidth(), 816);
    EXPECT_EQ(desktop.geometry(window).getHeight(), 588);

    // The gear opens the preferences at their stored size; the window manager's close button
    // (wmctrl -c asks for it the same way) and Alt+F4 close them again.
    clickGear(window);
    auto preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    EXPECT_EQ(desktop.geometry(preferences).getWidth(), 655);
    EXPECT_EQ(desktop.geometry(preferences).getHeight(), 420);
    EXPECT_TRUE(desktop.run({ "xprop", "-id", preferences, "_NET_WM_NAME" }).contains("\"Preferences\""));
    desktop.run({ "xdotool", "windowsize", preferences, "300", "200" });
    juce::Thread::sleep(500);
    EXPECT_EQ(desktop.geometry(preferences).getWidth(), 655);
    EXPECT_EQ(desktop.geometry(preferences).getHeight(), 420);
    desktop.run({ "wmctrl", "-c", "Preferences" });
    EXPECT_TRUE(desktop.waitUntilGone(preferencesTitle));
    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));

    clickGear(window);
    preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    desktop.run({ "xdotool", "windowsize", preferences, "760", "520" });
    const auto resized = desktop.waitForSize(preferences, { 760, 520 });
    EXPECT_EQ(resized.getWidth(), 760);
    EXPECT_EQ(resized.getHeight(), 520);
    desktop.key(preferences, "alt+F4");
    EXPECT_TRUE(desktop.waitUntilGone(preferencesTitle));
    EXPECT_FALSE(desktop.visibleWindows(mainTitle).joinIntoString("").trim().isEmpty());
    EXPECT_EQ(process->quit(), 0);

    const auto settings = storedSettings();
    EXPECT_TRUE(settings.contains("prefWindowWidth=\"760\"")) << settings;
    EXPECT_TRUE(settings.contains("prefWindowHeight=\"520\"")) << settings;
    EXPECT_TRUE(settings.contains("editorWidth=\"816\"")) << settings;
    EXPECT_TRUE(settings.contains("editorHeight=\"588\"")) << settings;

    // The next start: still only the main window, and the preferences come back as they were
    // left, where they were left.
    window = start(process);
    ASSERT_TRUE(window.isNotEmpty());
    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));
    clickGear(window);
    preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    juce::Thread::sleep(300);
    const auto reopened = desktop.geometry(preferences);
    EXPECT_EQ(reopened.getWidth(), 760);
    EXPECT_EQ(reopened.getHeight(), 520);
    EXPECT_LE(std::abs(reopened.getX() - resized.getX()), 2) << reopened.toString() << " " << resized.toString();
    EXPECT_LE(std::abs(reopened.getY() - resized.getY()), 2) << reopened.toString() << " " << resized.toString();
    EXPECT_EQ(process->quit(), 0);
}

TEST_F(DesktopTest, KeysAndTheClipboardWorkAsTheUserTypesThem)
{
    ScopedTemporaryFolder audio;
    const auto album = audio.get().getChildFile("Key Album");
    const AudioFixtures::PcmLayout layout;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = album.getChildFile("Track " + juce::String(i + 1) + ".wav");
        ASSERT_TRUE(album.createDirectory().wasOk());
        AudioFixtures::writeWav(file, AudioFixtures::music(layout, 11.0, 20 + i), layout);
    }
    const auto single =
        AudioFixtures::writeWav(audio.get().getChildFile("Typed.wav"), AudioFixtures::music(layout, 11.0, 7), layout);
    ScopedFakeOpener opener;

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process, { album.getFullPathName() });
    ASSERT_TRUE(window.isNotEmpty());
    ASSERT_TRUE(process->waitForLog([](const juce::String& log) { return log.contains("created log file"); }));
    juce::Thread::sleep(300);

    // Right pages on; Ctrl+C copies the report shown.
    desktop.key(window, "Right");
    desktop.key(window, "ctrl+c");
    auto copied = desktop.clipboard();
    EXPECT_TRUE(copied.contains("File Name:") && copied.contains("Track 2")) << copied;
    EXPECT_FALSE(copied.contains("\r")) << copied;
    desktop.key(window, "Page_Down");
    desktop.key(window, "ctrl+c");
    EXPECT_TRUE(desktop.clipboard().contains("Track 3"));

    // The album view, copied as a table: a header line and a line per track.
    const auto bounds = desktop.geometry(window);
    desktop.click(window, bounds.getWidth() - 40, bounds.getHeight() - 20);
    juce::Thread::sleep(300);
    desktop.key(window, "ctrl+c");
    copied = desktop.clipboard();
    const auto lines = juce::StringArray::fromLines(copied.trimEnd());
    ASSERT_EQ(lines.size(), 4) << copied;
    EXPECT_TRUE(lines[0].startsWith("File Name\t")) << copied;
    EXPECT_TRUE(lines[1].startsWith("Track 1\t")) << copied;

    // Ctrl+, opens the preferences; Ctrl+O the folder chooser (JUCE's own without zenity).
    desktop.key(window, "ctrl+comma");
    EXPECT_TRUE(desktop.waitForWindow(preferencesTitle).isNotEmpty());
    desktop.run({ "wmctrl", "-c", "Preferences" });
    EXPECT_TRUE(desktop.waitUntilGone(preferencesTitle));
    desktop.key(window, "ctrl+o");
    const auto chooser = desktop.waitForWindow("^Select Folder$");
    ASSERT_TRUE(chooser.isNotEmpty());
    desktop.key(chooser, "Escape");
    EXPECT_TRUE(desktop.waitUntilGone("^Select Folder$"));

    // A path typed into the file row and Return: that file is analysed and logged.
    desktop.click(window, 400, 79);
    juce::Thread::sleep(200);
    desktop.run({ "xdotool", "key", "--clearmodifiers", "ctrl+a" });
    desktop.run({ "xdotool", "type", "--delay", "2", single.getFullPathName() });
    desktop.run({ "xdotool", "key", "Return" });
    EXPECT_TRUE(process->waitForLog(
        [&](const juce::String& log)
        { return log.contains("created log file: " + single.getSiblingFile("Typed_log.txt").getFullPathName()); }));
    EXPECT_EQ(process->quit(), 0);
}

namespace
{
// Asks until the condition holds, for up to 5 s.
bool eventually(const std::function<bool()>& condition)
{
    for (int waited = 0; waited < 5000; waited += 100, juce::Thread::sleep(100))
        if (condition())
            return true;
    return false;
}

// Pixels of the note red (Palette::warningRedOnLight and its antialiased edges) within an area.
int notePixelsIn(const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            count += c.getRed() > 140 && c.getGreen() < 90 && c.getBlue() < 90 ? 1 : 0;
        }
    return count;
}
} // namespace

TEST_F(DesktopTest, AFileCutShortIsMarkedOnItsPageAndItsAlbumRow)
{
    ScopedTemporaryFolder audio;
    const auto album = audio.get().getChildFile("Cut Album");
    ASSERT_TRUE(album.createDirectory().wasOk());
    const AudioFixtures::PcmLayout layout;
    AudioFixtures::writeWav(album.getChildFile("01 Whole.wav"), AudioFixtures::music(layout, 11.0, 3), layout);
    // A copy that stopped after 11.2 of the 30 s its header announces.
    const auto samples = AudioFixtures::music(layout, 11.2, 4);
    AudioFixtures::WavOptions options;
    options.claimedDataSize = (juce::int64)(30.0 * layout.sampleRate) * 4;
    AudioFixtures::writeWav(album.getChildFile("02 Cut.wav"), samples, layout, options);
    ScopedFakeOpener opener;

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process, { album.getFullPathName() });
    ASSERT_TRUE(window.isNotEmpty());
    ASSERT_TRUE(process->waitForLog([](const juce::String& log) { return log.contains("created log file"); }));
    const auto reportArea = juce::Rectangle<int>(0, 210, 816, 320);

    // The whole file's page: no red. The cut one's: its note, in red, under its length.
    desktop.key(window, "ctrl+c");
    EXPECT_TRUE(desktop.clipboard().contains("01 Whole"));
    EXPECT_EQ(notePixelsIn(desktop.capture(window), reportArea), 0);
    desktop.key(window, "Right");
    desktop.key(window, "ctrl+c");
    const auto copied = desktop.clipboard();
    EXPECT_TRUE(copied.contains("Duration:      0:00:11.2\nNote:          Cut short: holds 0:11.2 of 0:30.0\n"))
        << copied;
    EXPECT_TRUE(eventually([&] { return notePixelsIn(desktop.capture(window), reportArea) > 200; }));

    // The album view marks the cut file's row, and only that row.
    const auto bounds = desktop.geometry(window);
    desktop.click(window, bounds.getWidth() - 40, bounds.getHeight() - 20);
    desktop.key(window, "ctrl+c");
    const auto table = juce::StringArray::fromLines(desktop.clipboard().trimEnd());
    ASSERT_GE(table.size(), 3) << table.joinIntoString("\n");
    ASSERT_TRUE(table[2].startsWith("02 Cut\t")) << table.joinIntoString("\n");
    EXPECT_EQ(table[table.size() - 1], "02 Cut.wav\tCut short: holds 0:11.2 of 0:30.0");
    // A red bar 4 pixels wide at the left end of one row 22 pixels high.
    const juce::Rectangle<int> rowStarts { 0, 200, 24, 360 };
    EXPECT_TRUE(eventually([&] { return notePixelsIn(desktop.capture(window), rowStarts) > 0; }));
    const auto barPixels = notePixelsIn(desktop.capture(window), rowStarts);
    EXPECT_GE(barPixels, 4 * 18) << "no red bar at the cut file's row";
    EXPECT_LE(barPixels, 4 * 26) << "more than one row marked";
    EXPECT_EQ(process->quit(), 0);
}

TEST_F(DesktopTest, APathOnTheCommandLineThatNamesNothingIsShownToTheUser)
{
    const auto missing = home.get().getChildFile("No Such Album");
    std::unique_ptr<ProgramProcess> process;
    ASSERT_TRUE(start(process, { missing.getFullPathName() }).isNotEmpty());
    const auto message = desktop.waitForWindow("^Ampliscan ZuDE$");
    EXPECT_TRUE(message.isNotEmpty());
    EXPECT_EQ(process->quit(), 0);
}

// The default alternate folder of many systems does not exist. The message names the system's
// reason and offers "Save As..."; "Add & Save" then names the analysis' own log in its dialog,
// writes it and says where.
TEST_F(DesktopTest, ALogThatCannotBeWrittenIsSavedElsewhereAndProjectDataNamesItsLog)
{
    const auto album = writeAlbum("Album");
    const auto missingDesktop = home.get().getChildFile("Desktop");
    juce::StringPairArray global;
    global.set("writeLogFileToExternalFolder", "1");
    global.set("loadedAlternateLogFolder", missingDesktop.getFullPathName());
    storeSettings(global);
    ScopedFakeOpener opener;

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process, { album.getFullPathName() });
    ASSERT_TRUE(window.isNotEmpty());
    const auto failure = desktop.waitForWindow("^Ampliscan ZuDE$");
    ASSERT_TRUE(failure.isNotEmpty());
    EXPECT_TRUE(process->waitForLog(
        [&](const juce::String& log)
        {
            return log.contains("ERROR: log file folder " + missingDesktop.getFullPathName()
                                + ": No such file or directory");
        }));

    // "S" chooses "Save As...": the chooser suggests the log's name in a folder that exists
    // (home, here), and Return saves it there.
    desktop.key(failure, "s");
    const auto chooser = desktop.waitForWindow("^Save Log File As$");
    ASSERT_TRUE(chooser.isNotEmpty());
    desktop.key(chooser, "Return");
    const auto saved = home.get().getChildFile("Album_log.txt");
    EXPECT_TRUE(process->waitForLog([&](const juce::String& log)
                                    { return log.contains("created log file: " + saved.getFullPathName()); }));
    EXPECT_TRUE(saved.loadFileAsString().startsWith("\r\nFolder Path:   " + album.getFullPathName()));
    EXPECT_TRUE(desktop.waitUntilGone("^Save Log File As$"));
    EXPECT_TRUE(desktop.waitUntilGone("^Ampliscan ZuDE$"));

    // The folder exists now. Project Data > Add & Save: the dialog opens for the analysis' own log.
    ASSERT_TRUE(missingDesktop.createDirectory());
    const auto bounds = desktop.geometry(window);
    const auto menu = clickFor(window, bounds.getWidth() - 30, 161, "^menu$");
    ASSERT_TRUE(menu.isNotEmpty());
    const auto menuBounds = desktop.geometry(menu);
    const auto dialog = clickFor(menu, 30, menuBounds.getHeight() * 3 / 4, "^Enter Project Data$");
    ASSERT_TRUE(dialog.isNotEmpty());
    // The fields sit above the buttons: a click into the first one, and the date typed.
    const auto dialogBounds = desktop.geometry(dialog);
    desktop.click(dialog, dialogBounds.getWidth() / 2, dialogBounds.getHeight() - 182);
    desktop.run({ "xdotool", "type", "--delay", "20", "2026-12-12" });
    const auto confirmation =
        clickFor(dialog, dialogBounds.getWidth() / 2 - 50, dialogBounds.getHeight() - 36, "^Ampliscan ZuDE$");
    ASSERT_TRUE(confirmation.isNotEmpty());
    const auto log = missingDesktop.getChildFile("Album_log.txt");
    const auto written = log.loadFileAsString();
    EXPECT_TRUE(written.startsWith("\r\nProject Date:  2026-12-12\r\n\r\nFolder Path:   " + album.getFullPathName()))
        << written;
    desktop.key(confirmation, "Return");
    EXPECT_TRUE(desktop.waitUntilGone("^Ampliscan ZuDE$"));
    EXPECT_EQ(process->quit(), 0);
}

// The question names what Reset keeps, and OK keeps it: the studio block and the alternate log
// folder survive, the log options return to their factory values.
TEST_F(DesktopTest, ResetSettingsKeepsTheStudioBlockAndTheAlternateFolder)
{
    const auto logs = home.get().getChildFile("Logs");
    juce::StringPairArray global;
    global.set("studioName", "Room 5");
    global.set("engineerName", "Ann");
    global.set("loadedAlternateLogFolder", logs.getFullPathName());
    global.set("writeLogFileToExternalFolder", "1");
    global.set("exportFormat", "1");
    storeSettings(global);

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process);
    ASSERT_TRUE(window.isNotEmpty());
    clickGear(window);
    const auto preferences = desktop.waitForWindow(preferencesTitle);
    ASSERT_TRUE(preferences.isNotEmpty());
    // The Info tab, then its right-hand button.
    moveAndClick(preferences, 240, 15);
    const auto question =
        clickFor(preferences, desktop.geometry(preferences).getWidth() * 5 / 6, 50, "^Reset Settings$");
    ASSERT_TRUE(question.isNotEmpty());
    desktop.key(question, "Return");
    EXPECT_TRUE(desktop.waitUntilGone("^Reset Settings$"));
    EXPECT_EQ(process->quit(), 0);

    const auto settings = storedSettings();
    EXPECT_TRUE(settings.contains("studioName=\"Room 5\"")) << settings;
    EXPECT_TRUE(settings.contains("engineerName=\"Ann\"")) << settings;
    EXPECT_TRUE(settings.contains("loadedAlternateLogFolder=\"" + logs.getFullPathName() + "\"")) << settings;
    EXPECT_TRUE(settings.contains("writeLogFileToExternalFolder=\"0\"")) << settings;
    EXPECT_TRUE(settings.contains("exportFormat=\"0\"")) << settings;
}

TEST_F(DesktopTest, DropsAreTakenTogetherRefusedWithAReasonAndNeverStopWorking)
{
    ScopedTemporaryFolder audio;
    auto track = [&](const juce::String& name, juce::int64 seed) { return writeTrack(audio.get(), name, seed); };
    const auto song = track("song.wav", 1);
    const auto other = track("other.wav", 2);
    // Every byte a name may hold comes through the drop's address list.
    const auto odd = track("Odd Names /01 Heartbeat (12\" Mix) 'x' \\ $HOME %41 \xc3\xa9 +.wav", 3);
    track("Album/01 One.wav", 4);
    track("Album/02 Two.wav", 5);
    track("Second Album/01 One.wav", 6);
    const auto album = audio.get().getChildFile("Album");
    const auto secondAlbum = audio.get().getChildFile("Second Album");
    const auto notes = audio.get().getChildFile("notes.txt");
    ASSERT_TRUE(notes.replaceWithText("not audio"));
    const auto longSilence = writeLongSilence(audio.get().getChildFile("long.wav"), 7200.0);
    ASSERT_TRUE(longSilence.existsAsFile());
    ScopedFakeOpener opener;

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process);
    ASSERT_TRUE(window.isNotEmpty());
    const auto path = [](const juce::File& f) { return f.getFullPathName().toStdString(); };

    // A file of another kind: refused, and the message says which and why.
    ASSERT_TRUE(drop(window, { path(notes) }));
    EXPECT_TRUE(logged(*process, "message: Only audio files and folders can be analysed. Not taken: |  | Not an "
                                 "audio file this program reads: | "
                                     + notes.getFullPathName()));
    EXPECT_TRUE(desktop.waitForWindow(messageTitle).isNotEmpty());
    ASSERT_TRUE(closeMessage());

    // The next drop on the same spot is taken.
    ASSERT_TRUE(drop(window, { path(song) }));
    EXPECT_TRUE(logged(*process, logLine(song, "song_log.txt")));

    // Several together: one analysis, the folder an album; what cannot be taken is named.
    ASSERT_TRUE(drop(window, { path(album), path(other), path(notes) }));
    EXPECT_TRUE(logged(*process, "dropped: 2 file(s) and folder(s)"));
    EXPECT_TRUE(logged(*process, logLine(album.getChildFile("x"), "Album_log.txt")));
    EXPECT_TRUE(logged(*process, logLine(other, "other_log.txt")));
    ASSERT_TRUE(closeMessage());

    // Text is refused, and file drops go on working after it.
    ASSERT_TRUE(drop(window, { "--text", "some words" }));
    EXPECT_TRUE(logged(*process, "message: Only audio files and folders can be analysed, not text: |  | some words"));
    ASSERT_TRUE(closeMessage());
    ASSERT_TRUE(drop(window, { path(odd) }));
    EXPECT_TRUE(logged(*process, logLine(odd, odd.getFileNameWithoutExtension() + "_log.txt")));

    // A drop during an analysis replaces it: the path row and the log are the new drop's.
    ASSERT_TRUE(drop(window, { path(longSilence) }));
    EXPECT_TRUE(logged(*process, "dropped: 1 file(s) and folder(s)"));
    ASSERT_TRUE(drop(window, { path(secondAlbum) }));
    EXPECT_TRUE(logged(*process, logLine(secondAlbum.getChildFile("x"), "Second Album_log.txt")));
    EXPECT_EQ(process->quit(), 0);
    EXPECT_FALSE(longSilence.getSiblingFile("long_log.txt").exists());
    EXPECT_TRUE(storedSettings().contains("loadedAudioFolder=\"" + secondAlbum.getFullPathName() + "\""))
        << storedSettings();
}

TEST_F(DesktopTest, AWindowRunningTakesWhatFurtherStartsAreGivenAndNoSecondWindowOpens)
{
    ScopedTemporaryFolder audio;
    auto track = [&](const juce::String& name, juce::int64 seed) { return writeTrack(audio.get(), name, seed); };
    const auto a = track("a.wav", 1);
    const auto b = track("b.wav", 2);
    const auto odd = track("01 Heartbeat (12\" Mix) 'x' \\ $HOME \xc3\xa9 .wav", 3);
    const auto missing = audio.get().getChildFile("missing.wav");
    const auto notUtf8 = audio.get().getFullPathName().toStdString() + "/bad \xff.wav";
    ScopedFakeOpener opener;

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process);
    ASSERT_TRUE(window.isNotEmpty());
    const auto path = [](const juce::File& f) { return f.getFullPathName().toStdString(); };

    // Each further start hands its command line over and ends at once, without a window.
    auto handOver = [&](const std::vector<std::string>& arguments)
    {
        const auto second = ProgramProcess::withArgumentBytes(program, arguments);
        const auto before = juce::Time::getMillisecondCounter();
        const auto status = second->waitForExit(10000);
        EXPECT_LT(juce::Time::getMillisecondCounter() - before, 5000u);
        EXPECT_EQ(desktop.visibleWindows(mainTitle).size(), 1);
        return status;
    };

    // A selection: one analysis of both.
    EXPECT_EQ(handOver({ path(a), path(b) }), 0);
    EXPECT_TRUE(logged(*process, logLine(b, "b_log.txt")));
    EXPECT_TRUE(logged(*process, logLine(a, "a_log.txt")));

    // A path that names nothing: the running window says so, the start ends with status 1.
    EXPECT_EQ(handOver({ path(missing) }), 1);
    EXPECT_TRUE(logged(*process, "message: Nothing to analyse was found at: |  | " + missing.getFullPathName()));
    EXPECT_TRUE(desktop.waitForWindow(messageTitle).isNotEmpty());
    ASSERT_TRUE(closeMessage());

    EXPECT_EQ(handOver({ notUtf8, path(odd) }), 1);
    EXPECT_TRUE(logged(*process, "message: The file name is not valid UTF-8; rename the file to measure it: |  | "
                                     + audio.get().getFullPathName() + "/bad \\xff.wav"));
    EXPECT_TRUE(logged(*process, logLine(odd, odd.getFileNameWithoutExtension() + "_log.txt")));
    ASSERT_TRUE(closeMessage());

    // No paths at all: the window comes to the front.
    juce::ChildProcess otherWindow;
    ASSERT_TRUE(otherWindow.start(juce::StringArray { "env", "DISPLAY=" + desktop.getDisplayName(), "xmessage",
                                                      "-geometry", "1000x800+0+0", "another program" }));
    const auto other = desktop.waitForWindow("^xmessage$");
    ASSERT_TRUE(other.isNotEmpty());
    ASSERT_TRUE(desktop.activate(other));
    EXPECT_EQ(handOver({}), 0);
    bool inFront = false;
    for (int waited = 0; waited < 5000 && !inFront; waited += 100, juce::Thread::sleep(100))
        inFront = desktop.run({ "xdotool", "getactivewindow" }).trim().getLargeIntValue() == window.getLargeIntValue();
    EXPECT_TRUE(inFront);
    otherWindow.kill();

    EXPECT_EQ(desktop.managedWindowTitles(), juce::StringArray("Vorn Ampliscan ZuDE"));
    EXPECT_EQ(process->quit(), 0);
}

TEST_F(DesktopTest, PathsPastedIntoTheRowsAreAnalysedForWhatTheyName)
{
    ScopedTemporaryFolder audio;
    const AudioFixtures::PcmLayout layout;
    const auto album = audio.get().getChildFile("Pasted Album");
    ASSERT_TRUE(album.createDirectory().wasOk());
    AudioFixtures::writeWav(album.getChildFile("01 One.wav"), AudioFixtures::music(layout, 11.0, 1), layout);
    const auto empty = audio.get().getChildFile("No Audio Here");
    ASSERT_TRUE(empty.createDirectory().wasOk());
    ScopedFakeOpener opener;

    std::unique_ptr<ProgramProcess> process;
    const auto window = start(process);
    ASSERT_TRUE(window.isNotEmpty());
    auto typeIntoRow = [&](int y, const juce::String& text)
    {
        desktop.click(window, 400, y);
        juce::Thread::sleep(200);
        desktop.run({ "xdotool", "key", "--clearmodifiers", "ctrl+a" });
        desktop.run({ "xdotool", "type", "--delay", "2", text });
        desktop.run({ "xdotool", "key", "Return" });
    };

    // A folder's address in the file row: analysed as the folder, in folder mode.
    typeIntoRow(79, "file://" + album.getFullPathName().replace(" ", "%20"));
    EXPECT_TRUE(logged(*process, logLine(album.getChildFile("x"), "Pasted Album_log.txt")));

    // A quoted folder without audio in the folder row: named, and the album's results go.
    typeIntoRow(120, "'" + empty.getFullPathName() + "'");
    EXPECT_TRUE(logged(*process, "message: No audio files in " + empty.getFullPathName()));
    // The message box beside the main window.
    bool messageShown = false;
    for (int waited = 0; waited < 5000 && !messageShown; waited += 100, juce::Thread::sleep(100))
        messageShown = desktop.managedWindowTitles().size() == 2;
    EXPECT_TRUE(messageShown) << desktop.managedWindowTitles().joinIntoString("|");
    EXPECT_EQ(process->quit(), 0);
    EXPECT_TRUE(storedSettings().contains("analyzeFile=\"0\"")) << storedSettings();
}
