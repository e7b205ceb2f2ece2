/*
 * Draws a file's loudness over time: momentary and short-term traces on a LUFS scale, the loudness
 * range as a band, the integrated loudness as a dashed line, true-peak overs as marks on the time
 * axis, and a legend headed by the file name. layOutLoudnessGraph fixes the plot rectangle, the
 * scale's top and floor, the gridline step and the time tick. paintLoudnessGraph uses that one
 * layout for every part, painting band, grid, traces, integrated line, overs and legend in that
 * order, so later parts lie over earlier ones. renderLoudnessGraph paints into an image, and
 * writeLoudnessGraphPng encodes it and moves it over its target. planLoudnessGraphFiles gives each
 * result of a run its own PNG name in one folder.
 */
#include "LoudnessGraph.h"

#include "data/Palette.h"

#include "AmpliscanFonts.h"

#include <AMX2Lib.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{
// The left margin holds the LUFS labels, the top one the legend, and the bottom one the time
// labels.
constexpr float leftMargin = 46.0f, rightMargin = 14.0f, topMargin = 30.0f, bottomMargin = 24.0f;
constexpr float textHeight = 13.0f;
// Gridlines closer than this are thinned out to every other one.
constexpr float minimumGridSpacing = 18.0f;
// Time labels are at least this far apart.
constexpr float minimumTickSpacing = 64.0f;
constexpr float overMarkHeight = 6.0f;
// The floor is held between lowestFloor and highestFloor. silentFloor is used when the integrated
// loudness was not measured.
constexpr float lowestFloor = -72.0f, highestFloor = -24.0f, silentFloor = -60.0f;

float lufsOf(float power, float floor)
{
    return DSP::LUFSProcessor::gainToLUFS(power, floor);
}

bool isMeasured(float lufs)
{
    // A loudness at or below defaultMinLU counts as not measured.
    return lufs > DSP::LUFSProcessor::defaultMinLU;
}

juce::Font graphFont(juce::Typeface::Ptr typeface, float height)
{
    return juce::Font(typeface).withHeight(height);
}

juce::Typeface::Ptr graphTypeface()
{
    return juce::Typeface::createSystemTypefaceFor(AmpliscanFonts::RobotoMedium_ttf,
                                                   (size_t) AmpliscanFonts::RobotoMedium_ttfSize);
}

// The scale's floor: a multiple of 6 LU at least 3 LU under the quietest momentary or short-term
// loudness that passes the loudness range's gates (-70 LUFS, and 20 LU under the integrated
// loudness), so that fades, pauses and silence rest on the floor instead of stretching the scale.
float floorFor(const AnalysisResult& result)
{
    const auto integrated = result.combinedValues[integratedLoudness];
    if (!isMeasured(integrated))
        return silentFloor;
    // Example: integrated -14 LUFS gives a gate of max(-70, -34) = -34. If the quietest point at
    // or above it is -30, the floor is 6 * floor(-33 / 6) = 6 * -6 = -36 LUFS.
    const float gate = std::max(-70.0f, integrated - 20.0f);
    // Starting from the integrated loudness puts the floor at least 3 LU under it even when no
    // point is quieter. The clamp then caps it at -24.
    float quietest = integrated;
    for (const auto* powers : { &result.series().momentaryPowers, &result.series().shortTermPowers })
        for (const auto power : *powers)
        {
            const auto lufs = lufsOf(power, DSP::LUFSProcessor::defaultMinLU);
            if (lufs >= gate)
                quietest = std::min(quietest, lufs);
        }
    return juce::jlimit(lowestFloor, highestFloor, 6.0f * std::floor((quietest - 3.0f) / 6.0f));
}

// The scale's top: 0 LUFS, or the next multiple of 6 LU above the loudest momentary loudness.
float topFor(const AnalysisResult& result)
{
    const auto loudest = result.combinedValues[maxMomentaryLoudness];
    // Example: a loudest momentary loudness of 2.3 gives 6 * ceil(0.38) = 6 LUFS. Anything at or
    // below 0 gives 0.
    return loudest > 0.0f ? 6.0f * std::ceil(loudest / 6.0f) : 0.0f;
}

