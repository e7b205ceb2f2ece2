#include "ReportBuilder.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"

namespace
{
constexpr int labelWidth = 15;
constexpr int nameWidth = 49;
constexpr int cellWidth = 17;
const juce::String indent = juce::String::repeatedString(" ", 45);
const juce::String gap = "  ";

juce::String bitsUsedText(const AnalysisResult& r)
{
    return r.bitsUsed < 0 ? juce::String("NA") : juce::String(r.bitsUsed);
}

juce::String albumDrText()
{
    const auto& columns = AMX2Data::getInstance()->getColumnsTree();
    return columns.hasProperty(IDs::albumDrValue) ? juce::String((int) columns[IDs::albumDrValue]) : juce::String();
}

bool rowEnabled(int type)
{
    return (bool) AMX2Data::getInstance()->getMainLogTree()[IDs::uiViewShowId(type)];
}
} // namespace

namespace Report
{
juce::String padRight(const juce::String& s, int n)
{
    return s.paddedRight(' ', n);
}

juce::String padLeft(const juce::String& s, int n)
{
    return s.paddedLeft(' ', n);
}

juce::String centred(const juce::String& s, int width)
{
    const int length = s.length();
    const int left = (width - length) / 2;
    const int right = width - length - left;
    return juce::String::repeatedString(" ", std::max(0, left)) + s
           + juce::String::repeatedString(" ", std::max(0, right));
}
} // namespace Report

using namespace Report;

void appendReportLine(juce::AttributedString& report, const juce::String& line)
{
    report.append("\r\n" + line, AMX2Data::getInstance()->getLogFont());
}

