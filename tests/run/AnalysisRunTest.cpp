// One analysis run from inputs to logs, with the real batch and library: which files form which
// album, where each log lands and what it is named, and what the run hands back.
#include "AudioFixtures.h"
#include "TestFolders.h"

#include "data/ValueCatalogue.h"
#include "run/AnalysisRun.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

namespace
{
using namespace AudioFixtures;

class SilentUi : public LogWriter::Ui, private ProjectDataWindow
{
public:
    void showMessage(const juce::String&, const juce::String& text) override { messages.add(text); }
    bool offerSaveAs(const juce::String&, const juce::String& text) override
    {
        messages.add(text);
        return false;
    }
    void openDocument(const juce::File& document) override { opened.add(document); }
    juce::File chooseFileToSave(const juce::String&, const juce::File&) override { return {}; }
    ProjectDataWindow& getProjectDataWindow() override { return *this; }

    juce::StringArray messages;
    juce::Array<juce::File> opened;
    juce::StringPairArray projectFields; // what the project-data dialog is answered with
    int projectAnswer = 2;               // cancelled unless a test says otherwise

private:
    int run(const juce::String&, const juce::String&) override { return projectAnswer; }
    juce::String getFieldText(const juce::String& fieldName) const override { return projectFields[fieldName]; }
};

class AnalysisRunTest : public ::testing::Test
{
protected:
    // A music-like stereo file; each seed gives another level course and so another DR.
    juce::File audioFile(const juce::String& path, juce::int64 seed)
    {
        const PcmLayout layout;
        auto file = folder.get().getChildFile(path);
        file.getParentDirectory().createDirectory();
        const auto samples = music(layout, 10.5, seed);
        return file.hasFileExtension("flac") ? writeFlac(file, samples, layout) : writeWav(file, samples, layout);
    }

    static RunSettings logSettings()
    {
        auto settings = RunSettings::factory();
        settings.writeLogs = true;
        settings.table = TableLayout::catalogueOrder();
        return settings;
    }

    std::unique_ptr<AnalysisRun> run(const juce::Array<juce::File>& inputs, RunSettings settings = logSettings(),
                                     bool writeLogs = true)
    {
        auto analysis = std::make_unique<AnalysisRun>(settings, inputs);
        AnalysisBatch batch(2);
        analysis->start(batch);
        for (int waited = 0; !analysis->poll(batch) && waited < 300000; waited += 5)
            juce::Thread::sleep(5);
        EXPECT_TRUE(analysis->isFinished());
        if (writeLogs)
            analysis->writeLogs(writer);
        return analysis;
    }

    juce::StringArray logsIn(const juce::File& dir) const
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, "*_log*"))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    ScopedTemporaryFolder folder;
    SilentUi ui;
    LogWriter writer { ui };
};
} // namespace