double tickFor(double seconds, float width)
{
    // Returns the first step whose labels land at least 64 px apart. For 180 s over 640 px, 15 s
    // gives 53 px and 30 s gives 107 px, so the answer is 30. A length of 0 or less gives 1 s. If
    // no step fits, the answer is 8 hours.
    static constexpr double steps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400 };
    for (const auto step : steps)
        if (seconds <= 0.0 || (float) (step / seconds) * width >= minimumTickSpacing)
            return step;
    return 28800.0;
}

// One trace in the current colour, decimated to pixel columns so that an hour (36,000 points)
// costs no more than a few thousand columns and no peak is lost. Where points are sparse, a line
// through each column's first, lowest, highest and last point; where many share a column, the
// column filled from its lowest to its highest point, joined to the column before. Points below
// the floor rest on it.
void paintTrace(juce::Graphics& g, const std::vector<float>& powers, double windowSeconds,
                const LoudnessGraphLayout& layout, float thickness)
{
    const float floor = layout.floorLufs;
    const auto yOf = [&](float power) { return layout.yOf(juce::jlimit(floor, layout.topLufs, lufsOf(power, floor))); };
    // More than three points per pixel of width switches from a stroked path to filled columns.
    const bool dense = (float) powers.size() > 3.0f * layout.plot.getWidth();

    juce::Path path;
    bool started = false;
    std::optional<float> previousLast;
    // index is the pixel column (floor of x) and x the exact position of its first point. The four
    // powers are the column's first, extremes and last, in arrival order.
    struct Column
    {
        int index = -1;
        float x = 0.0f;
        int count = 0;
        float first = 0.0f, lowest = 0.0f, highest = 0.0f, last = 0.0f;
    } column;

    const auto addToPath = [&](float x, float power)
    {
        if (started)
            path.lineTo(x, yOf(power));
        else
            path.startNewSubPath(x, yOf(power));
        started = true;
    };
    const auto flush = [&]
    {
        if (column.count == 0)
            return;
        if (dense)
        {
            // A higher power maps higher up, so highest gives the top. Stretching to the previous
            // column's last point joins steep steps, so no gap opens between columns.
            auto top = yOf(column.highest), bottom = yOf(column.lowest);
            if (previousLast.has_value())
            {
                top = std::min(top, *previousLast);
                bottom = std::max(bottom, *previousLast);
            }
            g.fillRect(
                juce::Rectangle<float>((float) column.index, top - thickness / 2.0f, 1.0f, bottom - top + thickness));
            previousLast = yOf(column.last);
            return;
        }
        // A lone point keeps its own x, while several share the column's centre. The extremes are
        // visited low then high for a rising column, and the other way for a falling one, so the
        // line runs from first to last without doubling back.
        const auto x = column.count == 1 ? column.x : (float) column.index + 0.5f;
        addToPath(x, column.first);
        // With two points, lowest and highest are just first and last, so only first and last are
        // added.
        if (column.count > 2)
        {
            const bool rising = column.last >= column.first;
            addToPath(x, rising ? column.lowest : column.highest);
            addToPath(x, rising ? column.highest : column.lowest);
        }
        if (column.count > 1)
            addToPath(x, column.last);
    };

    for (size_t k = 0; k < powers.size(); ++k)
    {
        // Each point sits at the time LoudnessSeries::endTimeOf gives for it, within its window
        // length.
        const auto x = layout.xOf(LoudnessSeries::endTimeOf(k, windowSeconds));
        const int index = (int) std::floor(x);
        const auto power = powers[k];
        if (index != column.index)
        {
            flush();
            // A new column starts with this point as all four values; the increment below makes
            // its count 1.
            column = { index, x, 0, power, power, power, power };
        }
        ++column.count;
        column.lowest = std::min(column.lowest, power);
        column.highest = std::max(column.highest, power);
        column.last = power;
    }
    // The last column has no successor to trigger its flush.
    flush();
    // Dense traces were already filled column by column; only sparse ones have a path to stroke.
    if (!dense)
        g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
}

void drawCentredText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    // The text may wrap to four lines and be squeezed to 90% width before it is cut.
    g.drawFittedText(text, area.toNearestInt(), juce::Justification::centred, 4, 0.9f);
}

