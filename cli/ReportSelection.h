// The rows and columns a command line picks for its reports: a list of names, or a preset file
// or a preset's name, as --rows and --columns take them.
#pragma once

#include "reports/FolderTable.h"
#include "reports/ReportBuilder.h"

#include <optional>

namespace ReportSelection
{
// "all", enumerator names ("truePeakLevel,plr") or report row names, separated by commas; or a
// Main Log preset. Sets error and returns nothing when the text names neither.
std::optional<Report::Rows> parseRows(const juce::String& text, juce::String& error);

// Column names as the table shows them ("DR (PMF)", "Max. TPL LEFT"), their short forms, or
// enumerator names ("fileName", "dynamicRange", "truePeakLevel.left"), in the order wanted; or
// a Folder Log preset, with its sort column. A list shows only its columns, unsorted.
std::optional<TableLayout> parseColumns(const juce::String& text, juce::String& error);
} // namespace ReportSelection
