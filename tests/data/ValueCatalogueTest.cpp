// Names, ids and texts of the measured values, and the columns tree a batch fills.
#include "data/ValueCatalogue.h"
#include "data/IDs.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
// Checks the value catalogue against a fixed table: the columns tree a batch table is built from,
// the ids and long and short names per measurement type and channel slot, report suffixes, the
// texts of value and info cells, the album DR and the report row identifiers. Each ColumnRow gives
// one expected column in table order, and the tree built from the catalogue is walked against the
// table child by child. stereoResult builds a two-channel result whose values differ by both slot
// and type, so a cell text taken from the wrong slot or type would not match. The tests share no
// state and may run in any order.
struct ColumnRow
{
    int kind; // -1: info column, else the measurement type
    // For info columns this is the index passed to infoColumnId; for measurements it is the
    // channel slot, where 0 and 1 are the left and right channel and 2 the combined value, as the
    // names in the table show.
    int indexOrSlot;
    // Expected long name, which is also the text whose hash code gives the id and whose measured
    // width sizes the column.
    const char* name;
    // Expected short name, the one columnName returns when its last argument is true.
    const char* shortName;
    // Stored id as unsigned bits; it is compared after a cast to int, the type that both the
    // tree's id property and hashCode give.
    juce::uint32 idBits;
    // Defaults to true, so only rows that say false, here the duration column, start hidden in a
    // new columns tree.
    bool visibleByDefault = true;
};

// The table order, names and stored ids, as preset files and table layouts know them.
const ColumnRow columnTable[numColumns] = {
    { -1, 0, "File Name", "File Name", 0x257416af },
    { -1, 1, "File Format", "Format", 0x8bea1b1b },
    { -1, 2, "Sample Rate", "SR", 0x6904dd96 },
    { -1, 3, "Word Length", "Word Length", 0x443a50bc },
    { -1, 4, "Bits Used", "Bits Used", 0x937b7e97 },
    // Added after layouts and presets were stored: hidden unless a layout shows it.
    { -1, 5, "Duration", "Duration", 0x8d1eb1b4, false },
    { 0, 0, "Max. TPL LEFT", "Max. TPL LEFT", 0x0218b0cd },
    { 0, 1, "Max. TPL RIGHT", "Max. TPL RIGHT", 0x4153c9f6 },
    { 0, 2, "Max. TPL (ITU)", "Max. TPL", 0x3f042101 },
    { 1, 0, "Max. SPPM LEFT", "Max. SPPM LEFT", 0xcab31a17 },
    { 1, 1, "Max. SPPM RIGHT", "Max. SPPM RIGHT", 0x8c0689ec },
    { 1, 2, "Max. SPPM (JOINT)", "Max. SPPM (JOINT)", 0xf8ec0317 },
    { 2, 0, "RMS LEFT", "RMS LEFT", 0xbee8f5af },
    { 2, 1, "RMS RIGHT", "RMS RIGHT", 0x1e8c2154 },
    { 3, 0, "Max. Mom. LEFT", "Max. M LEFT", 0xae8b6a2e },
    { 3, 1, "Max. Mom. RIGHT", "Max. M RIGHT", 0x23383cb5 },
    { 3, 2, "Max. Mom. (ITU)", "Max. M", 0x20e893c0 },
    { 4, 0, "Max. Short-Term LEFT", "Max. S LEFT", 0x7fcb1e34 },
    { 4, 1, "Max. Short-Term RIGHT", "Max. S RIGHT", 0x79ef096f },
    { 4, 2, "Max. Short-Term (ITU)", "Max. S", 0x779f607a },
    { 5, 2, "Integrated Loudness (ITU)", "LUFSi", 0x51a1293d },
    { 6, 0, "DR LEFT", "DR LEFT", 0x9afba859 },
    { 6, 1, "DR RIGHT", "DR RIGHT", 0xc4cfc3ea },
    { 6, 2, "DR (PMF)", "DR (PMF)", 0xc2832d76 },
    { 7, 2, "Min. PSR (AES)", "Min. PSR", 0x62f7739b },
    { 8, 2, "PLR (AES)", "PLR", 0x56e856b8 },
    { 9, 2, "LRA (ITU)", "LRA", 0xf1d79422 },
};