void paintFailure(juce::Graphics& g, juce::Rectangle<float> area, const AnalysisResult& result,
                  const GraphColours& colours, juce::Typeface::Ptr typeface)
{
    g.setColour(colours.text);
    g.setFont(graphFont(typeface, textHeight + 2.0f));
    drawCentredText(
        g, result.file.getFileName() + "\n\nhas no loudness graph: it could not be measured.\n" + result.errorMessage,
        area.reduced(16.0f));
}

void paintGrid(juce::Graphics& g, const LoudnessGraphLayout& layout, const GraphColours& colours,
               const juce::Font& font)
{
    const auto plot = layout.plot;
    g.setFont(font);
    for (const auto level : layout.gridLevels())
    {
        // Rounding puts the 1-pixel gridlines on whole pixels. Labels are right-aligned in the
        // left margin, 6 px short of the plot.
        const auto y = std::round(layout.yOf(level));
        g.setColour(colours.grid);
        g.fillRect(plot.getX(), y, plot.getWidth(), 1.0f);
        g.setColour(colours.text);
        const auto label = juce::String((int) level);
        g.drawText(
            label,
            juce::Rectangle<float>(plot.getX() - leftMargin, y - textHeight / 2.0f, leftMargin - 6.0f, textHeight),
            juce::Justification::centredRight, false);
    }
    g.setColour(colours.text.withMultipliedAlpha(0.8f));
    g.drawText(
        "LUFS",
        juce::Rectangle<float>(plot.getX() - leftMargin, plot.getY() - topMargin, leftMargin - 6.0f, topMargin - 6.0f),
        juce::Justification::centredRight, false);

    const bool withHours = layout.seconds >= 3600.0;
    // The width is measured on the longest label, the one at the end, plus 8 px, so every label
    // gets the same box.
    const auto labelWidth = font.getStringWidthFloat(graphTimeText(layout.seconds, withHours)) + 8.0f;
    // The 1e-9 slack keeps the last tick when the added steps land a hair past the length. Each
    // vertical line runs 4 px below the plot as a tick.
    for (double t = 0.0; t <= layout.seconds + 1.0e-9; t += layout.tickSeconds)
    {
        const auto x = std::round(layout.xOf(t));
        g.setColour(colours.grid);
        g.fillRect(x, plot.getY(), 1.0f, plot.getHeight() + 4.0f);
        // The last label must not run past the plot's right edge.
        auto box = juce::Rectangle<float>(labelWidth, textHeight).withCentre({ x, plot.getBottom() + 13.0f });
        if (box.getRight() > plot.getRight() + rightMargin)
            box.setX(plot.getRight() + rightMargin - labelWidth);
        g.setColour(colours.text);
        g.drawText(graphTimeText(t, withHours), box, juce::Justification::centred, false);
    }
}

// The tenths of a second whose true peak goes over -1 dBTP, as marks on the time axis, at least
// two pixels wide. Returns the number of tenths.
int paintOvers(juce::Graphics& g, const LoudnessGraphLayout& layout, const std::vector<juce::Range<int>>& overs,
               juce::Colour colour)
{
    g.setColour(colour);
    int tenths = 0;
    for (const auto& run : overs)
    {
        tenths += run.getLength();
        // Runs are in series points, converted to seconds with pointsPerSecond. Flooring the start
        // and ceiling the end cover partial pixels. Marks are centred on the plot's bottom edge.
        const auto from = std::floor(layout.xOf((double) run.getStart() / LoudnessSeries::pointsPerSecond));
        const auto to = std::ceil(layout.xOf((double) run.getEnd() / LoudnessSeries::pointsPerSecond));
        g.fillRect(juce::Rectangle<float>(from, layout.plot.getBottom() - overMarkHeight / 2.0f,
                                          std::max(2.0f, to - from), overMarkHeight));
    }
    return tenths;
}

struct LegendItem
{
    juce::String text;
    juce::Colour colour;
    enum Kind
    {
        line,
        thinLine,
        dashed,
        band,
        mark
    } kind;
};

