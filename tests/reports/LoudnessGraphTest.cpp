// The loudness graph read back pixel by pixel: where its lines sit against its own gridlines, where
// its overs are marked, and the names of its PNG files.
#include "AudioFixtures.h"
#include "BatchRunner.h"
#include "TestFolders.h"

#include "reports/LoudnessGraph.h"

#include <AMX2Lib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace AudioFixtures;

namespace
{
// Pixels are compared against these exact colours, so the images drawn by writeLoudnessGraphPng
// and renderLoudnessGraph have to use this palette.
const GraphColours colours = GraphColours::window();

// The rows of column x whose pixel is exactly colour, top first.
std::vector<int> rowsOf(const juce::Image& image, int x, juce::Colour colour, int fromRow, int toRow)
{
    std::vector<int> rows;
    // Rows are clamped to the image and toRow is included; a range with no rows inside the image
    // returns none.
    for (int y = std::max(0, fromRow); y <= std::min(image.getHeight() - 1, toRow); ++y)
        if (image.getPixelAt(x, y) == colour)
            rows.push_back(y);
    return rows;
}

// The columns of row y whose pixel is exactly colour.
std::vector<int> columnsOf(const juce::Image& image, int y, juce::Colour colour)
{
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, y) == colour)
            columns.push_back(x);
    return columns;
}

// A 1 kHz sine at -20 dBFS in both channels: BS.1770's calibration makes it -20 LUFS. burstAt
// (seconds, negative for none) puts 0.2 s of the same tone at full scale there.
AnalysisResult measuredTone(const juce::File& folder, const juce::String& name, double burstAt = -1.0)
{
    const PcmLayout layout { 2, 48000.0, 24, false };
    // 30 seconds of 1 kHz at amplitude 0.1, which is -20 dBFS.
    auto samples = sine(layout, 30.0, 1000.0, 0.1);
    if (burstAt >= 0.0)
    {
        const auto loud = sine(layout, 0.2, 1000.0, 1.0);
        // A sample index: for example, 20 s at 48000 Hz is sample 960000, and the 0.2 s burst
        // overwrites the next 9600 samples in each channel.
        const auto start = (size_t) (burstAt * layout.sampleRate);
        for (size_t c = 0; c < samples.size(); ++c)
            std::copy(loud[c].begin(), loud[c].end(), samples[c].begin() + (std::ptrdiff_t) start);
    }
    return analyseOne(writeWav(folder.getChildFile(name), samples, layout));
}

float powerOf(float lufs)
{
    // Turns LUFS back into mean-square power by inverting LUFS = -0.691 + 10·log10(power); -20
    // LUFS gives 10^(-1.9309), about 0.0117.
    return std::pow(10.0f, (lufs + 0.691f) / 10.0f);
}

class LoudnessGraphTest : public ::testing::Test
{
protected:
    ScopedTemporaryFolder folder;
};
} // namespace