void appendLabelledLine(juce::AttributedString& report, const juce::String& label, const juce::String& value,
                        int format, bool& anyWritten)
{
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

juce::AttributedString buildStudioHeader(int format)
{
    const auto& settings = AMX2Data::getInstance()->getGlobalTree();
    juce::AttributedString report;
    bool anyWritten = false;
    appendLabelledLine(report, "Studio Name:", settings[IDs::studioName].toString(), format, anyWritten);
    appendLabelledLine(report, "Engineer Name:", settings[IDs::engineerName].toString(), format, anyWritten);
    appendLabelledLine(report, "Email Address:", settings[IDs::email].toString(), format, anyWritten);
    appendLabelledLine(report, "Phone Number:", settings[IDs::phone].toString(), format, anyWritten);
    if (anyWritten)
        appendReportLine(report, "");
    return report;
}

juce::AttributedString buildSingleFileReport(const AnalysisResult& r, int format)
{
    juce::AttributedString report;
    if (format != plainText && format != tabDelimited)
        return report;

    const bool mono = r.numChannels == 1;
    const auto name = r.file.getFileNameWithoutExtension();
    const auto path = r.file.getFullPathName();
    const auto extension = r.file.getFileExtension();

    if (format == tabDelimited)
    {
        appendReportLine(report, "File Name:\t" + name);
        appendReportLine(report, "Absolute Path:\t" + path);
        appendReportLine(report, "File Format:\t" + extension);
        appendReportLine(report, "");
        appendReportLine(report, " \tSample Rate:\tWord Length:\tBits Used:");
        appendReportLine(report,
                         " \t" + sampleRateText(r.sampleRate) + "\t" + wordLengthText(r) + "\t" + bitsUsedText(r));
        appendReportLine(report, "");
        appendReportLine(report, mono ? " \tMono" : " \tLeft\tRight\tJoint");

        const auto cell = [&](int type, int slot)
        {
            const auto text = valueText(type, resultValue(r, type, slot), slot, r.numChannels);
            const auto suffix = reportSuffix(type, slot);
            return suffix.isEmpty() ? text : text + " " + suffix;
        };
        for (int type = 0; type < numMeasurementTypes; ++type)
            if (rowEnabled(type))
                appendReportLine(report,
                                 measurementLongName(type) + "\t"
                                     + (mono ? cell(type, joint)
                                             : cell(type, left) + "\t" + cell(type, right) + "\t" + cell(type, joint)));
        return report;
    }

    appendReportLine(report, padRight("File Name:", labelWidth) + name);
    appendReportLine(report, padRight("Absolute Path:", labelWidth) + path);
    appendReportLine(report, padRight("File Format:", labelWidth) + extension);
    appendReportLine(report, "");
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
    for (int type = 0; type < numMeasurementTypes; ++type)
        for (int slot = 0; slot <= r.numChannels; ++slot)
            widestSuffix = std::max(widestSuffix, reportSuffix(type, slot).length());
    const int suffixWidth = widestSuffix + 2;
    const int valueWidth = cellWidth - suffixWidth;

    const auto cell = [&](int type, int slot)
    {
        return padLeft(valueText(type, resultValue(r, type, slot), slot, r.numChannels), valueWidth)
               + padRight(" " + reportSuffix(type, slot), suffixWidth) + gap;
    };
    for (int type = 0; type < numMeasurementTypes; ++type)
        if (rowEnabled(type))
            appendReportLine(
                report, padRight(measurementLongName(type), nameWidth)
                            + (mono ? cell(type, joint) : cell(type, left) + cell(type, right) + cell(type, joint)));

    if (const auto albumDr = albumDrText(); albumDr.isNotEmpty())
    {
        appendReportLine(report, "");
        appendReportLine(report, padRight("Official EP/Album DR:", nameWidth) + padLeft(albumDr, valueWidth));
    }
    return report;
}

juce::AttributedString buildFolderReport(int format)
{
    juce::AttributedString report;
    if (format != plainText && format != tabDelimited)
        return report;

    const auto& columns = AMX2Data::getInstance()->getColumnsTree();
    const int numColumnEntries = columns.getNumChildren();
    if (numColumnEntries < 1)
        return report;
    const int numFiles = columns.getChild(0).getChildWithName(IDs::valuesTree).getNumProperties();
    if (numFiles < 1)
        return report;

    const auto cellText = [&](const juce::ValueTree& column, int file)
    {
        const auto cells = column.getChildWithName(IDs::valuesTree);
        return file < cells.getNumProperties() ? cells[cells.getPropertyName(file)].toString() : juce::String();
    };

    if (const auto path = columns[IDs::commonAbsPath].toString(); path.isNotEmpty())
    {
        const auto line = format == plainText ? padRight("Folder Path:", labelWidth) + path : "Folder Path:\t" + path;
        appendReportLine(report, line + "\r\n");
    }

    std::vector<int> widths;
    for (const auto& column : columns)
    {
        int width = column[IDs::shortName].toString().length();
        for (int file = 0; file < numFiles; ++file)
            width = std::max(width, cellText(column, file).length());
        widths.push_back(width);
    }

    const auto line = [&](const std::function<juce::String(const juce::ValueTree&)>& textOf)
    {
        juce::String text;
        for (int j = 0; j < numColumnEntries; ++j)
        {
            const auto column = columns.getChild(j);
            if (!(bool) column[IDs::visible])
                continue;
            if (format == plainText)
                text << padLeft(textOf(column), widths[(size_t) j]) << " | ";
            else
                text << (j == 0 ? "" : "\t") << textOf(column);
        }
        return text;
    };

    appendReportLine(report, line([](const juce::ValueTree& column) { return column[IDs::shortName].toString(); }));
    appendReportLine(report, "");
    for (int file = 0; file < numFiles; ++file)
        appendReportLine(report, line([&](const juce::ValueTree& column) { return cellText(column, file); }));

    if (const auto albumDr = albumDrText(); albumDr.isNotEmpty())
    {
        const juce::String separator = format == plainText ? " " : "\t";
        appendReportLine(report, "");
        appendReportLine(report, "Number of EP/Album Files:" + separator + juce::String(numFiles));
        appendReportLine(report, "Official EP/Album DR:" + separator + albumDr);
    }
    return report;
}
