// Every measured quantity's names in reports and columns, its persistent column id, its unit
// suffix and its text; the 27 columns of the folder table, and the columns tree the window's
// column table edits.
#pragma once

#include "analysis/AnalysisResult.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

constexpr int numInfoColumns = 6;
constexpr int numColumns = 27;

// The report row name of a type; "" for any other value.
juce::String measurementLongName(int type);

// "Max. TPL LEFT", "Max. M", "Integrated Loudness (ITU)": for every combination, also those that
// are not columns.
juce::String columnName(int type, int slot, bool shortForm);

// "(ITU)", "(non-ITU)", "(PMF)", "(AES)", with "dBFS" for every sample-peak value.
juce::String reportSuffix(int type, int slot);

// Two decimals ("+" before a positive true peak), the joint DR as a whole number, "n/a" for a
// minimum PSR or PLR that was not measured, and "" where the value does not exist or is not shown
// (not-applicable marker, NaN, per-channel types 5, 7, 8, 9, a stereo file's joint RMS).
juce::String valueText(int type, float value, int slot, int numChannels);

// "44.1k", "48k", "22.05k"
juce::String sampleRateText(double sampleRate);

// "16", "32 (float)", or for a lossy codec its name ("MP3", "AAC").
juce::String wordLengthText(const AnalysisResult& result);

// File name, extension, sample rate, word length, bits used, duration: the six info columns'
// texts. Tabs and line breaks in a name are written as the visible escapes \t, \r and \n.
juce::String infoCellText(int infoIndex, const AnalysisResult& result);

// A text with each tab, carriage return and line feed written as \t, \r and \n: names in
// text and tab-delimited output must not break their lines or cells.
juce::String withVisibleControlCharacters(const juce::String& text);
juce::String infoColumnName(int infoIndex, bool shortForm);

// The stored column ids; 0 for a combination or index that is no column.
int columnId(int type, int slot);
int infoColumnId(int infoIndex);

bool combinationExists(int type, int slot);

// One column of the folder table: an info column (infoIndex >= 0) or a measured combination.
struct CatalogueColumn
{
    int id = 0;
    juce::String name, shortName;
    int infoIndex = -1;
    int type = -1, slot = -1;
    // Shown until a layout says otherwise. Columns added after layouts were stored start hidden,
    // so that stored layouts and presets show what they showed before.
    bool visibleByDefault = true;
};

// The 27 columns in table order.
const std::vector<CatalogueColumn>& catalogueColumns();
// Null for an id that is no column.
const CatalogueColumn* findCatalogueColumn(int id);

// A result's text in a column. A mono file's RMS, which has no joint column, shows in the LEFT
// column.
juce::String cellText(const CatalogueColumn& column, const AnalysisResult& result);

// The album DR of a batch as the window shows it (rounded, ties to even); none for fewer than two
// results.
std::optional<int> albumDrValue(const std::vector<AnalysisResult>& results);

// A fresh columns tree: the 27 columns in table order, visible by default or not, each as wide as its name in
// the given font plus 16 pixels.
juce::ValueTree buildValueColumnsTree(const juce::Font& columnFont);