TEST_F(LoudnessGraphTest, PngHasTheAskedSizeAndTheIntegratedLineSitsAtItsLevelOnTheScale)
{
    const auto tone = measuredTone(folder.get(), "tone.wav");
    ASSERT_FALSE(tone.isFailure()) << tone.errorMessage;
    // The tone measures -20 LUFS, the level the line is checked against below.
    ASSERT_NEAR(tone.combinedValues[integratedLoudness], -20.0f, 0.05f);

    // Includes odd sizes so the layout is checked where the plot does not divide evenly.
    for (const auto& [width, height] : { std::pair { 1200, 500 }, { 804, 313 }, { 1900, 900 } })
    {
        SCOPED_TRACE(juce::String(width) + "x" + juce::String(height));
        // The "graphs" folder does not exist on the first pass, and the write is still expected to
        // succeed.
        const auto png = folder.get().getChildFile("graphs").getChildFile("tone.png");
        juce::String error;
        ASSERT_TRUE(writeLoudnessGraphPng(tone, png, width, height, error)) << error;
        const auto image = juce::PNGImageFormat::loadFrom(png);
        ASSERT_EQ(image.getWidth(), width);
        ASSERT_EQ(image.getHeight(), height);

        // The gridlines, read in a column where no curve has begun: one per label, 0 LUFS at the
        // plot's top edge and the floor at its bottom.
        const auto layout = layOutLoudnessGraph(tone, image.getBounds().toFloat());
        const auto levels = layout.gridLevels();
        ASSERT_GE(levels.size(), 3u);
        EXPECT_EQ(levels.front(), 0.0f);
        EXPECT_EQ(levels.back(), layout.floorLufs);
        EXPECT_LT(layout.floorLufs, -20.0f);
        // Three pixels into the plot, before the first short-term block, so only gridlines show in
        // this column.
        const int column = (int) layout.plot.getX() + 3;
        const auto gridRows = rowsOf(image, column, colours.grid, 0, height - 1);
        ASSERT_EQ(gridRows.size(), levels.size());
        EXPECT_NEAR(gridRows.front(), layout.plot.getY(), 1.0);
        EXPECT_NEAR(gridRows.back(), layout.plot.getBottom(), 1.0);
        // Neighbouring gaps differ by at most a pixel, so the gridlines are evenly spaced.
        for (size_t i = 1; i + 1 < gridRows.size(); ++i)
            EXPECT_NEAR(gridRows[i] - gridRows[i - 1], gridRows[i + 1] - gridRows[i], 1.0) << i;

        // -20 LUFS on that scale, and the integrated line's rows across the whole plot.
        const double expectedRow =
            gridRows.front() + (0.0 - -20.0) / (0.0 - levels.back()) * (gridRows.back() - gridRows.front());
        // The expected row comes from linear interpolation between the top and bottom gridlines:
        // with a floor of -24, -20 lies 20/24 of the way down.
        std::vector<int> lineRows;
        for (int x = (int) layout.plot.getX(); x < (int) layout.plot.getRight(); ++x)
            for (const auto row : rowsOf(image, x, colours.integrated, gridRows.front(), gridRows.back()))
                lineRows.push_back(row);
        // The integrated line appears in more than half the plot's columns.
        ASSERT_GT(lineRows.size(), (size_t) layout.plot.getWidth() / 2);
        const auto meanRow = std::accumulate(lineRows.begin(), lineRows.end(), 0.0) / (double) lineRows.size();
        EXPECT_NEAR(meanRow, expectedRow, 1.0);
        // Its rows span at most 2 pixels, so the line is flat.
        EXPECT_LE(*std::max_element(lineRows.begin(), lineRows.end())
                      - *std::min_element(lineRows.begin(), lineRows.end()),
                  2);

        // The short-term line runs along it from its first block on, seen between the dashes.
        std::vector<int> curveRows;
        // Starts at 3.5 s, after the first short-term block, and stops two pixels before the right
        // edge.
        for (int x = (int) std::ceil(layout.xOf(3.5)); x < (int) layout.plot.getRight() - 2; ++x)
            for (const auto row : rowsOf(image, x, colours.shortTerm, gridRows.front(), gridRows.back()))
                curveRows.push_back(row);
        // Only a tenth of the width is required, since the integrated line's dashes cover the
        // short-term curve wherever they cross it.
        ASSERT_GT(curveRows.size(), (size_t) layout.plot.getWidth() / 10);
        EXPECT_NEAR(std::accumulate(curveRows.begin(), curveRows.end(), 0.0) / (double) curveRows.size(), expectedRow,
                    1.5);
    }
}

TEST_F(LoudnessGraphTest, OversAreMarkedOnTheTimeAxisWhereTheFileClipsAndNowhereElse)
{
    struct Case
    {
        const char* name;
        double burstAt;
    };
    // One tone with no burst and one with a full-scale burst at 20 s.
    for (const auto& c : { Case { "quiet.wav", -1.0 }, Case { "clipping.wav", 20.0 } })
    {
        SCOPED_TRACE(c.name);
        const auto result = measuredTone(folder.get(), c.name, c.burstAt);
        ASSERT_FALSE(result.isFailure()) << result.errorMessage;
        const auto image = renderLoudnessGraph(result, 1200, 500);
        const auto layout = layOutLoudnessGraph(result, image.getBounds().toFloat());

        // The row just below the plot, where overs are marked on the time axis.
        const auto marked = columnsOf(image, (int) layout.plot.getBottom() + 1, colours.overs);
        if (c.burstAt < 0.0)
        {
            EXPECT_TRUE(marked.empty());
            continue;
        }
        ASSERT_FALSE(marked.empty());
        // The marks start no more than a pixel before the burst and end no more than a pixel after
        // 20.2 s.
        EXPECT_GE(marked.front(), (int) std::floor(layout.xOf(c.burstAt)) - 1);
        EXPECT_LE(marked.back(), (int) std::ceil(layout.xOf(c.burstAt + 0.2)) + 1);
    }
}

