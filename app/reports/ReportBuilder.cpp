/*
 * Lays out analysis results as report text, in plain-text columns or tab-separated fields. Every
 * line gets a leading CR LF, through appendReportLine or directly, so a report starts with a line
 * break. Labelled lines skip empty values and tell the caller through anyWritten whether a closing
 * empty line is due. The single-file report sizes its value cells from the widest suffix, while
 * the folder report sizes each column from its longest text and gathers its lines before a single
 * append.
 */
#include "ReportBuilder.h"

#include "analysis/TimeText.h"
#include "data/Palette.h"
#include "data/ValueCatalogue.h"

#include <functional>

namespace
{
// Plain-text widths: labels padded to labelWidth, measurement names to nameWidth, and each value
// column cellWidth wide plus gap.
constexpr int labelWidth = 15;
constexpr int nameWidth = 49;
constexpr int cellWidth = 17;
const juce::String indent = juce::String::repeatedString(" ", 45);
const juce::String gap = "  ";

// The bits-used text is the folder table's.
juce::String bitsUsedText(const AnalysisResult& r)
{
    return infoCellText(4, r);
}

// The length, then each note, under the file's name, path and format, and an empty line: a note
// must be read before the values it qualifies. The window draws the notes in red; what follows
// them takes the report's black again.
void appendLengthAndNotes(juce::AttributedString& report, const AnalysisResult& r, int format)
{
    const auto label = [format](const char* text)
    { return format == Report::plainText ? Report::padRight(text, labelWidth) : juce::String(text) + "\t"; };
    appendReportLine(report, label("Duration:") + TimeText::duration(r.lengthInSeconds));
    // Notes are appended directly rather than by appendReportLine so that each can carry the red
    // colour.
    for (const auto& note : r.notes)
        report.append("\r\n" + label("Note:") + withVisibleControlCharacters(note.text),
                      juce::Colour(Palette::warningRedOnLight));
    // This CR LF is the empty line after the notes: the next line's own CR LF follows it.
    report.append("\r\n", juce::Colours::black);
}
} // namespace

namespace Report
{
juce::String padRight(const juce::String& s, int n)
{
    // A string already n or more characters long comes back unchanged.
    return s.paddedRight(' ', n);
}

juce::String padLeft(const juce::String& s, int n)
{
    return s.paddedLeft(' ', n);
}

juce::String centred(const juce::String& s, int width)
{
    const int length = s.length();
    // Integer division puts the odd space on the right: "Mono" in 17 gives 6 spaces before and 7
    // after. A string wider than width gets no padding: 20 characters in 17 gives left -1 and
    // right -2, both clamped to 0.
    const int left = (width - length) / 2;
    const int right = width - length - left;
    return juce::String::repeatedString(" ", std::max(0, left)) + s
           + juce::String::repeatedString(" ", std::max(0, right));
}
} // namespace Report

using namespace Report;

void appendReportLine(juce::AttributedString& report, const juce::String& line)
{
    report.append("\r\n" + line);
}

void appendLabelledLine(juce::AttributedString& report, const juce::String& label, const juce::String& value,
                        int format, bool& anyWritten)
{
    // An empty value writes nothing and leaves anyWritten as it was, and so does a format other
    // than the two; anyWritten is only ever set, so it collects over several calls.
    if (value.isEmpty())
        return;
    if (format == plainText)
        appendReportLine(report, padRight(label, labelWidth) + value);
    else if (format == tabDelimited)
        appendReportLine(report, label + "\t" + value);
    else
        return;
    anyWritten = true;
}

juce::AttributedString buildStudioHeader(const StudioData& studio, int format)
{
    juce::AttributedString report;
    bool anyWritten = false;
    appendLabelledLine(report, "Studio Name:", studio.studioName, format, anyWritten);
    appendLabelledLine(report, "Engineer Name:", studio.engineerName, format, anyWritten);
    appendLabelledLine(report, "Email Address:", studio.email, format, anyWritten);
    appendLabelledLine(report, "Phone Number:", studio.phone, format, anyWritten);
    // With every field empty the header is an empty string, with no line break at all.
    if (anyWritten)
        appendReportLine(report, "");
    return report;
}

