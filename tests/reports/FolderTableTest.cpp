// The folder table as the reports and the window print it: which columns, in which order, and
// rows sorted the way an engineer reads numbers.
#include "reports/FolderTable.h"
#include "data/ValueCatalogue.h"

#include <gtest/gtest.h>

namespace
{
// Info columns are numbered from 0: 0 is the file name and 2 the sample rate.
const int fileNameId = infoColumnId(0);
const int sampleRateId = infoColumnId(2);
// columnId pairs a value with a channel; joint columns show the value from combinedValues.
const int tplId = columnId(truePeakLevel, joint);
const int drId = columnId(dynamicRange, joint);
const int rmsLeftId = columnId(rms, left);
const int rmsRightId = columnId(rms, right);

// Sets only the file, the format and two combined values; everything else keeps its default.
AnalysisResult resultNamed(const juce::String& name, float truePeak, float dr)
{
    AnalysisResult r;
    // The file name column shows the base name without extension, so "/Audio/Album/A.wav" appears
    // as "A".
    r.file = juce::File("/Audio/Album/" + name + ".wav");
    r.sampleRate = 44100.0;
    r.bitsPerSample = 24;
    r.bitsUsed = 24;
    r.numChannels = 2;
    r.combinedValues[truePeakLevel] = truePeak;
    r.combinedValues[dynamicRange] = dr;
    return r;
}

// Finds the column's position in table.columns and collects that cell from each row, in row order.
// An id not present gives an empty list.
juce::StringArray column(const FolderTable& table, int id)
{
    juce::StringArray cells;
    for (size_t j = 0; j < table.columns.size(); ++j)
        if (table.columns[j].id == id)
            for (const auto& row : table.rows)
                cells.add(row[(int) j]);
    return cells;
}

// A stored layout with only the sort attributes and no COLUMN elements, so all columns stay in
// catalogue order.
juce::String layoutText(int sortColumnId, bool forwards)
{
    return "<TABLELAYOUT sortedCol=\"" + juce::String(sortColumnId) + "\" sortForwards=\"" + (forwards ? "1" : "0")
           + "\"/>";
}
} // namespace