TEST(LoudnessGraph, ScaleRunsFromZeroToAFloorUnderTheQuietestGatedLoudness)
{
    // Short-term loudness from a list of LUFS values; silence as 0 power.
    const auto resultOf = [](std::vector<float> shortTerm, float integrated, float maxMomentary)
    {
        AnalysisResult r;
        r.file = juce::File("/Audio/Song.wav");
        // 3 s plus 0.1 s for each short-term value; nine values give 3.9 s.
        r.lengthInSeconds = 3.0 + (double) shortTerm.size() / 10.0;
        auto series = std::make_shared<LoudnessSeries>();
        for (const auto lufs : shortTerm)
            series->shortTermPowers.push_back(std::isinf(lufs) ? 0.0f : powerOf(lufs));
        // The same powers serve as the momentary series.
        series->momentaryPowers = series->shortTermPowers;
        r.loudnessSeries = series;
        r.combinedValues[integratedLoudness] = integrated;
        r.combinedValues[maxMomentaryLoudness] = maxMomentary;
        return r;
    };
    const auto silence = -std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        AnalysisResult result;
        float top, floor;
    };
    // In these cases the floor is the next multiple of 6 below the quietest short-term value that
    // is counted: -20 gives -24, -60 gives -66 and -69.5 gives -72. When the fade falls past its
    // gate at -30, the floor drops below the gate to -36. A maximum momentary of +1.5 lifts the
    // top to 6, and with nothing measured the scale runs from 0 to -60.
    const Case cases[] = {
        { "steady at -20", resultOf({ -20, -20, -20 }, -20, -20), 0, -24 },
        // The fade ends in silence; the scale follows it down to the gate 20 LU under -10 LUFS.
        { "fade to silence", resultOf({ -10, -10, -18, -25, -29, -40, -60, silence, silence }, -10, -9), 0, -36 },
        { "quiet", resultOf({ -58, -60, -59 }, -59, -57), 0, -66 },
        { "at the gate", resultOf({ -66, -69.5f, -68 }, -67.5f, -65), 0, -72 },
        { "over full scale", resultOf({ -4, -3 }, -3.5f, 1.5f), 6, -24 },
        { "nothing measured", resultOf({ silence, silence }, DSP::LUFSProcessor::defaultMinLU, -128), 0, -60 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto layout = layOutLoudnessGraph(c.result, { 0.0f, 0.0f, 1200.0f, 500.0f });
        EXPECT_EQ(layout.topLufs, c.top);
        EXPECT_EQ(layout.floorLufs, c.floor);
        // yOf maps the top of the scale to the plot's top edge and the floor to its bottom edge.
        EXPECT_FLOAT_EQ(layout.yOf(c.top), layout.plot.getY());
        EXPECT_FLOAT_EQ(layout.yOf(c.floor), layout.plot.getBottom());
    }

    // A plot too low for a label every 6 LU labels every 12.
    const auto low = layOutLoudnessGraph(cases[0].result, { 0.0f, 0.0f, 400.0f, 120.0f });
    EXPECT_EQ(low.gridStep, 12.0f);
    EXPECT_EQ(low.floorLufs, -24.0f);
}

TEST(LoudnessGraph, FileShorterThanAShortTermWindowDrawsItsMomentaryTrace)
{
    // 2.5 s: momentary points only, the last ones silent; they rest on the floor.
    AnalysisResult r;
    r.file = juce::File("/Audio/Jingle.wav");
    // Shorter than the 3 s short-term window, so only momentary values are drawn.
    r.lengthInSeconds = 2.5;
    auto series = std::make_shared<LoudnessSeries>();
    // 22 momentary points, the first 12 at -14 LUFS and the rest silent.
    for (int k = 0; k < 22; ++k)
        series->momentaryPowers.push_back(k < 12 ? powerOf(-14.0f) : 0.0f);
    r.loudnessSeries = series;
    // Away from the trace, whose line would cover it.
    r.combinedValues[integratedLoudness] = -20.0f;
    r.combinedValues[maxMomentaryLoudness] = -14.0f;

    auto distinct = colours;
    // Pure green, which no other part of the graph uses, so the trace can be found with a loose
    // test that tolerates anti-aliased edges.
    distinct.momentary = juce::Colour(0xff00ff00);
    juce::Image image(juce::Image::ARGB, 1200, 500, true);
    {
        juce::Graphics g(image);
        paintLoudnessGraph(g, image.getBounds().toFloat(), r, distinct);
    }
    const auto layout = layOutLoudnessGraph(r, image.getBounds().toFloat());
    // The trace's lowest pixel in a column, or -1 for none.
    const auto lowestTracePixel = [&](double seconds)
    {
        const int x = (int) layout.xOf(seconds);
        int lowest = -1;
        for (int y = (int) layout.plot.getY(); y < (int) layout.plot.getBottom(); ++y)
            if (image.getPixelAt(x, y).getGreen() > 110 && image.getPixelAt(x, y).getRed() < 80)
                lowest = y;
        return lowest;
    };
    // At 0.8 s the trace is loud and sits at -14 LUFS.
    EXPECT_NEAR(lowestTracePixel(0.8), layout.yOf(-14.0f), 2.0);
    // At 2.3 s it is silent and lies one pixel above the plot's bottom edge.
    EXPECT_NEAR(lowestTracePixel(2.3), layout.plot.getBottom() - 1.0f, 2.0);
}