juce::AttributedString buildSingleFileReport(const AnalysisResult& r, const Rows& rows, int format,
                                             std::optional<int> albumDr)
{
    juce::AttributedString report;
    // Any other format yields an empty report.
    if (format != plainText && format != tabDelimited)
        return report;

    // A mono file gets only the joint column; otherwise left, right and joint.
    const bool mono = r.numChannels == 1;
    const auto name = withVisibleControlCharacters(r.file.getFileNameWithoutExtension());
    const auto path = withVisibleControlCharacters(r.file.getFullPathName());
    const auto extension = withVisibleControlCharacters(r.file.getFileExtension());

    if (format == tabDelimited)
    {
        appendReportLine(report, "File Name:\t" + name);
        appendReportLine(report, "Absolute Path:\t" + path);
        appendReportLine(report, "File Format:\t" + extension);
        appendLengthAndNotes(report, r, format);
        appendReportLine(report, " \tSample Rate:\tWord Length:\tBits Used:");
        appendReportLine(report,
                         " \t" + sampleRateText(r.sampleRate) + "\t" + wordLengthText(r) + "\t" + bitsUsedText(r));
        appendReportLine(report, "");
        appendReportLine(report, mono ? " \tMono" : " \tLeft\tRight\tJoint");

        const auto cell = [&](int type, int slot)
        {
            const auto text = valueText(type, r.value(type, slot), slot, r.numChannels);
            const auto suffix = reportSuffix(type, slot);
            // The space before the suffix appears only when there is a suffix.
            return suffix.isEmpty() ? text : text + " " + suffix;
        };
        for (int type = 0; type < numMeasurementTypes; ++type)
            if (rows[(size_t) type])
                appendReportLine(report,
                                 measurementLongName(type) + "\t"
                                     + (mono ? cell(type, joint)
                                             : cell(type, left) + "\t" + cell(type, right) + "\t" + cell(type, joint)));
        // The tab-separated report ends here, so albumDr only ever shows in plain text.
        return report;
    }

    appendReportLine(report, padRight("File Name:", labelWidth) + name);
    appendReportLine(report, padRight("Absolute Path:", labelWidth) + path);
    appendReportLine(report, padRight("File Format:", labelWidth) + extension);
    appendLengthAndNotes(report, r, format);
    appendReportLine(report, indent + centred("Sample Rate:", cellWidth) + gap + centred("Word Length:", cellWidth)
                                 + gap + centred("Bits Used:", cellWidth));
    appendReportLine(report, indent + centred(sampleRateText(r.sampleRate), cellWidth) + gap
                                 + centred(wordLengthText(r), cellWidth) + gap + centred(bitsUsedText(r), cellWidth));
    appendReportLine(report, "");
    appendReportLine(report, mono ? indent + centred("Mono", cellWidth) + gap
                                  : indent + centred("Left", cellWidth) + gap + centred("Right", cellWidth) + gap
                                        + centred("Joint", cellWidth));

    // Widths from the widest suffix this file's slots can have.
    int widestSuffix = 0;
    // The scan covers every measurement type, not just the printed rows, and slots 0 through
    // numChannels, so all rows of one file get the same suffix width.
    for (int type = 0; type < numMeasurementTypes; ++type)
        for (int slot = 0; slot <= r.numChannels; ++slot)
            widestSuffix = std::max(widestSuffix, reportSuffix(type, slot).length());
    const int suffixWidth = widestSuffix + 2;
    // With a widest suffix of 4, suffixWidth is 6 (a leading space, the suffix, at least one
    // trailing space) and valueWidth 11; with the gap each cell is then 19 characters, one header
    // column plus its gap, as long as the value fits.
    const int valueWidth = cellWidth - suffixWidth;

    const auto cell = [&](int type, int slot)
    {
        return padLeft(valueText(type, r.value(type, slot), slot, r.numChannels), valueWidth)
               + padRight(" " + reportSuffix(type, slot), suffixWidth) + gap;
    };
    for (int type = 0; type < numMeasurementTypes; ++type)
        if (rows[(size_t) type])
            appendReportLine(
                report, padRight(measurementLongName(type), nameWidth)
                            + (mono ? cell(type, joint) : cell(type, left) + cell(type, right) + cell(type, joint)));

    if (albumDr)
    {
        appendReportLine(report, "");
        // Padding to valueWidth after nameWidth puts the album DR's right edge under the right
        // edge of the first value column.
        appendReportLine(report,
                         padRight("Official EP/Album DR:", nameWidth) + padLeft(juce::String(*albumDr), valueWidth));
    }
    return report;
}