TEST_F(AnalysisRunTest, EachFolderIsAnAlbumWithItsOwnLogAndAlbumDr)
{
    const auto volume = folder.get().getChildFile("Vol. 2");
    const auto other = folder.get().getChildFile("Other");
    audioFile("Vol. 2/01 Loud.wav", 1);
    audioFile("Vol. 2/02 Soft.flac", 2);
    audioFile("Other/01 Intro.wav", 3);
    audioFile("Other/02 Outro.wav", 4);
    const auto loose = audioFile("Singles/Single.wav", 5);

    const auto analysis = run({ volume, other, loose });
    ASSERT_EQ(analysis->getResults().size(), 5u);
    EXPECT_TRUE(analysis->getFailures().empty());
    ASSERT_EQ(analysis->getAlbums().size(), 2u);

    for (const auto& album : analysis->getAlbums())
    {
        SCOPED_TRACE(album.folder.getFullPathName());
        ASSERT_EQ(album.files.size(), 2u);
        std::vector<AnalysisResult> own;
        for (const auto index : album.files)
        {
            EXPECT_EQ(analysis->getResults()[index].file.getParentDirectory(), album.folder);
            own.push_back(analysis->getResults()[index]);
        }
        EXPECT_EQ(album.dynamicRange, albumDrValue(own));

        // The folder's whole name, in the folder, with its own files and album DR only.
        const auto log = album.folder.getChildFile(album.folder.getFileName() + "_log.txt").loadFileAsString();
        EXPECT_TRUE(log.startsWith("\r\nFolder Path:   " + album.folder.getFullPathName() + "\r\n")) << log;
        EXPECT_TRUE(log.contains("\r\nNumber of EP/Album Files: 2\r\n"));
        // The album's loudness lines follow its DR, so the lines before keep their places.
        EXPECT_TRUE(log.contains("\r\nOfficial EP/Album DR: " + juce::String(*album.dynamicRange)
                                 + "\r\nEP/Album Integrated Loudness: "));
        EXPECT_TRUE(log.endsWith(" dBFS"));
        for (const auto& r : analysis->getResults())
            EXPECT_EQ(log.contains(r.file.getFileNameWithoutExtension() + " |"),
                      r.file.getParentDirectory() == album.folder);
    }
    EXPECT_EQ(logsIn(volume), juce::StringArray("Vol. 2_log.txt"));
    EXPECT_EQ(logsIn(other), juce::StringArray("Other_log.txt"));
    // A file named on its own forms no album: its own log, no album line.
    for (size_t i = 0; i < analysis->getResults().size(); ++i)
        EXPECT_EQ(analysis->findAlbumOf(i) == nullptr, analysis->getResults()[i].file == loose);
    const auto singleLog = loose.getSiblingFile("Single_log.txt").loadFileAsString();
    EXPECT_TRUE(singleLog.startsWith("\r\nFile Name:     Single\r\n"));
    EXPECT_FALSE(singleLog.contains("Album"));
    // A file in an album shows its album's DR under its own report.
    EXPECT_TRUE(analysis->buildSingleFileReport(analysis->getAlbums()[0].files[0], 0).getText().contains("Album DR"));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.joinIntoString("|");

    // JSON: each album with its files, in the order the folders were given; no single album DR
    // for two albums.
    const auto json = juce::JSON::parse(analysis->buildJson());
    ASSERT_EQ(json["albums"].size(), 2);
    EXPECT_EQ(json["albums"][0]["folder"].toString(), volume.getFullPathName());
    EXPECT_EQ(json["albums"][1]["folder"].toString(), other.getFullPathName());
    EXPECT_EQ(json["albums"][1]["files"][1].toString(), other.getChildFile("02 Outro.wav").getFullPathName());
    EXPECT_EQ((int) json["albums"][1]["dynamicRange"], *analysis->getAlbums()[1].dynamicRange);
    EXPECT_TRUE(json["albumDR"].isVoid());
    EXPECT_EQ(json["files"].size(), 5);
}

TEST_F(AnalysisRunTest, ARecursiveScanLogsIntoTheAnalysedFolder)
{
    const auto album = folder.get().getChildFile("Box Set");
    audioFile("Box Set/Disc 1/01 A.wav", 1);
    audioFile("Box Set/Disc 2/01 B.wav", 2);

    auto settings = logSettings();
    settings.recursive = true;
    settings.searchDepth = 1;
    const auto analysis = run({ album }, settings);
    ASSERT_EQ(analysis->getAlbums().size(), 1u);
    EXPECT_EQ(analysis->getAlbums()[0].files.size(), 2u);
    EXPECT_EQ(logsIn(album), juce::StringArray("Box Set_log.txt"));
    EXPECT_TRUE(logsIn(album.getChildFile("Disc 1")).isEmpty());
    EXPECT_TRUE(album.getChildFile("Box Set_log.txt")
                    .loadFileAsString()
                    .startsWith("\r\nFolder Path:   " + album.getFullPathName() + "\r\n"));

    // One album: JSON names its DR as the album DR too.
    const auto json = juce::JSON::parse(analysis->buildJson());
    EXPECT_EQ((int) json["albumDR"], *analysis->getAlbums()[0].dynamicRange);
}

