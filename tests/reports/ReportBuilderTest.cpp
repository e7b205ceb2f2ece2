// The reports byte for byte: the layouts of a file's report and of a folder's table, written out
// here space by space rather than with the builders' own helpers.
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "reports/ReportBuilder.h"

#include <gtest/gtest.h>

namespace
{
juce::String spaces(int n)
{
    return juce::String::repeatedString(" ", n);
}

juce::String lines(std::initializer_list<juce::String> list)
{
    juce::String text;
    for (const auto& line : list)
        text << "\r\n" << line;
    return text;
}

AnalysisResult songResult()
{
    AnalysisResult r;
    r.file = juce::File("/Audio/Song.wav");
    r.sampleRate = 44100.0;
    r.bitsPerSample = 24;
    r.bitsUsed = 24;
    r.numChannels = 2;
    r.channelValues[0][truePeakLevel] = 0.12f;
    r.channelValues[1][truePeakLevel] = -0.45f;
    r.combinedValues[truePeakLevel] = 0.12f;
    r.channelValues[0][maxMomentaryLoudness] = -6.10f;
    r.channelValues[1][maxMomentaryLoudness] = -6.30f;
    r.combinedValues[maxMomentaryLoudness] = -5.20f;
    r.combinedValues[integratedLoudness] = -9.87f;
    r.channelValues[0][dynamicRange] = 7.61f;
    r.channelValues[1][dynamicRange] = 7.94f;
    r.combinedValues[dynamicRange] = 8.2f;
    return r;
}

class ReportBuilderTest : public ::testing::Test
{
protected:
    ~ReportBuilderTest() override { delete AMX2Data::getInstance(); }

    AMX2Data& data() { return *AMX2Data::getInstance(); }

    void showRows(std::initializer_list<int> rows)
    {
        for (int type = 0; type < 10; ++type)
            data().getMainLogTree().setProperty(IDs::uiViewShowId(type), false, nullptr);
        for (int type : rows)
            data().getMainLogTree().setProperty(IDs::uiViewShowId(type), true, nullptr);
    }

    ScopedTemporaryHome home;
};

// The header block of a stereo 24-bit file at 44.1 kHz, down to the channel header.
juce::String stereoHead(const juce::String& name, const juce::String& path, const juce::String& extension,
                        const juce::String& wordLength = "24", const juce::String& bitsUsed = "24")
{
    const auto centredIn17 = [](const juce::String& s)
    {
        const int left = (17 - s.length()) / 2;
        return spaces(left) + s + spaces(17 - s.length() - left);
    };
    return lines(
        { "File Name:     " + name, "Absolute Path: " + path, "File Format:   " + extension, "",
          spaces(45) + "  Sample Rate:   " + "  " + "  Word Length:   " + "  " + "   Bits Used:    ",
          spaces(45) + spaces(6) + "44.1k" + spaces(6) + "  " + centredIn17(wordLength) + "  " + centredIn17(bitsUsed),
          "",
          spaces(45) + spaces(6) + "Left" + spaces(7) + "  " + spaces(6) + "Right" + spaces(6) + "  " + spaces(6)
              + "Joint" + spaces(6) });
}
} // namespace

TEST_F(ReportBuilderTest, SingleFilePlainTextMatchesTheLayoutByteForByte)
{
    showRows({ 0, 3, 5, 6 });
    const auto report = buildSingleFileReport(songResult(), Report::plainText).getText();

    const auto gapAfter = [](const juce::String& suffix) { return " " + suffix + spaces(10 - suffix.length()) + "  "; };
    const auto expected = stereoHead("Song", "/Audio/Song.wav", ".wav")
                          + lines({ "Max. TPL (True Peak Level - BS.1770)" + spaces(13) + " +0.12" + gapAfter("")
                                        + " -0.45" + gapAfter("") + " +0.12" + gapAfter("(ITU)"),
                                    "Max. Momentary Loudness (BS.1770)" + spaces(16) + " -6.10" + gapAfter("(non-ITU)")
                                        + " -6.30" + gapAfter("(non-ITU)") + " -5.20" + gapAfter("(ITU)"),
                                    "Integrated Loudness (LUFS - BS.1770)" + spaces(13) + spaces(19) + spaces(19)
                                        + " -9.87" + gapAfter("(ITU)"),
                                    "DR (PMF Dynamic Range)" + spaces(27) + "  7.61" + gapAfter("") + "  7.94"
                                        + gapAfter("") + "     8" + gapAfter("(PMF)") });
    EXPECT_EQ(report, expected);
    EXPECT_TRUE(report.startsWith("\r\n"));
    EXPECT_FALSE(report.endsWith("\r\n"));
}

