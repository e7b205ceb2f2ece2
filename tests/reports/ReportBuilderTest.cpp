// The reports byte for byte: the layouts of a file's report and of a folder's table, written out
// here space by space rather than with the builders' own helpers.
#include "reports/ReportBuilder.h"
#include "data/Palette.h"
#include "data/ValueCatalogue.h"

#include <gtest/gtest.h>

namespace
{
// Expected layouts spell out each run of spaces with this helper, so every column width in a test
// can be counted directly.
juce::String spaces(int n)
{
    return juce::String::repeatedString(" ", n);
}

juce::String lines(std::initializer_list<juce::String> list)
{
    // Each entry is preceded by a CRLF, so the text starts with a line break and never ends with
    // one; for example, lines({ "a", "b" }) gives "\r\na\r\nb". An empty list gives an empty
    // string.
    juce::String text;
    for (const auto& line : list)
        text << "\r\n" << line;
    return text;
}

AnalysisResult songResult()
{
    // A stereo 24-bit file at 44.1 kHz: 8954064 / 44100 = 203.04 s, which the head shows as
    // 0:03:23.0. Each measure set here has per-channel values and a joint value, except integrated
    // loudness, which has only a joint one.
    AnalysisResult r;
    r.file = juce::File("/Audio/Song.wav");
    r.sampleRate = 44100.0;
    r.bitsPerSample = 24;
    r.bitsUsed = 24;
    r.numChannels = 2;
    r.numSamples = 8954064;
    r.lengthInSeconds = 8954064 / 44100.0; // 3:23.04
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

Report::Rows rowsOf(std::initializer_list<int> types)
{
    // Value-initialised, so every row not listed stays false.
    Report::Rows rows {};
    for (int type : types)
        rows[(size_t) type] = true;
    return rows;
}

// A layout of the given columns, in this order, the others hidden.
TableLayout visibleColumns(std::initializer_list<int> ids)
{
    // The isVisible check skips ids already pushed, so no column appears twice, and the layout
    // still holds every catalogue column.
    TableLayout layout;
    for (int id : ids)
        layout.columns.push_back({ id, true });
    for (const auto& column : catalogueColumns())
        if (!layout.isVisible(column.id))
            layout.columns.push_back({ column.id, false });
    return layout;
}

// The folder tests expect these four columns under the headers File Name, SR, Max. TPL and DR
// (PMF). The two value columns are the joint ones.
const int fileNameId = infoColumnId(0);
const int sampleRateId = infoColumnId(2);
const int tplId = columnId(truePeakLevel, joint);
const int drId = columnId(dynamicRange, joint);

// The header block of a stereo 24-bit file at 44.1 kHz, down to the channel header.
juce::String stereoHead(const juce::String& name, const juce::String& path, const juce::String& extension,
                        const juce::String& wordLength = "24", const juce::String& bitsUsed = "24")
{
    // The odd space goes to the right. For example, "24" has length 2, so left = 15 / 2 = 7 and
    // right = 8. This matches Report::centred in the last test.
    const auto centredIn17 = [](const juce::String& s)
    {
        const int left = (17 - s.length()) / 2;
        return spaces(left) + s + spaces(17 - s.length() - left);
    };
    // Head labels are padded to 15 characters, as in "File Name:" plus five spaces. The heading
    // and value lines start with 45 spaces, then 17-wide cells separated by two spaces; "44.1k"
    // sits as 6 + 5 + 6.
    return lines(
        { "File Name:     " + name, "Absolute Path: " + path, "File Format:   " + extension, "Duration:      0:03:23.0",
          "", spaces(45) + "  Sample Rate:   " + "  " + "  Word Length:   " + "  " + "   Bits Used:    ",
          spaces(45) + spaces(6) + "44.1k" + spaces(6) + "  " + centredIn17(wordLength) + "  " + centredIn17(bitsUsed),
          "",
          spaces(45) + spaces(6) + "Left" + spaces(7) + "  " + spaces(6) + "Right" + spaces(6) + "  " + spaces(6)
              + "Joint" + spaces(6) });
}
} // namespace

TEST(ReportBuilder, SingleFilePlainTextMatchesTheLayoutByteForByte)
{
    // Rows 0, 3, 5 and 6 select the four rows written below: TPL, momentary, integrated loudness
    // and DR.
    const auto report = buildSingleFileReport(songResult(), rowsOf({ 0, 3, 5, 6 }), Report::plainText).getText();

    // Each value cell is a right-aligned 6-wide number, a space, a suffix padded to 10, and a
    // two-space gap: 6 + 1 + 10 + 2 = 19 characters. This is why the integrated loudness row uses
    // spaces(19) for each empty channel cell.
    const auto gapAfter = [](const juce::String& suffix) { return " " + suffix + spaces(10 - suffix.length()) + "  "; };
    // Row labels are padded to 49 characters; for example, the TPL label is 36 characters plus 13
    // spaces. TPL and loudness values carry an explicit sign, channel DR shows two decimals, and
    // the joint DR of 8.2 shows as a whole number.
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
    // These two checks pin down the CRLF-before-each-line convention that the lines helper
    // reproduces.
    EXPECT_TRUE(report.startsWith("\r\n"));
    EXPECT_FALSE(report.endsWith("\r\n"));
}

TEST(ReportBuilder, SingleFileTabDelimited)
{
    const auto rows = rowsOf({ 0, 3, 5, 6 });
    // Tab-delimited text drops all padding. Empty cells stay as empty fields ("\t\t\t-9.87"), and
    // a suffix follows its value after a single space.
    const auto expected = lines(
        { "File Name:\tSong", "Absolute Path:\t/Audio/Song.wav", "File Format:\t.wav", "Duration:\t0:03:23.0", "",
          " \tSample Rate:\tWord Length:\tBits Used:", " \t44.1k\t24\t24", "", " \tLeft\tRight\tJoint",
          "Max. TPL (True Peak Level - BS.1770)\t+0.12\t-0.45\t+0.12 (ITU)",
          "Max. Momentary Loudness (BS.1770)\t-6.10 (non-ITU)\t-6.30 (non-ITU)\t-5.20 (ITU)",
          "Integrated Loudness (LUFS - BS.1770)\t\t\t-9.87 (ITU)", "DR (PMF Dynamic Range)\t7.61\t7.94\t8 (PMF)" });
    EXPECT_EQ(buildSingleFileReport(songResult(), rows, Report::tabDelimited).getText(), expected);
    // A format value that is neither plain text nor tab-delimited yields empty text.
    EXPECT_EQ(buildSingleFileReport(songResult(), rows, 2).getText(), "");
}

TEST(ReportBuilder, MonoFloatFileHasOneCellPerRowAndNoBitsUsed)
{
    const auto rows = rowsOf({ 1, 2 });
    AnalysisResult r;
    r.file = juce::File("/Audio/Voice.flac");
    r.sampleRate = 48000.0;
    r.bitsPerSample = 32;
    // bitsUsed of -1 shows as "NA". bitsPerSample of 32 is written as "32 (float)", as the head
    // line below expects.
    r.bitsUsed = -1;
    r.numChannels = 1;
    // Marking every channel value notApplicable leaves only the joint cell in each row, which is
    // why each row has exactly one cell.
    for (auto& channel : r.channelValues)
        channel.fill(AnalysisResult::notApplicable);
    r.combinedValues[samplePeakLevel] = -1.5f;
    r.combinedValues[rms] = -18.25f;

    const auto report = buildSingleFileReport(r, rows, Report::plainText).getText();
    // The local name hides the lines helper for the rest of this test. Splitting on CRLF keeps the
    // empty entry before the first break.
    const auto lines = juce::StringArray::fromLines(report.replace("\r\n", "\n"));
    // Leading empty entry from the first line break, then 9 head lines and 2 rows.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[4], "Duration:      0:00:00.0");
    // Centring in 17: "48k" gives 7 + 3 + 7, "32 (float)" gives 3 + 10 + 4, and "NA" gives 7 + 2 +
    // 8.
    EXPECT_EQ(lines[7], spaces(45) + spaces(7) + "48k" + spaces(7) + "  " + spaces(3) + "32 (float)" + spaces(4) + "  "
                            + spaces(7) + "NA" + spaces(8));
    // A one-channel header shows "Mono" centred as 6 + 4 + 7, and it has no Right or Joint
    // headings.
    EXPECT_EQ(lines[9], spaces(45) + spaces(6) + "Mono" + spaces(7) + "  ");
    // The " dBFS" suffix plus six spaces fills the 11 characters of space-and-suffix after the
    // number.
    EXPECT_EQ(lines[10],
              "Max. SPPM (Sample Peak Program Metering)" + spaces(9) + " -1.50" + " dBFS" + spaces(6) + "  ");
    // "-18.25" fills the 6-wide number field exactly. The empty suffix leaves 11 spaces before the
    // gap.
    EXPECT_EQ(lines[11], "RMS" + spaces(46) + "-18.25" + spaces(11) + "  ");

    const auto tsv = buildSingleFileReport(r, rows, Report::tabDelimited).getText();
    EXPECT_TRUE(tsv.contains("\r\n \t48k\t32 (float)\tNA\r\n"));
    EXPECT_TRUE(tsv.contains("\r\n \tMono\r\n"));
    // In tab form an empty suffix adds nothing, so the report ends right after the value.
    EXPECT_TRUE(tsv.endsWith("\r\nRMS\t-18.25"));
}

TEST(ReportBuilder, NoRowsLeaveTheHeadAloneAndAnAlbumDrIsAddedInPlainTextOnly)
{
    const Report::Rows none {};
    // With no rows selected, the report is the head alone, ending at the channel header line.
    EXPECT_EQ(buildSingleFileReport(songResult(), none, Report::plainText).getText(),
              stereoHead("Song", "/Audio/Song.wav", ".wav"));

    // The fourth argument is an album DR. It adds a blank line and a label padded to 49, with the
    // value right-aligned in 6 characters.
    EXPECT_EQ(buildSingleFileReport(songResult(), none, Report::plainText, 9).getText(),
              stereoHead("Song", "/Audio/Song.wav", ".wav")
                  + lines({ "", "Official EP/Album DR:" + spaces(28) + spaces(5) + "9" }));
    EXPECT_FALSE(buildSingleFileReport(songResult(), none, Report::tabDelimited, 9).getText().contains("Album"));
}

TEST(ReportBuilder, StudioBlockInBothFormatsAndNothingWhenEmpty)
{
    const Report::StudioData empty;
    // Studio data with every field empty produces no text in either format.
    EXPECT_EQ(buildStudioHeader(empty, Report::plainText).getText(), "");
    EXPECT_EQ(buildStudioHeader(empty, Report::tabDelimited).getText(), "");

    // Empty fields are skipped rather than written as blank labels. The block ends with an empty
    // line.
    const Report::StudioData studio { "Room 5", "", "", "+49 30 1234" };
    EXPECT_EQ(buildStudioHeader(studio, Report::plainText).getText(),
              lines({ "Studio Name:   Room 5", "Phone Number:  +49 30 1234", "" }));
    EXPECT_EQ(buildStudioHeader(studio, Report::tabDelimited).getText(),
              lines({ "Studio Name:\tRoom 5", "Phone Number:\t+49 30 1234", "" }));
    EXPECT_EQ(buildStudioHeader(studio, 2).getText(), "");
}

TEST(ReportBuilder, FolderReportPlainTextMatchesTheLayoutByteForByte)
{
    auto songA = songResult();
    songA.file = juce::File("/Audio/Album/Song A.wav");
    // Only the joint values change. DR 8.4 and 7.4 appear below as 8 and 7.
    songA.combinedValues[truePeakLevel] = -0.31f;
    songA.combinedValues[dynamicRange] = 8.4f;
    auto intro = songResult();
    intro.file = juce::File("/Audio/Album/Intro.wav");
    intro.combinedValues[truePeakLevel] = 0.12f;
    intro.combinedValues[dynamicRange] = 7.4f;

    auto table = buildFolderTable({ songA, intro }, visibleColumns({ fileNameId, sampleRateId, tplId, drId }));
    table.folderPath = "/Audio/Album";
    table.albumDr = 8;

    // Each column is as wide as its header, with cells right-aligned, and each cell is followed by
    // " | ", including the last. Names lose their extension, and the album lines close the table.
    EXPECT_EQ(buildFolderReport(table, Report::plainText).getText(),
              lines({ "Folder Path:   /Audio/Album", "", "File Name |    SR | Max. TPL | DR (PMF) | ", "",
                      "   Song A | 44.1k |    -0.31 |        8 | ", "    Intro | 44.1k |    +0.12 |        7 | ", "",
                      "Number of EP/Album Files: 2", "Official EP/Album DR: 8" }));
    EXPECT_EQ(
        buildFolderReport(table, Report::tabDelimited).getText(),
        lines({ "Folder Path:\t/Audio/Album", "", "File Name\tSR\tMax. TPL\tDR (PMF)", "", "Song A\t44.1k\t-0.31\t8",
                "Intro\t44.1k\t+0.12\t7", "", "Number of EP/Album Files:\t2", "Official EP/Album DR:\t8" }));

    // No album DR: no album lines. An invisible first column leaves tab lines starting with a tab.
    auto single = buildFolderTable({ intro }, visibleColumns({ fileNameId, sampleRateId, tplId, drId }));
    single.folderPath = "/Audio/Album";
    // Hiding the column after the table is built still removes its cells. In tab form, the
    // remaining cells keep their leading separator.
    single.columns[0].visible = false;
    EXPECT_EQ(buildFolderReport(single, Report::tabDelimited).getText(),
              lines({ "Folder Path:\t/Audio/Album", "", "\tSR\tMax. TPL\tDR (PMF)", "", "\t44.1k\t+0.12\t7" }));
}

TEST(ReportBuilder, FolderReportIsEmptyWithoutFilesOrColumns)
{
    // A table with no files, or a layout with no columns, gives an empty report.
    EXPECT_EQ(buildFolderReport(buildFolderTable({}, TableLayout::catalogueOrder()), Report::plainText).getText(), "");
    EXPECT_EQ(buildFolderReport(buildFolderTable({ songResult() }, TableLayout {}), Report::tabDelimited).getText(),
              "");
}

// A tab or line break in a name must not break the lines and cells of text and tab-delimited
// reports: it is written as a visible escape.
TEST(ReportBuilder, ControlCharactersInNamesAreWrittenAsEscapes)
{
    auto r = songResult();
    // A tab, a line feed and a carriage return appear in both the folder and the file name.
    r.file = juce::File("/Audio/Odd\tFolder/Take\t1\nfinal\r.wav");
    const auto tsv = buildSingleFileReport(r, rowsOf({ 6 }), Report::tabDelimited).getText();
    EXPECT_TRUE(tsv.startsWith("\r\nFile Name:\tTake\\t1\\nfinal\\r\r\nAbsolute Path:\t/Audio/Odd\\tFolder/Take\\t1"))
        << tsv;
    // There are 11 entries: the empty one before the first break, 9 head lines and one DR row. No
    // line break comes from the escaped name.
    EXPECT_EQ(juce::StringArray::fromLines(tsv).size(), 11);
    const auto text = buildSingleFileReport(r, rowsOf({ 6 }), Report::plainText).getText();
    EXPECT_TRUE(text.contains("\r\nFile Name:     Take\\t1\\nfinal\\r\r\n"));

    auto table = buildFolderTable({ r, songResult() }, visibleColumns({ fileNameId, drId }));
    // The folder path goes through the same escaping as the file names.
    table.folderPath = r.file.getParentDirectory().getFullPathName();
    const auto folder = buildFolderReport(table, Report::tabDelimited).getText();
    EXPECT_EQ(folder, lines({ "Folder Path:\t/Audio/Odd\\tFolder", "", "File Name\tDR (PMF)", "",
                              "Take\\t1\\nfinal\\r\t8", "Song\t8" }));
}

TEST(ReportBuilder, NotesFollowTheLengthInAFilesReportAndTheAlbumLinesInAFolderReport)
{
    auto cut = songResult();
    cut.file = juce::File("/Audio/Album/02 Cut.wav");
    cut.lengthInSeconds = 69.26;
    // Each note has a key and the text shown in reports. Only the text appears in the expected
    // output.
    cut.notes = { { "cut-short", "Cut short: holds 1:09.3 of 3:23.0" },
                  { "damaged-final-frame", "Ends in a damaged frame: measured up to 1:09.3" } };
    const auto text = buildSingleFileReport(cut, rowsOf({ 6 }), Report::plainText);
    // In a file's report, each note follows the duration under a "Note:" label padded to 15. A
    // blank line separates the notes from the rest of the head.
    EXPECT_TRUE(text.getText().contains(
        lines({ "File Format:   .wav", "Duration:      0:01:09.3", "Note:          Cut short: holds 1:09.3 of 3:23.0",
                "Note:          Ends in a damaged frame: measured up to 1:09.3", "" })
        + "\r\n"))
        << text.getText();
    const auto tsv = buildSingleFileReport(cut, rowsOf({ 6 }), Report::tabDelimited).getText();
    EXPECT_TRUE(
        tsv.contains(lines({ "File Format:\t.wav", "Duration:\t0:01:09.3", "Note:\tCut short: holds 1:09.3 of 3:23.0",
                             "Note:\tEnds in a damaged frame: measured up to 1:09.3", "" })
                     + "\r\n"))
        << tsv;

    // The window draws the notes in red, the rest in the report's own colour.
    int redCharacters = 0;
    // Sums the character lengths of every attribute drawn in the warning red.
    for (int i = 0; i < text.getNumAttributes(); ++i)
        if (text.getAttribute(i).colour == juce::Colour(Palette::warningRedOnLight))
            redCharacters += text.getAttribute(i).range.getLength();
    // The red span starts at the line break before the first note and ends with the second note's
    // text, so the break after it keeps the default colour.
    EXPECT_EQ(redCharacters, juce::String("\r\nNote:          Cut short: holds 1:09.3 of 3:23.0\r\nNote:          "
                                          "Ends in a damaged frame: measured up to 1:09.3")
                                 .length());

    auto whole = songResult();
    whole.file = juce::File("/Audio/Album/01 Whole.wav");
    auto table = buildFolderTable({ whole, cut }, visibleColumns({ fileNameId, drId }));
    table.folderPath = "/Audio/Album";
    table.albumDr = 8;
    // After the album lines come a blank line, "Notes:", and one line per note. Each note line is
    // prefixed by the file name with its extension, joined by ": " in plain text and by a tab in
    // tab form.
    EXPECT_EQ(buildFolderReport(table, Report::plainText).getText(),
              lines({ "Folder Path:   /Audio/Album", "", "File Name | DR (PMF) | ", "", " 01 Whole |        8 | ",
                      "   02 Cut |        8 | ", "", "Number of EP/Album Files: 2", "Official EP/Album DR: 8", "",
                      "Notes:", "02 Cut.wav: Cut short: holds 1:09.3 of 3:23.0",
                      "02 Cut.wav: Ends in a damaged frame: measured up to 1:09.3" }));
    EXPECT_TRUE(buildFolderReport(table, Report::tabDelimited)
                    .getText()
                    .endsWith("\r\n\r\nNotes:\r\n02 Cut.wav\tCut short: holds 1:09.3 of 3:23.0\r\n02 "
                              "Cut.wav\tEnds in a damaged frame: measured up to 1:09.3"));

    // A table without notes ends where it did.
    EXPECT_FALSE(buildFolderReport(buildFolderTable({ whole }, visibleColumns({ fileNameId })), Report::plainText)
                     .getText()
                     .contains("Notes:"));
}

TEST(ReportText, CentringPutsTheOddSpaceOnTheRight)
{
    // The padding helpers never truncate: text longer than the width comes back unchanged. For
    // example, "ab" centred in 5 gives 1 + 2 + 2.
    EXPECT_EQ(Report::centred("ab", 5), " ab  ");
    EXPECT_EQ(Report::centred("abcdef", 4), "abcdef");
    EXPECT_EQ(Report::padRight("abc", 2), "abc");
    EXPECT_EQ(Report::padLeft("7", 3), "  7");
}