TEST(LoudnessGraph, FailureShowsItsReasonInsteadOfAGraph)
{
    const auto failure = AnalysisResult::failure(juce::File("/Audio/Short.wav"), "Length is less than 10 seconds");
    // A failed result is drawn as an image all the same.
    const auto image = renderLoudnessGraph(failure, 800, 300);
    int plotPixels = 0, textPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            plotPixels += pixel == colours.plot ? 1 : 0;
            textPixels += pixel.getBrightness() > 0.9f ? 1 : 0;
        }
    // No pixel has the plot's colour, so no plot was drawn.
    EXPECT_EQ(plotPixels, 0);
    // Enough bright pixels to be the reason text.
    EXPECT_GT(textPixels, 100);
}

TEST(LoudnessGraph, TimeReadsMinutesAndSecondsAndHoursForLongFiles)
{
    // Seconds are truncated, so 125.7 reads "02:05"; in the hours form the hour is unpadded and
    // the minutes are padded, so 60 s reads "0:01:00".
    const std::tuple<double, bool, const char*> cases[] = {
        { 0.0, false, "00:00" },    { 20.0, false, "00:20" },    { 125.7, false, "02:05" },
        { 3599.0, false, "59:59" }, { 3725.0, true, "1:02:05" }, { 60.0, true, "0:01:00" },
    };
    for (const auto& [seconds, withHours, expected] : cases)
        EXPECT_EQ(graphTimeText(seconds, withHours), expected) << seconds;
}

TEST(LoudnessGraph, GraphFilesAreNamedAfterTheAudioFileWithItsExtensionAndNeverShared)
{
    std::vector<AnalysisResult> results;
    for (const auto* path : { "/A/Song.wav", "/A/Song.flac", "/B/Song.wav", "/C/Song.wav" })
    {
        AnalysisResult r;
        r.file = juce::File(path);
        results.push_back(r);
    }
    juce::StringArray notes;
    const juce::File out("/Graphs");
    // Each PNG keeps the audio file's extension in its name, so Song.wav and Song.flac do not
    // clash. Later files with a name already taken get " (2)", " (3)" and so on before the suffix,
    // with one note for each renamed file.
    const auto files = planLoudnessGraphFiles(results, out, notes);
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], out.getChildFile("Song.wav_loudness.png"));
    EXPECT_EQ(files[1], out.getChildFile("Song.flac_loudness.png"));
    EXPECT_EQ(files[2], out.getChildFile("Song.wav (2)_loudness.png"));
    EXPECT_EQ(files[3], out.getChildFile("Song.wav (3)_loudness.png"));
    ASSERT_EQ(notes.size(), 2);
    // The first note names the first renamed file by its full path.
    EXPECT_TRUE(notes[0].contains("/B/Song.wav")) << notes[0];
}

TEST_F(LoudnessGraphTest, PngThatCannotBeWrittenSaysWhy)
{
    // A plain file standing where the PNG's folder should be, so the PNG cannot be written.
    const auto blocked = folder.get().getChildFile("file-not-folder");
    blocked.replaceWithText("x");
    AnalysisResult r;
    r.file = juce::File("/Audio/Song.wav");
    r.lengthInSeconds = 12.0;
    juce::String error;
    EXPECT_FALSE(writeLoudnessGraphPng(r, blocked.getChildFile("Song.wav_loudness.png"), 1200, 500, error));
    // The error names the path that blocked the write.
    EXPECT_TRUE(error.contains(blocked.getFullPathName())) << error;
}