std::vector<AlbumFigureLine> albumFigureLines(const AlbumFigures& figures)
{
    // The album figures are formatted as the joint slot of a two-channel file.
    return { { "EP/Album Integrated Loudness:", valueText(integratedLoudness, figures.integratedLoudness, joint, 2),
               "LUFS" },
             { "EP/Album LRA:", valueText(loudnessRange, figures.loudnessRange, joint, 2), "LU" },
             { "EP/Album Max. TPL:", valueText(truePeakLevel, figures.truePeakLevel, joint, 2), "dBTP" },
             { "EP/Album Max. SPPM:", valueText(samplePeakLevel, figures.samplePeakLevel, joint, 2), "dBFS" } };
}

juce::AttributedString buildFolderReport(const FolderTable& table, int format)
{
    juce::AttributedString report;
    const auto numFiles = table.getNumFiles();
    // No known format, no columns or no files gives an empty report.
    if ((format != plainText && format != tabDelimited) || table.columns.empty() || numFiles < 1)
        return report;

    // Lines are joined once at the end: appending each to the report would copy the growing text
    // again for every line of a large folder.
    juce::StringArray lines;
    if (table.folderPath.isNotEmpty())
    {
        const auto path = withVisibleControlCharacters(table.folderPath);
        lines.add((format == plainText ? padRight("Folder Path:", labelWidth) : "Folder Path:\t") + path);
        lines.add("");
    }

    std::vector<int> widths;
    // Widths are computed for every column, hidden ones too, from the longest of its short name
    // and its cells; each row must have a cell for every column.
    for (size_t j = 0; j < table.columns.size(); ++j)
    {
        int width = table.columns[j].shortName.length();
        for (const auto& row : table.rows)
            width = std::max(width, row[(int) j].length());
        widths.push_back(width);
    }

    const auto line = [&](const std::function<juce::String(size_t)>& textOf)
    {
        juce::String text;
        for (size_t j = 0; j < table.columns.size(); ++j)
        {
            if (!table.columns[j].visible)
                continue;
            // Plain text right-aligns each visible cell and ends it with " | ", so every table
            // line, the heading too, ends with that separator.
            if (format == plainText)
                text << padLeft(textOf(j), widths[j]) << " | ";
            else
                text << (j == 0 ? "" : "\t") << textOf(j);
        }
        return text;
    };

    lines.add(line([&](size_t j) { return table.columns[j].shortName; }));
    lines.add("");
    for (const auto& row : table.rows)
        lines.add(line([&](size_t j) { return row[(int) j]; }));

    // The album lines use a single space in plain text, not the label padding.
    if (table.albumDr)
    {
        const juce::String separator = format == plainText ? " " : "\t";
        lines.add("");
        lines.add("Number of EP/Album Files:" + separator + juce::String((int) numFiles));
        lines.add("Official EP/Album DR:" + separator + juce::String(*table.albumDr));
    }
    if (table.albumFigures)
        for (const auto& line : albumFigureLines(*table.albumFigures))
            lines.add(line.label + (format == plainText ? " " : "\t") + line.value + (format == plainText ? " " : "\t")
                      + line.unit);

    // What a user must know of some files, after everything else: the lines above keep their places.
    bool anyNotes = false;
    for (const auto& notes : table.rowNotes)
        for (const auto& note : notes)
        {
            // std::exchange returns the old flag, so the empty line and the "Notes:" heading come
            // once, before the first note, and never when no row has notes.
            if (!std::exchange(anyNotes, true))
            {
                lines.add("");
                lines.add("Notes:");
            }
            lines.add(withVisibleControlCharacters(note.fileName) + (format == plainText ? ": " : "\t")
                      + withVisibleControlCharacters(note.text));
        }
    // Joining with CR LF and adding the leading CR LF through appendReportLine gives the same
    // shape as line-by-line appending: a leading break and none after the last line.
    appendReportLine(report, lines.joinIntoString("\r\n"));
    return report;
}
