// The reports: a file's values laid out for a monospaced font (format 0, ".txt") or separated by
// tabs (format 1, ".tsv"), the folder table from the columns tree, and the studio block that
// heads every log. A report is built line by line; every line starts with CR LF, so a report
// begins with a line break and has none after its last line.
#pragma once

#include "analysis/AnalysisResult.h"

#include <juce_graphics/juce_graphics.h>

namespace Report
{
constexpr int plainText = 0;
constexpr int tabDelimited = 1;

// s followed by spaces up to n characters; centred in w characters, the odd space on the right.
juce::String padRight(const juce::String& s, int n);
juce::String padLeft(const juce::String& s, int n);
juce::String centred(const juce::String& s, int width);
} // namespace Report

// Appends "\r\n" + line in the log font.
void appendReportLine(juce::AttributedString& report, const juce::String& line);

// "label     value" (format 0) or "label\tvalue" (format 1) when value is not empty; sets
// anyWritten when it wrote.
void appendLabelledLine(juce::AttributedString& report, const juce::String& label, const juce::String& value,
                        int format, bool& anyWritten);

// Studio, engineer, email and phone from the settings, then an empty line if any was set.
juce::AttributedString buildStudioHeader(int format);

// The rows the settings enable, and in plain text the album DR when the columns tree has one.
juce::AttributedString buildSingleFileReport(const AnalysisResult& result, int format);

// The visible columns of the columns tree, one line per analysed file, and the album values.
juce::AttributedString buildFolderReport(int format);