// Builds a 44.1 kHz, 24-bit stereo result with 16 bits used, whose combined DR is the given value.
AnalysisResult stereoResult(const juce::String& path, float combinedDr)
{
    AnalysisResult r;
    r.file = juce::File(path);
    r.sampleRate = 44100.0;
    r.bitsPerSample = 24;
    r.bitsUsed = 16;
    r.numChannels = 2;
    // Ten measurement types: type t holds -1-t on the left, -2-t on the right and -3-t combined,
    // so type 2 gives -3, -4 and -5.
    for (size_t t = 0; t < 10; ++t)
    {
        r.channelValues[0][t] = -1.0f - (float) t;
        r.channelValues[1][t] = -2.0f - (float) t;
        r.combinedValues[t] = -3.0f - (float) t;
    }
    // Set after the loop so it overrides the combined DR the loop wrote, which lets the album DR
    // test choose it.
    r.combinedValues[dynamicRange] = combinedDr;
    return r;
}
} // namespace

TEST(ValueCatalogue, ColumnsTreeHasTheTwentySevenColumnsInTableOrder)
{
    // Each column's expected width is measured with this same font.
    const juce::Font font(12.0f);
    const auto columns = buildValueColumnsTree(font);
    EXPECT_EQ(columns.getType(), IDs::columnsTree);
    // ASSERT rather than EXPECT: the loop reads numColumns children and must not run if fewer
    // exist.
    ASSERT_EQ(columns.getNumChildren(), numColumns);
    for (int i = 0; i < numColumns; ++i)
    {
        const auto& row = columnTable[i];
        SCOPED_TRACE(row.name);
        const auto column = columns.getChild(i);
        EXPECT_EQ(column.getType(), IDs::columnTree);
        EXPECT_EQ(column[IDs::name].toString(), row.name);
        EXPECT_EQ(column[IDs::shortName].toString(), row.shortName);
        EXPECT_EQ((int) column[IDs::id], (int) row.idBits);
        EXPECT_EQ((bool) column[IDs::visible], row.visibleByDefault);
        // A column is as wide as its long name in this font, rounded up, plus 16 pixels.
        EXPECT_EQ((int) column[IDs::width], (int) std::ceil(font.getStringWidthFloat(row.name)) + 16);
        // Columns are leaves.
        EXPECT_EQ(column.getNumChildren(), 0);
        // The id read back from the tree must find its catalogue entry; ASSERT so the next line
        // never dereferences null.
        ASSERT_NE(findCatalogueColumn(column[IDs::id]), nullptr);
        EXPECT_EQ(findCatalogueColumn(column[IDs::id])->name, row.name);

        // Ids are the hash codes of the long names, but for the min. PSR, which keeps that of
        // "Max. PSR (AES)".
        const juce::String hashedName = juce::String(row.name) == "Min. PSR (AES)" ? "Max. PSR (AES)" : row.name;
        EXPECT_EQ((int) row.idBits, hashedName.hashCode());

        // Info columns are looked up by index alone; measurement columns by type and slot, which
        // also give both names.
        if (row.kind < 0)
            EXPECT_EQ(infoColumnId(row.indexOrSlot), (int) row.idBits);
        else
        {
            EXPECT_EQ(columnId(row.kind, row.indexOrSlot), (int) row.idBits);
            EXPECT_EQ(columnName(row.kind, row.indexOrSlot, false), row.name);
            EXPECT_EQ(columnName(row.kind, row.indexOrSlot, true), row.shortName);
        }
    }
}

// Ids exist only for combinations that are real columns, while a name is built for any type in
// range with any slot.
TEST(ValueCatalogue, CombinationsThatAreNoColumnsHaveIdZeroButStillAName)
{
    int existing = 0;
    // Types -1 to 10 and slots -1 to 3 reach one step past each end, so out-of-range values must
    // count as absent.
    for (int type = -1; type <= 10; ++type)
        for (int slot = -1; slot <= 3; ++slot)
            existing += combinationExists(type, slot) ? 1 : 0;
    // 21 is the 27 columns less the six info columns: every measurement column exists and nothing
    // else does.
    EXPECT_EQ(existing, 21);
    // RMS has no joint column, integrated loudness no per-channel ones and LRA only the combined
    // one, so these ids are zero.
    EXPECT_EQ(columnId(2, 2), 0);
    EXPECT_EQ(columnId(5, 0), 0);
    EXPECT_EQ(columnId(9, 1), 0);
    // Index 6 is one past the duration column.
    EXPECT_EQ(infoColumnId(6), 0);
    // The name is still made from the type's base name and the slot's channel word.
    EXPECT_EQ(columnName(5, 0, false), "Integrated Loudness LEFT");
    EXPECT_EQ(columnName(2, 2, false), "RMS (JOINT)");
    EXPECT_EQ(columnName(7, 2, true), "Min. PSR");
    // Type 10 is past the last measurement type, so there is no name at all.
    EXPECT_EQ(columnName(10, 2, false), "");
    // Slot 3 gives the bare base name, with no channel word or suffix.
    EXPECT_EQ(columnName(0, 3, false), "Max. TPL");
}