void paintLegend(juce::Graphics& g, juce::Rectangle<float> area, const std::vector<LegendItem>& items,
                 const juce::String& title, const GraphColours& colours, const juce::Font& font)
{
    constexpr float swatchWidth = 18.0f, swatchGap = 5.0f, itemGap = 14.0f;
    g.setFont(font);
    // The total width is the sum of every item's swatch, gap, text and trailing gap, less the last
    // trailing gap.
    float width = 0.0f;
    for (const auto& item : items)
        width += swatchWidth + swatchGap + font.getStringWidthFloat(item.text) + itemGap;
    width -= itemGap;

    // Right-aligned; the file name takes what is left on the left.
    auto x = std::max(area.getX(), area.getRight() - width);
    const auto titleArea = area.withRight(x - itemGap);
    // The file name is drawn only when more than 40 px are left for it. When the items are wider
    // than the area, they start at its left and run past the right.
    if (titleArea.getWidth() > 40.0f)
    {
        g.setColour(colours.text);
        g.drawText(title, titleArea, juce::Justification::centredLeft, true);
    }

    const auto y = area.getCentreY();
    for (const auto& item : items)
    {
        const auto swatch = juce::Rectangle<float>(x, y - 5.0f, swatchWidth, 10.0f);
        g.setColour(item.colour);
        // line is 2 px and thinLine 1 px. dashed is two 2-px pieces, 0-7 and 11-18. band fills the
        // whole swatch, and mark is 6 px wide at the height of the overs marks.
        switch (item.kind)
        {
            case LegendItem::line:
                g.fillRect(swatch.withSizeKeepingCentre(swatchWidth, 2.0f));
                break;
            case LegendItem::thinLine:
                g.fillRect(swatch.withSizeKeepingCentre(swatchWidth, 1.0f));
                break;
            case LegendItem::dashed:
                g.fillRect(swatch.withSizeKeepingCentre(swatchWidth, 2.0f).withWidth(7.0f));
                g.fillRect(swatch.withSizeKeepingCentre(swatchWidth, 2.0f).withTrimmedLeft(11.0f));
                break;
            case LegendItem::band:
                g.fillRect(swatch);
                break;
            case LegendItem::mark:
                g.fillRect(swatch.withSizeKeepingCentre(6.0f, overMarkHeight));
                break;
        }
        x += swatchWidth + swatchGap;
        const auto textWidth = font.getStringWidthFloat(item.text);
        g.setColour(colours.text);
        g.drawText(item.text, juce::Rectangle<float>(x, area.getY(), textWidth + 2.0f, area.getHeight()),
                   juce::Justification::centredLeft, false);
        x += textWidth + itemGap;
    }
}
} // namespace

GraphColours GraphColours::window()
{
    GraphColours c;
    c.background = juce::Colour(Palette::widgetBackground);
    c.plot = juce::Colour(Palette::panel);
    c.grid = juce::Colour(Palette::menuBackground);
    c.text = juce::Colour(Palette::text);
    c.shortTerm = juce::Colour(Palette::accentBlue);
    // The momentary trace is 45% opaque so the short-term trace reads over it, and the range band
    // is 25% opaque.
    c.momentary = juce::Colour(Palette::lightBlue).withAlpha(0.45f);
    c.integrated = juce::Colour(Palette::accentOrange);
    c.loudnessRange = juce::Colour(Palette::defaultFill).withAlpha(0.25f);
    c.overs = juce::Colour(Palette::warningRed);
    return c;
}

float LoudnessGraphLayout::yOf(float lufs) const
{
    // A linear map: topLufs goes to the plot's top and floorLufs to its bottom. Values outside the
    // scale land outside the plot, so callers clamp first.
    return juce::jmap(lufs, topLufs, floorLufs, plot.getY(), plot.getBottom());
}

float LoudnessGraphLayout::xOf(double time) const
{
    // A length of 0 or less maps every time to the left edge.
    if (seconds <= 0.0)
        return plot.getX();
    return plot.getX() + (float) (time / seconds) * plot.getWidth();
}

std::vector<float> LoudnessGraphLayout::gridLevels() const
{
    std::vector<float> levels;
    // Goes downwards from the top in gridStep steps, down to and including the floor; the 0.01
    // slack absorbs float error.
    for (float level = topLufs; level >= floorLufs - 0.01f; level -= gridStep)
        levels.push_back(level);
    return levels;
}