TEST_F(ReportBuilderTest, SingleFileTabDelimited)
{
    showRows({ 0, 3, 5, 6 });
    const auto expected = lines(
        { "File Name:\tSong", "Absolute Path:\t/Audio/Song.wav", "File Format:\t.wav", "",
          " \tSample Rate:\tWord Length:\tBits Used:", " \t44.1k\t24\t24", "", " \tLeft\tRight\tJoint",
          "Max. TPL (True Peak Level - BS.1770)\t+0.12\t-0.45\t+0.12 (ITU)",
          "Max. Momentary Loudness (BS.1770)\t-6.10 (non-ITU)\t-6.30 (non-ITU)\t-5.20 (ITU)",
          "Integrated Loudness (LUFS - BS.1770)\t\t\t-9.87 (ITU)", "DR (PMF Dynamic Range)\t7.61\t7.94\t8 (PMF)" });
    EXPECT_EQ(buildSingleFileReport(songResult(), Report::tabDelimited).getText(), expected);
    EXPECT_EQ(buildSingleFileReport(songResult(), 2).getText(), "");
}

TEST_F(ReportBuilderTest, MonoFloatFileHasOneCellPerRowAndNoBitsUsed)
{
    showRows({ 1, 2 });
    AnalysisResult r;
    r.file = juce::File("/Audio/Voice.flac");
    r.sampleRate = 48000.0;
    r.bitsPerSample = 32;
    r.bitsUsed = -1;
    r.numChannels = 1;
    for (auto& channel : r.channelValues)
        channel.fill(AnalysisResult::notApplicable);
    r.combinedValues[samplePeakLevel] = -1.5f;
    r.combinedValues[rms] = -18.25f;

    const auto report = buildSingleFileReport(r, Report::plainText).getText();
    const auto rows = juce::StringArray::fromLines(report.replace("\r\n", "\n"));
    // Leading empty entry from the first line break, then 8 head lines and 2 rows.
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows[6], spaces(45) + spaces(7) + "48k" + spaces(7) + "  " + spaces(3) + "32 (float)" + spaces(4) + "  "
                           + spaces(7) + "NA" + spaces(8));
    EXPECT_EQ(rows[8], spaces(45) + spaces(6) + "Mono" + spaces(7) + "  ");
    EXPECT_EQ(rows[9], "Max. SPPM (Sample Peak Program Metering)" + spaces(9) + " -1.50" + " dBFS" + spaces(6) + "  ");
    EXPECT_EQ(rows[10], "RMS" + spaces(46) + "-18.25" + spaces(11) + "  ");

    const auto tsv = buildSingleFileReport(r, Report::tabDelimited).getText();
    EXPECT_TRUE(tsv.contains("\r\n \t48k\t32 (float)\tNA\r\n"));
    EXPECT_TRUE(tsv.contains("\r\n \tMono\r\n"));
    EXPECT_TRUE(tsv.endsWith("\r\nRMS\t-18.25"));
}

TEST_F(ReportBuilderTest, NoRowsLeaveTheHeadAloneAndAnAlbumDrIsAddedInPlainTextOnly)
{
    showRows({});
    EXPECT_EQ(buildSingleFileReport(songResult(), Report::plainText).getText(),
              stereoHead("Song", "/Audio/Song.wav", ".wav"));

    data().getColumnsTree().setProperty(IDs::albumDrValue, 9, nullptr);
    EXPECT_EQ(buildSingleFileReport(songResult(), Report::plainText).getText(),
              stereoHead("Song", "/Audio/Song.wav", ".wav")
                  + lines({ "", "Official EP/Album DR:" + spaces(28) + spaces(5) + "9" }));
    EXPECT_FALSE(buildSingleFileReport(songResult(), Report::tabDelimited).getText().contains("Album"));
}