// Long names exist only for types 0 to 9; anything outside gives an empty string.
TEST(ValueCatalogue, LongNamesAndReportSuffixes)
{
    EXPECT_EQ(measurementLongName(0), "Max. TPL (True Peak Level - BS.1770)");
    EXPECT_EQ(measurementLongName(7), "Min. PSR (SPPM-to-Short-Term Loudness Ratio)");
    EXPECT_EQ(measurementLongName(9), "LRA (Loudness Range - BS.1770)");
    EXPECT_EQ(measurementLongName(10), "");
    EXPECT_EQ(measurementLongName(-1), "");

    struct Case
    {
        int type, slot;
        const char* suffix;
    };
    // Suffixes depend on type and slot together: momentary and short-term values are non-ITU per
    // channel and ITU combined, SPPM is in dBFS on any slot, and per-channel peak, RMS and DR have
    // none.
    for (const auto& c :
         { Case { 3, 0, "(non-ITU)" }, Case { 4, 1, "(non-ITU)" }, Case { 3, 2, "(ITU)" }, Case { 0, 2, "(ITU)" },
           Case { 0, 0, "" }, Case { 1, 0, "dBFS" }, Case { 1, 2, "dBFS" }, Case { 2, 2, "" }, Case { 2, 0, "" },
           Case { 6, 2, "(PMF)" }, Case { 6, 1, "" }, Case { 7, 2, "(AES)" }, Case { 8, 2, "(AES)" },
           Case { 9, 2, "(ITU)" }, Case { 5, 2, "(ITU)" } })
        EXPECT_EQ(reportSuffix(c.type, c.slot), c.suffix) << c.type << "/" << c.slot;

    // The widest suffix of any real combination sets the reports' column widths.
    int widest = 0;
    // Over types 0 to 9 and slots 0 to 2 the longest is "(non-ITU)", nine characters.
    for (int type = 0; type < 10; ++type)
        for (int slot = 0; slot <= 2; ++slot)
            widest = std::max(widest, reportSuffix(type, slot).length());
    EXPECT_EQ(widest, 9);
}