LoudnessGraphLayout layOutLoudnessGraph(const AnalysisResult& result, juce::Rectangle<float> area)
{
    LoudnessGraphLayout layout;
    // The plot is at least 1 x 1 and snapped to whole pixels, so gridlines and columns fall on
    // pixel edges.
    layout.plot = juce::Rectangle<float>(area.getX() + leftMargin, area.getY() + topMargin,
                                         std::max(1.0f, area.getWidth() - leftMargin - rightMargin),
                                         std::max(1.0f, area.getHeight() - topMargin - bottomMargin))
                      .toNearestInt()
                      .toFloat();
    layout.topLufs = topFor(result);
    layout.floorLufs = floorFor(result);
    // The floor is at most -24 and the top at least 0, so the span is at least 24 LU and the
    // divisions below are safe.
    const auto span = layout.topLufs - layout.floorLufs;
    layout.gridStep = 6.0f;
    // The step doubles until gridlines are 18 px apart or the step reaches the span. For a 36 LU
    // span on 90 px, 6 gives 15 px and 12 gives 30 px, so the step is 12.
    while (layout.plot.getHeight() * layout.gridStep / span < minimumGridSpacing && layout.gridStep < span)
        layout.gridStep *= 2.0f;
    // The floor lies on a gridline.
    layout.floorLufs = layout.topLufs - layout.gridStep * std::ceil(span / layout.gridStep);
    // Clamping to at least 1 s keeps xOf and tickFor working with a positive length.
    layout.seconds = std::max(result.lengthInSeconds, 1.0);
    layout.tickSeconds = tickFor(layout.seconds, layout.plot.getWidth());
    return layout;
}

void paintLoudnessGraph(juce::Graphics& g, juce::Rectangle<float> area, const AnalysisResult& result,
                        const GraphColours& colours)
{
    // The clip keeps everything inside area. The saved state restores the clip and colour on every
    // return.
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area.toNearestInt());
    g.setColour(colours.background);
    g.fillRect(area);
    const auto typeface = graphTypeface();
    if (result.isFailure())
        return paintFailure(g, area, result, colours, typeface);

    const auto layout = layOutLoudnessGraph(result, area);
    const auto font = graphFont(typeface, textHeight);
    const auto& series = result.series();
    g.setColour(colours.plot);
    g.fillRect(layout.plot);

    const auto integrated = result.combinedValues[integratedLoudness];
    const auto range = series.loudnessRange;
    // The band needs both ends measured. It is clamped to the scale and kept at least 1 px tall.
    const bool rangeMeasured = isMeasured(range.getStart()) && isMeasured(range.getEnd());
    if (rangeMeasured)
    {
        const auto top = layout.yOf(juce::jlimit(layout.floorLufs, layout.topLufs, range.getEnd()));
        const auto bottom = layout.yOf(juce::jlimit(layout.floorLufs, layout.topLufs, range.getStart()));
        g.setColour(colours.loudnessRange);
        g.fillRect(
            juce::Rectangle<float>(layout.plot.getX(), top, layout.plot.getWidth(), std::max(1.0f, bottom - top)));
    }

    paintGrid(g, layout, colours, font);

    {
        // Trace strokes and columns are clipped to the plot. The thicker short-term trace is
        // painted after the momentary one, so it lies on top.
        const juce::Graphics::ScopedSaveState insidePlot(g);
        g.reduceClipRegion(layout.plot.toNearestInt());
        g.setColour(colours.momentary);
        paintTrace(g, series.momentaryPowers, LoudnessSeries::momentaryWindowSeconds, layout, 1.0f);
        g.setColour(colours.shortTerm);
        paintTrace(g, series.shortTermPowers, LoudnessSeries::shortTermWindowSeconds, layout, 1.75f);

        // Dashed and on top, so that the curve shows through where it runs along it.
        if (isMeasured(integrated) && integrated >= layout.floorLufs && integrated <= layout.topLufs)
        {
            const auto y = std::round(layout.yOf(integrated));
            g.setColour(colours.integrated);
            // 8-px dashes every 12 px, with the last one cut at the plot's right edge.
            for (auto x = layout.plot.getX(); x < layout.plot.getRight(); x += 12.0f)
                g.fillRect(juce::Rectangle<float>(x, y - 1.0f, std::min(8.0f, layout.plot.getRight() - x), 2.0f));
        }
    }

    const int overs = paintOvers(g, layout, series.truePeakOvers, colours.overs);

    // The LRA text shows the combined loudnessRange value, but only when the band's two ends were
    // measured.
    std::vector<LegendItem> legend {
        { "Short-term", colours.shortTerm, LegendItem::line },
        { "Momentary", colours.momentary, LegendItem::thinLine },
        { "Integrated " + (isMeasured(integrated) ? juce::String(integrated, 2) + " LUFS" : juce::String("n/a")),
          colours.integrated, LegendItem::dashed },
        { "LRA "
              + (rangeMeasured ? juce::String(result.combinedValues[loudnessRange], 2) + " LU" : juce::String("n/a")),
          colours.loudnessRange.withAlpha(0.6f), LegendItem::band },
        { overs > 0 ? juce::String("True peak over -1 dBTP") : juce::String("No true peak over -1 dBTP"), colours.overs,
          LegendItem::mark },
    };
    // The legend fills the top margin between the side margins, less 6 px.
    paintLegend(g, area.withTrimmedLeft(leftMargin).withTrimmedRight(rightMargin).withHeight(topMargin - 6.0f), legend,
                result.file.getFileName(), colours, font);
}