TEST_F(AnalysisRunTest, ASecondNameOfATrackIsATrackOfItsAlbum)
{
    // A single and its album version as two names of one file on disk: the album has three tracks.
    const auto album = folder.get().getChildFile("Album");
    audioFile("Album/01 Intro.wav", 1);
    const auto single = audioFile("Album/02 Single.wav", 2);
    ASSERT_EQ(link(single.getFullPathName().toRawUTF8(),
                   album.getChildFile("03 Single (Album Version).wav").getFullPathName().toRawUTF8()),
              0);

    const auto analysis = run({ album });
    EXPECT_TRUE(analysis->getFailures().empty());
    ASSERT_EQ(analysis->getResults().size(), 3u);
    ASSERT_EQ(analysis->getAlbums().size(), 1u);
    EXPECT_EQ(analysis->getAlbums()[0].files.size(), 3u);
    EXPECT_EQ(analysis->getAlbums()[0].dynamicRange, albumDrValue(analysis->getResults()));
    EXPECT_TRUE(album.getChildFile("Album_log.txt").loadFileAsString().contains("\r\nNumber of EP/Album Files: 3\r\n"));
}

TEST_F(AnalysisRunTest, LogsOfOneRunNeverTakeEachOthersNames)
{
    const auto songs = folder.get().getChildFile("Songs");
    const auto wav = audioFile("Songs/Song.wav", 1);
    const auto flac = audioFile("Songs/Song.flac", 2);
    const auto analysis = run({ wav, flac });
    // In path order Song.flac comes first and keeps the plain name.
    EXPECT_EQ(logsIn(songs), juce::StringArray({ "Song.wav_log.txt", "Song_log.txt" }));
    EXPECT_TRUE(songs.getChildFile("Song_log.txt").loadFileAsString().contains("\r\nFile Format:   .flac\r\n"));
    EXPECT_TRUE(songs.getChildFile("Song.wav_log.txt").loadFileAsString().contains("\r\nFile Format:   .wav\r\n"));
    ASSERT_EQ(analysis->getNotes().size(), 1);
    EXPECT_TRUE(analysis->getNotes()[0].contains("Song.wav_log.txt")) << analysis->getNotes()[0];

    // Two folders of one name into one alternate folder.
    const auto logs = folder.get().getChildFile("Logs");
    logs.createDirectory();
    audioFile("A/Album/x.wav", 3);
    audioFile("B/Album/y.wav", 4);
    auto settings = logSettings();
    settings.writeToAlternateFolder = true;
    settings.alternateFolder = logs;
    run({ folder.get().getChildFile("A/Album"), folder.get().getChildFile("B/Album") }, settings);
    EXPECT_EQ(logsIn(logs), juce::StringArray({ "Album (2)_log.txt", "Album_log.txt" }));
    EXPECT_TRUE(logs.getChildFile("Album (2)_log.txt").loadFileAsString().contains("/B/Album"));
}

TEST_F(AnalysisRunTest, AFileNamedOnItsOwnNeverReplacesAFolderLog)
{
    const auto album = folder.get().getChildFile("Album");
    const auto title = audioFile("Album/Album.wav", 1);
    audioFile("Album/Other.wav", 2);
    run({ album });
    const auto folderLog = album.getChildFile("Album_log.txt");
    const auto before = folderLog.loadFileAsString();
    ASSERT_TRUE(before.contains("Folder Path:"));

    const auto analysis = run({ title });
    EXPECT_EQ(folderLog.loadFileAsString(), before);
    EXPECT_TRUE(album.getChildFile("Album.wav_log.txt").loadFileAsString().startsWith("\r\nFile Name:     Album\r\n"));
    EXPECT_EQ(analysis->getNotes().size(), 1);

    // A file's own earlier log is simply replaced.
    const auto other = album.getChildFile("Other.wav");
    run({ other });
    run({ other });
    EXPECT_EQ(logsIn(album), juce::StringArray({ "Album.wav_log.txt", "Album_log.txt", "Other_log.txt" }));
}