TEST(FolderTable, NumbersSortByValueTextsNaturallyAndEmptyCellsLast)
{
    struct Case
    {
        const char* what;
        juce::StringArray cells;
        bool forwards;
        juce::StringArray expected;
    };
    // Numbers compare by value, so "44.1k" comes before "48k" because only the leading number
    // counts. Empty cells and words come after numbers in both directions. Texts compare
    // naturally, so 9 comes before 10. "-0.00" equals "0.00", so the two keep their input order.
    const Case cases[] = {
        { "true peaks ascending",
          { "+0.62", "-0.40", "-1.46", "-21.94" },
          true,
          { "-21.94", "-1.46", "-0.40", "+0.62" } },
        { "true peaks descending",
          { "-21.94", "+0.62", "-1.46", "-0.40" },
          false,
          { "+0.62", "-0.40", "-1.46", "-21.94" } },
        { "loudness", { "-8.06", "-18.55", "-9.50", "-14.20" }, true, { "-18.55", "-14.20", "-9.50", "-8.06" } },
        { "empty last, either way", { "", "9.50", "", "14.20" }, true, { "9.50", "14.20", "", "" } },
        { "empty last descending", { "", "9.50", "", "14.20" }, false, { "14.20", "9.50", "", "" } },
        { "units after the number", { "48k", "44.1k", "192k", "88.2k" }, true, { "44.1k", "48k", "88.2k", "192k" } },
        { "words after numbers", { "NA", "16", "n/a", "8" }, false, { "16", "8", "NA", "n/a" } },
        { "texts naturally, ignoring case",
          { "b", "Track 10", "A", "Track 9" },
          true,
          { "A", "b", "Track 9", "Track 10" } },
        { "minus zero equals zero", { "0.00", "-0.00" }, true, { "0.00", "-0.00" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto sorted = c.cells;
        // compareCells returns a negative value when a goes first in the given direction. A stable
        // sort keeps equal cells in input order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const juce::String& a, const juce::String& b)
                         { return compareCells(a, b, c.forwards) < 0; });
        EXPECT_EQ(sorted, c.expected);
    }
}

TEST(FolderTable, RowsFollowTheStoredSortColumnAndKeepTheirOrderWhenEqual)
{
    const std::vector<AnalysisResult> results { resultNamed("A", -1.0f, 8.4f), resultNamed("B", -3.0f, 12.2f),
                                                resultNamed("C", 0.5f, 9.6f), resultNamed("D", -1.0f, 8.0f) };

    // True peaks ascending: B (-3), A (-1), D (-1), C (0.5). A and D tie and keep their input
    // order. rowResults gives each row's index in results: {1, 0, 3, 2}.
    const auto byTruePeak = buildFolderTable(results, TableLayout::fromText(layoutText(tplId, true)));
    EXPECT_EQ(column(byTruePeak, fileNameId), juce::StringArray({ "B", "A", "D", "C" }));
    EXPECT_EQ(byTruePeak.rowResults, (std::vector<size_t> { 1, 0, 3, 2 }));

    const auto byDrDown = buildFolderTable(results, TableLayout::fromText(layoutText(drId, false)));
    // DR cells show whole numbers: 12.2 → 12, 9.6 → 10, 8.4 → 8, 8.0 → 8.
    EXPECT_EQ(column(byDrDown, drId), juce::StringArray({ "12", "10", "8", "8" }));
    EXPECT_EQ(column(byDrDown, fileNameId), juce::StringArray({ "B", "C", "A", "D" }));

    // catalogueOrder has no sort column, so rows stay in input order.
    const auto unsorted = buildFolderTable(results, TableLayout::catalogueOrder());
    EXPECT_EQ(column(unsorted, fileNameId), juce::StringArray({ "A", "B", "C", "D" }));

    // Long enough that an unstable sort would mix rows of equal cells.
    std::vector<AnalysisResult> many;
    // True peaks repeat 0, 1, 2 over 60 rows. In either direction, rows of each level keep
    // ascending k, so r00, r03, … r57 come first when ascending. Only the order of the levels is
    // reversed.
    for (int k = 0; k < 60; ++k)
        many.push_back(resultNamed("r" + juce::String(k).paddedLeft('0', 2), (float) (k % 3), 8.0f));
    for (const bool forwards : { true, false })
    {
        const auto table = buildFolderTable(many, TableLayout::fromText(layoutText(tplId, forwards)));
        juce::StringArray expected;
        for (const int level : forwards ? std::vector<int> { 0, 1, 2 } : std::vector<int> { 2, 1, 0 })
            for (int k = level; k < 60; k += 3)
                expected.add("r" + juce::String(k).paddedLeft('0', 2));
        EXPECT_EQ(column(table, fileNameId), expected) << forwards;
    }
}

TEST(FolderTable, AStoredLayoutOrdersAndHidesColumnsAndTheRestFollow)
{
    // Known ids are taken in stored order with their stored visibility. The unknown id 12345 is
    // skipped. The repeated file name id is ignored, so the first entry's visibility stands. A
    // sort column that does not exist becomes 0.
    const auto layout = TableLayout::fromText("<TABLELAYOUT sortedCol=\"12345\" sortForwards=\"0\">"
                                              "<COLUMN id=\"-1031590538\" visible=\"1\" width=\"70\"/>" // DR (PMF)
                                              "<COLUMN id=\"628364975\" visible=\"1\" width=\"80\"/>"   // File Name
                                              "<COLUMN id=\"1761926550\" visible=\"0\" width=\"80\"/>"  // Sample Rate
                                              "<COLUMN id=\"12345\" visible=\"1\" width=\"80\"/>"       // no column
                                              "<COLUMN id=\"628364975\" visible=\"0\" width=\"80\"/>"   // again
                                              "</TABLELAYOUT>");
    // Every column is present: those not named follow in catalogue order and are visible, starting
    // here with infoColumnId(1).
    ASSERT_EQ(layout.columns.size(), (size_t) numColumns);
    EXPECT_EQ(layout.columns[0].id, drId);
    EXPECT_EQ(layout.columns[1].id, fileNameId);
    EXPECT_TRUE(layout.columns[1].visible);
    EXPECT_EQ(layout.columns[2].id, sampleRateId);
    EXPECT_FALSE(layout.columns[2].visible);
    EXPECT_EQ(layout.columns[3].id, infoColumnId(1)); // the rest in catalogue order, visible
    EXPECT_TRUE(layout.columns[3].visible);
    EXPECT_EQ(layout.sortColumnId, 0); // no such column to sort by

    // Empty text, text that is not XML, or another root element all give catalogue order with no
    // sort column.
    for (const auto* unusable : { "", "<not a layout", "<OTHER/>" })
    {
        const auto fallback = TableLayout::fromText(unusable);
        ASSERT_EQ(fallback.columns.size(), (size_t) numColumns);
        EXPECT_EQ(fallback.columns[0].id, fileNameId);
        EXPECT_EQ(fallback.sortColumnId, 0);
    }

    const auto table = buildFolderTable({ resultNamed("A", -1.0f, 8.4f) }, layout);
    // The table follows the layout's order, so DR comes first and 8.4 shows as "8".
    EXPECT_EQ(table.columns[0].shortName, "DR (PMF)");
    EXPECT_EQ(table.rows[0][0], "8");
    EXPECT_EQ(table.rows[0][1], "A");
}

TEST(FolderTable, AMonoFilesRmsShowsInTheLeftColumn)
{
    // In the mono result every per-channel value is notApplicable; only the combined RMS is set.
    auto mono = resultNamed("Voice", -3.0f, 9.0f);
    mono.numChannels = 1;
    for (auto& channel : mono.channelValues)
        channel.fill(AnalysisResult::notApplicable);
    mono.combinedValues[rms] = -18.25f;
    auto stereo = resultNamed("Song", -1.0f, 8.0f);
    stereo.channelValues[left][rms] = -12.5f;
    stereo.channelValues[right][rms] = -13.0f;

    const auto table = buildFolderTable({ mono, stereo }, TableLayout::catalogueOrder());
    // Mono's combined RMS fills the left RMS column and leaves the right one empty. Stereo shows
    // its channel values with two decimals.
    EXPECT_EQ(column(table, rmsLeftId), juce::StringArray({ "-18.25", "-12.50" }));
    EXPECT_EQ(column(table, rmsRightId), juce::StringArray({ "", "-13.00" }));
    // Mono's notApplicable shows as an empty cell, while stereo's left true peak, never set here,
    // shows "0.00".
    EXPECT_EQ(column(table, columnId(truePeakLevel, left)), juce::StringArray({ "", "0.00" }));
}