juce::Image renderLoudnessGraph(const AnalysisResult& result, int width, int height)
{
    // The image is at least 1 x 1 and starts transparent. No colours are passed, so the
    // declaration's default colours are used.
    juce::Image image(juce::Image::ARGB, std::max(1, width), std::max(1, height), true);
    juce::Graphics g(image);
    paintLoudnessGraph(g, image.getBounds().toFloat(), result);
    return image;
}

bool writeLoudnessGraphPng(const AnalysisResult& result, const juce::File& target, int width, int height,
                           juce::String& error)
{
    const auto folder = target.getParentDirectory();
    // The PNG cannot be written before its folder exists; the creation error is passed on with the
    // folder's path.
    if (const auto created = folder.createDirectory(); created.failed())
    {
        error = "cannot create " + folder.getFullPathName() + ": " + created.getErrorMessage();
        return false;
    }
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream(renderLoudnessGraph(result, width, height), png))
    {
        error = "cannot encode the loudness graph of " + result.file.getFullPathName();
        return false;
    }
    // Written beside the target and moved over it: a graph is never left half written.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    // The hidden temporary file is filled first and then moved over the target.
    if (!temporary.getFile().replaceWithData(png.getData(), png.getDataSize())
        || !temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + target.getFullPathName();
        return false;
    }
    return true;
}

juce::String graphTimeText(double seconds, bool withHours)
{
    // The 1e-6 lets a time a hair under a whole second count as that second. With hours, 3725 s
    // reads "1:02:05". Without them minutes are not wrapped, so 3725 s reads "62:05" and 125 s
    // reads "02:05".
    const auto total = (juce::int64) std::floor(seconds + 1.0e-6);
    const auto s = (int) (total % 60), m = (int) ((total / 60) % 60);
    const auto h = total / 3600;
    if (withHours)
        return juce::String(h) + ":" + juce::String(m).paddedLeft('0', 2) + ":" + juce::String(s).paddedLeft('0', 2);
    return juce::String(total / 60).paddedLeft('0', 2) + ":" + juce::String(s).paddedLeft('0', 2);
}

std::vector<juce::File> planLoudnessGraphFiles(const std::vector<AnalysisResult>& results, const juce::File& folder,
                                               juce::StringArray& notes)
{
    const juce::String suffix = "_loudness.png";
    std::set<juce::String> taken;
    std::vector<juce::File> files;
    for (const auto& result : results)
    {
        const auto name = result.file.getFileName();
        auto target = folder.getChildFile(name + suffix);
        // Files of the same name from different folders would share one PNG name. The second
        // "a.flac" gets "a.flac (2)_loudness.png", the third "(3)", and each renamed one adds a
        // note.
        for (int n = 2; taken.count(target.getFullPathName()) > 0; ++n)
            target = folder.getChildFile(name + " (" + juce::String(n) + ")" + suffix);
        if (target.getFileName() != name + suffix)
            notes.add("The loudness graph of " + result.file.getFullPathName() + " is " + target.getFileName() + ": "
                      + name + suffix + " belongs to another file of this analysis");
        // Paths are recorded in full, so only names already given in this call are avoided.
        taken.insert(target.getFullPathName());
        files.push_back(target);
    }
    return files;
}