// Each case is read as type, value, slot, channel count and expected text.
TEST(ValueCatalogue, ValueTexts)
{
    struct Case
    {
        int type;
        float value;
        int slot, numChannels;
        const char* text;
    };
    // Named notApplicable here; the loop at the end expects it to give an empty cell for every
    // type, slot and channel count.
    const float notApplicable = FLT_MIN;
    // Exactly zero has no sign, while 0.004 rounds to "+0.00"; the plus sign shows on positive
    // true-peak values but not on the short-term one; the combined DR is an integer, 12.5 giving
    // 12 and 13.5 giving 14, while the left DR keeps two decimals; the joint RMS slot shows only
    // for a mono file; types 5, 7, 8 and 9 show nothing per channel; 88888 shows n/a only in the
    // combined slot.
    const Case cases[] = {
        { 0, 0.0f, 2, 2, "0.00" },       { 0, 0.004f, 2, 2, "+0.00" },  { 0, -0.3f, 0, 2, "-0.30" },
        { 0, 0.5f, 1, 2, "+0.50" },      { 1, -0.004f, 2, 2, "-0.00" }, // the sign of a value rounding to zero is kept
        { 6, 12.5f, 2, 2, "12" },                                       // ties to even
        { 6, 13.5f, 2, 2, "14" },        { 6, 12.46f, 0, 2, "12.46" },  { 2, -18.2f, 2, 1, "-18.20" },
        { 2, -18.2f, 2, 2, "" },         { 2, -18.2f, 0, 2, "-18.20" }, { 5, -14.0f, 0, 2, "" },
        { 7, 3.0f, 1, 2, "" },           { 8, 3.0f, 0, 2, "" },         { 9, 3.0f, 1, 2, "" },
        { 5, -14.0f, 2, 2, "-14.00" },   { 7, 88888.0f, 2, 2, "n/a" }, // never measured
        { 8, 88888.0f, 2, 1, "n/a" },    { 7, 88888.0f, 0, 2, "" },     { 8, 28.0f, 2, 2, "28.00" },
        { 0, std::nanf(""), 2, 2, "" },  { 4, 0.125f, 2, 2, "0.12" }, // an exact tie rounds to even
        { 4, -23.125f, 2, 2, "-23.12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueText(c.type, c.value, c.slot, c.numChannels), c.text)
            << c.type << " " << c.value << " slot " << c.slot << " of " << c.numChannels;

    // All 60 combinations of ten types, three slots and two channel counts.
    for (int type = 0; type < 10; ++type)
        for (int slot = 0; slot <= 2; ++slot)
            for (int numChannels : { 1, 2 })
                EXPECT_EQ(valueText(type, notApplicable, slot, numChannels), "");
}

// Rates are shown in kHz with a trailing k and no trailing zeros: 44100 gives 44.1k, while 11025
// keeps all three decimals.
TEST(ValueCatalogue, SampleRateAndInfoCellTexts)
{
    struct RateCase
    {
        double rate;
        const char* text;
    };
    for (const auto& c : { RateCase { 22050, "22.05k" }, RateCase { 44100, "44.1k" }, RateCase { 48000, "48k" },
                           RateCase { 88200, "88.2k" }, RateCase { 192000, "192k" }, RateCase { 11025, "11.025k" } })
        EXPECT_EQ(sampleRateText(c.rate), c.text);

    // Info cells by index: 0 is the file name without extension, 1 the extension with its dot, 2
    // the rate, 3 the word length, 4 the bits used; index 6 is past the last info column.
    auto integer = stereoResult("/music/Album/01 Intro.wav", 10.0f);
    EXPECT_EQ(infoCellText(0, integer), "01 Intro");
    EXPECT_EQ(infoCellText(1, integer), ".wav");
    EXPECT_EQ(infoCellText(2, integer), "44.1k");
    EXPECT_EQ(infoCellText(3, integer), "24");
    EXPECT_EQ(infoCellText(4, integer), "16");
    EXPECT_EQ(infoCellText(6, integer), "");

    // Hours always: lengths sort as text, and an hour-long file sorts after a short one.
    struct DurationCase
    {
        double seconds;
        const char* text;
    };
    // Seconds are rounded to one decimal before the split, so 59.96 carries into a full minute,
    // 0:01:00.0, and 3723.44 gives one hour, two minutes and 3.4 seconds.
    for (const auto& c : { DurationCase { 0.0, "0:00:00.0" }, DurationCase { 203.0, "0:03:23.0" },
                           DurationCase { 69.26, "0:01:09.3" }, DurationCase { 59.96, "0:01:00.0" },
                           DurationCase { 3723.44, "1:02:03.4" }, DurationCase { 36000.0, "10:00:00.0" } })
    {
        integer.lengthInSeconds = c.seconds;
        EXPECT_EQ(infoCellText(5, integer), c.text);
    }

    // A file without extension, so its format cell is empty, and bitsUsed of -1, which shows as
    // NA.
    auto floating = stereoResult("/music/Album/take", 10.0f);
    floating.bitsPerSample = 32;
    floating.bitsUsed = -1;
    EXPECT_EQ(infoCellText(1, floating), "");
    // This 32-bit word length is shown with a float mark.
    EXPECT_EQ(infoCellText(3, floating), "32 (float)");
    EXPECT_EQ(infoCellText(4, floating), "NA");

    // A lossy codec's samples are floating point too, but have no word length: the codec's name
    // stands for it.
    auto encoded = floating;
    encoded.codec = "AAC";
    encoded.lossyCodec = true;
    EXPECT_EQ(infoCellText(3, encoded), "AAC");
    // wordLengthText gives the same text as the word length cell.
    EXPECT_EQ(wordLengthText(encoded), "AAC");
    EXPECT_EQ(infoCellText(4, encoded), "NA");
}

// The album DR averages the combined DR slot of each result.
TEST(ValueCatalogue, AlbumDrIsTheRoundedMeanOfSeveralFiles)
{
    const std::vector<AnalysisResult> results { stereoResult("/music/Album/01 Stereo.wav", 9.1f),
                                                stereoResult("/music/Album/02 Other.wav", 8.4f) };
    // (9.1 + 8.4) / 2 = 8.75, which rounds up to 9.
    EXPECT_EQ(albumDrValue(results), 9); // the mean of 8.4 and 9.1, rounded
    // One file or none gives no album DR.
    EXPECT_EQ(albumDrValue({ results[0] }), std::nullopt);
    EXPECT_EQ(albumDrValue({}), std::nullopt);
}

// Row show flags are named uiViewShow_ plus the type for types 0 to 9, type 10 gives an invalid
// identifier, and the columns tree and table tree share one identifier.
TEST(ValueCatalogue, ReportRowIdentifiers)
{
    for (int type = 0; type < 10; ++type)
        EXPECT_EQ(IDs::uiViewShowId(type).toString(), "uiViewShow_" + juce::String(type));
    EXPECT_FALSE(IDs::uiViewShowId(10).isValid());
    EXPECT_EQ(IDs::columnsTree, IDs::tableTree);
}
