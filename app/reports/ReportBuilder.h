// The reports: a file's values laid out for a monospaced font (format 0, ".txt") or separated by
// tabs (format 1, ".tsv"), the folder table, and the studio block that heads every log. A report
// is built line by line; every line starts with CR LF, so a report begins with a line break and
// has none after its last line. Every builder takes what it prints as arguments.
#pragma once

#include "analysis/AnalysisResult.h"
#include "reports/FolderTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace Report
{
constexpr int plainText = 0;
constexpr int tabDelimited = 1;

// s followed by spaces up to n characters; centred in w characters, the odd space on the right.
juce::String padRight(const juce::String& s, int n);
juce::String padLeft(const juce::String& s, int n);
juce::String centred(const juce::String& s, int width);

// Which measurement types have a row in a single-file report.
using Rows = std::array<bool, numMeasurementTypes>;
constexpr Rows allRows()
{
    return { true, true, true, true, true, true, true, true, true, true };
}

// The block that heads every log.
struct StudioData
{
    juce::String studioName, engineerName, email, phone;
};
} // namespace Report

// Appends "\r\n" + line.
void appendReportLine(juce::AttributedString& report, const juce::String& line);

// "label     value" (format 0) or "label\tvalue" (format 1) when value is not empty; sets
// anyWritten when it wrote.
void appendLabelledLine(juce::AttributedString& report, const juce::String& label, const juce::String& value,
                        int format, bool& anyWritten);

// Studio, engineer, email and phone, then an empty line if any was set.
juce::AttributedString buildStudioHeader(const Report::StudioData& studio, int format);

// The given rows of one file and, in plain text, the album DR of its album when it has one.
juce::AttributedString buildSingleFileReport(const AnalysisResult& result, const Report::Rows& rows, int format,
                                             std::optional<int> albumDr = std::nullopt);

// The album's loudness and peaks as the folder report and the album view show them.
struct AlbumFigureLine
{
    juce::String label, value, unit;
};
std::vector<AlbumFigureLine> albumFigureLines(const AlbumFigures& figures);

// The folder path, the visible columns with one line per file, and the album lines when the
// table has an album DR, the album's loudness figures after them.
juce::AttributedString buildFolderReport(const FolderTable& table, int format);