TEST_F(ReportBuilderTest, StudioBlockInBothFormatsAndNothingWhenEmpty)
{
    EXPECT_EQ(buildStudioHeader(Report::plainText).getText(), "");
    EXPECT_EQ(buildStudioHeader(Report::tabDelimited).getText(), "");

    auto& g = data().getGlobalTree();
    g.setProperty(IDs::studioName, "Room 5", nullptr);
    g.setProperty(IDs::phone, "+49 30 1234", nullptr);
    EXPECT_EQ(buildStudioHeader(Report::plainText).getText(),
              lines({ "Studio Name:   Room 5", "Phone Number:  +49 30 1234", "" }));
    EXPECT_EQ(buildStudioHeader(Report::tabDelimited).getText(),
              lines({ "Studio Name:\tRoom 5", "Phone Number:\t+49 30 1234", "" }));
    EXPECT_EQ(buildStudioHeader(2).getText(), "");
}

TEST_F(ReportBuilderTest, FolderReportPlainTextMatchesTheLayoutByteForByte)
{
    auto songA = songResult();
    songA.file = juce::File("/Audio/Album/Song A.wav");
    songA.combinedValues[truePeakLevel] = -0.31f;
    songA.combinedValues[dynamicRange] = 8.4f;
    auto intro = songResult();
    intro.file = juce::File("/Audio/Album/Intro.wav");
    intro.combinedValues[truePeakLevel] = 0.12f;
    intro.combinedValues[dynamicRange] = 7.4f;

    auto& columns = data().getColumnsTree();
    for (auto column : columns)
    {
        const auto name = column[IDs::name].toString();
        column.setProperty(
            IDs::visible,
            name == "File Name" || name == "Sample Rate" || name == "Max. TPL (ITU)" || name == "DR (PMF)", nullptr);
    }
    fillColumnsTree(columns, { songA, intro });

    EXPECT_EQ(buildFolderReport(Report::plainText).getText(),
              lines({ "Folder Path:   /Audio/Album", "", "File Name |    SR | Max. TPL | DR (PMF) | ", "",
                      "   Song A | 44.1k |    -0.31 |        8 | ", "    Intro | 44.1k |    +0.12 |        7 | ", "",
                      "Number of EP/Album Files: 2", "Official EP/Album DR: 8" }));
    EXPECT_EQ(
        buildFolderReport(Report::tabDelimited).getText(),
        lines({ "Folder Path:\t/Audio/Album", "", "File Name\tSR\tMax. TPL\tDR (PMF)", "", "Song A\t44.1k\t-0.31\t8",
                "Intro\t44.1k\t+0.12\t7", "", "Number of EP/Album Files:\t2", "Official EP/Album DR:\t8" }));

    // One file: no album lines. An invisible first column leaves tab lines starting with a tab.
    fillColumnsTree(columns, { intro });
    columns.getChild(0).setProperty(IDs::visible, false, nullptr);
    EXPECT_EQ(buildFolderReport(Report::tabDelimited).getText(),
              lines({ "Folder Path:\t/Audio/Album", "", "\tSR\tMax. TPL\tDR (PMF)", "", "\t44.1k\t+0.12\t7" }));
}

TEST_F(ReportBuilderTest, FolderReportIsEmptyWithoutFiles)
{
    EXPECT_EQ(buildFolderReport(Report::plainText).getText(), "");
    EXPECT_EQ(buildFolderReport(Report::tabDelimited).getText(), "");
}

TEST(ReportText, CentringPutsTheOddSpaceOnTheRight)
{
    EXPECT_EQ(Report::centred("ab", 5), " ab  ");
    EXPECT_EQ(Report::centred("abcdef", 4), "abcdef");
    EXPECT_EQ(Report::padRight("abc", 2), "abc");
    EXPECT_EQ(Report::padLeft("7", 3), "  7");
}