TEST_F(AnalysisRunTest, WhatCannotBeMeasuredIsNamedAndTheShownLogIsOpened)
{
    const auto good = audioFile("Good.wav", 1);
    const auto missing = folder.get().getChildFile("gone.wav");
    auto settings = logSettings();
    settings.openLogsAfterwards = true;
    const auto analysis = run({ missing, good }, settings);
    ASSERT_EQ(analysis->getFailures().size(), 1u);
    EXPECT_EQ(analysis->getFailureMessage(),
              "The following files could not be processed:\n\ngone.wav: No such file or folder\n");
    EXPECT_EQ(ui.opened, juce::Array<juce::File>({ good.getSiblingFile("Good_log.txt") }));
    EXPECT_EQ(analysis->getLogFile(0), good.getSiblingFile("Good_log.txt"));

    // Nothing at all: finished at once, no logs.
    const auto empty = folder.get().getChildFile("Empty");
    empty.createDirectory();
    const auto nothing = run({ empty });
    EXPECT_TRUE(nothing->getResults().empty());
    EXPECT_TRUE(nothing->getAlbums().empty());
    EXPECT_TRUE(logsIn(empty).isEmpty());
}

// Two files of equal length at -20 and -30 LUFS: pooled, the album reads
// 10 log10((10^-2 + 10^-3) / 2) = -22.60 LUFS and spans 10 LU; the mean of the files' values
// would read -25 LUFS and 0 LU. Files at one level give that level.
TEST_F(AnalysisRunTest, AlbumLoudnessComesFromTheFilesBlocksPooled)
{
    const PcmLayout layout;
    struct Case
    {
        const char* name;
        double quieterPeak;
        float integrated, range;
    } cases[] = {
        { "Apart", 0.1 / std::sqrt(10.0), -22.60f, 10.0f },
        { "Together", 0.1, -20.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto album = folder.get().getChildFile(c.name);
        album.createDirectory();
        writeWav(album.getChildFile("01 Loud.wav"), sine(layout, 20.0, 1000.0, 0.1), layout);
        writeWav(album.getChildFile("02 Quiet.wav"), sine(layout, 20.0, 1000.0, c.quieterPeak), layout);

        const auto analysis = run({ album });
        ASSERT_EQ(analysis->getAlbums().size(), 1u);
        const auto& figures = analysis->getAlbums().front().figures;
        EXPECT_NEAR(figures.integratedLoudness, c.integrated, 0.05);
        EXPECT_NEAR(figures.loudnessRange, c.range, 0.05);
        // The louder file's peaks: a 1 kHz sine at -20 dBFS.
        EXPECT_NEAR(figures.truePeakLevel, -20.0, 0.05);
        EXPECT_NEAR(figures.samplePeakLevel, -20.0, 0.01);

        const auto log = album.getChildFile(juce::String(c.name) + "_log.txt").loadFileAsString();
        EXPECT_TRUE(log.contains("\r\nEP/Album Integrated Loudness: " + juce::String(figures.integratedLoudness, 2)
                                 + " LUFS\r\nEP/Album LRA: " + juce::String(figures.loudnessRange, 2)
                                 + " LU\r\nEP/Album Max. TPL: " + juce::String(figures.truePeakLevel, 2)
                                 + " dBTP\r\nEP/Album Max. SPPM: " + juce::String(figures.samplePeakLevel, 2)
                                 + " dBFS"))
            << log;
    }
}

// Each result knows its log: the file the automatic log writes, or would write with logging off,
// under the names the run planned (folder logs first, "name (2)", a file's log beside a folder
// log, the alternate folder).
TEST_F(AnalysisRunTest, EachResultKnowsTheLogItsAnalysisWritesOrWouldWrite)
{
    const auto logs = folder.get().getChildFile("Logs");
    logs.createDirectory();
    audioFile("A/Album/01 x.wav", 1);
    audioFile("A/Album/02 y.wav", 2);
    audioFile("B/Album/z.wav", 3);
    const auto wav = audioFile("Songs/Song.wav", 4);
    const auto flac = audioFile("Songs/Song.flac", 5);
    const juce::Array<juce::File> inputs { folder.get().getChildFile("A/Album"), folder.get().getChildFile("B/Album"),
                                           wav, flac };

    for (const bool alternate : { false, true })
    {
        for (const bool logging : { true, false })
        {
            SCOPED_TRACE(juce::String(alternate ? "alternate folder" : "analysis folder")
                         + (logging ? ", logging" : ", no logging"));
            auto settings = logSettings();
            settings.writeLogs = logging;
            settings.writeToAlternateFolder = alternate;
            settings.alternateFolder = logs;
            for (const auto& old : folder.get().findChildFiles(juce::File::findFiles, true, "*_log.txt"))
                old.deleteFile();

            const auto analysis = run(inputs, settings, logging);
            const auto& results = analysis->getResults();
            ASSERT_EQ(results.size(), 5u);
            const auto place = [&](const juce::String& beside, const juce::String& name)
            { return (alternate ? logs : folder.get().getChildFile(beside)).getChildFile(name); };
            // The two albums share a name only in the alternate folder; Song.flac comes first in
            // path order and keeps the plain name.
            const std::map<juce::String, juce::File> expected {
                { "01 x.wav", place("A/Album", "Album_log.txt") },
                { "02 y.wav", place("A/Album", "Album_log.txt") },
                { "z.wav", place("B/Album", alternate ? "Album (2)_log.txt" : "Album_log.txt") },
                { "Song.flac", place("Songs", "Song_log.txt") },
                { "Song.wav", place("Songs", "Song.wav_log.txt") },
            };
            juce::Array<juce::File> planned;
            for (size_t i = 0; i < results.size(); ++i)
            {
                EXPECT_EQ(analysis->getLogFile(i), expected.at(results[i].file.getFileName()))
                    << results[i].file.getFileName();
                planned.addIfNotAlreadyThere(analysis->getLogFile(i));
            }
            EXPECT_EQ(analysis->getLogFile(results.size()), juce::File());

            // With logging the run wrote exactly those files; without, none.
            juce::Array<juce::File> written;
            for (const auto& log : folder.get().findChildFiles(juce::File::findFiles, true, "*_log.txt"))
                written.add(log);
            EXPECT_EQ(written.size(), logging ? planned.size() : 0);
            for (const auto& log : written)
                EXPECT_TRUE(planned.contains(log)) << log.getFullPathName();
            // Names told only when logs are written.
            EXPECT_EQ(analysis->getNotes().isEmpty(), !logging);
        }
    }
}

// Analysing an album again replaces its log, and the project lines added to it earlier stay.
TEST_F(AnalysisRunTest, AnalysingAgainKeepsTheProjectDataOfTheLogItReplaces)
{
    const auto album = folder.get().getChildFile("Album");
    audioFile("Album/01 x.wav", 1);
    audioFile("Album/02 y.wav", 2);
    run({ album });
    const auto log = album.getChildFile("Album_log.txt");
    const auto first = log.loadFileAsString();
    ASSERT_TRUE(first.startsWith("\r\nFolder Path:"));

    ui.projectFields.set("Project Name:", "Northern Lights EP");
    ui.projectFields.set("Artist Name:", "The Band");
    ui.projectAnswer = 1;
    const auto analysis = run({ album }, logSettings(), false);
    ASSERT_EQ(writer.addProjectDataAndSave(analysis->getLogFile(0), analysis->buildLog(0)), log);
    const juce::String projectLines = "\r\nProject Name:  Northern Lights EP\r\nArtist Name:   The Band\r\n";
    ASSERT_EQ(log.loadFileAsString(), projectLines + first);

    // Analysed again: the lines stay; analysed with another file: the report is the new one.
    run({ album });
    EXPECT_EQ(log.loadFileAsString(), projectLines + first);
    audioFile("Album/03 z.wav", 3);
    run({ album });
    const auto third = log.loadFileAsString();
    EXPECT_TRUE(third.startsWith(projectLines + "\r\nFolder Path:")) << third;
    EXPECT_TRUE(third.contains("Number of EP/Album Files: 3"));
    EXPECT_FALSE(third.contains("Number of EP/Album Files: 2"));
}
