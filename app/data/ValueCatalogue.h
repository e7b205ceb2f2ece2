// Every measured quantity's fixed place: its type and channel slot, its names in reports and
// columns, its persistent column id, its unit suffix and its text. Also the columns tree that the
// folder table, the table presets and the folder report share, and how a batch's results fill it.
#pragma once

#include "analysis/AnalysisResult.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// The order is stored: it indexes the result record and names "uiViewShow_<type>".
enum MeasurementType
{
    truePeakLevel = 0,
    samplePeakLevel = 1,
    rms = 2,
    maxMomentaryLoudness = 3,
    maxShortTermLoudness = 4,
    integratedLoudness = 5,
    dynamicRange = 6,
    minPsr = 7,
    plr = 8,
    loudnessRange = 9,
    numMeasurementTypes = 10
};

// Slots 0 and 1 select a result's per-channel values, slot 2 its values of the whole file.
enum ChannelSlot
{
    left = 0,
    right = 1,
    joint = 2
};

constexpr int numInfoColumns = 5;
constexpr int numColumns = 26;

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

// File name, extension, sample rate, word length, bits used: the five info columns' texts.
juce::String infoCellText(int infoIndex, const AnalysisResult& result);
juce::String infoColumnName(int infoIndex, bool shortForm);

// The stored column ids; 0 for a combination or index that is no column.
int columnId(int type, int slot);
int infoColumnId(int infoIndex);

bool combinationExists(int type, int slot);

// A result's value of one combination: per channel for slots 0 and 1, the whole file's for 2.
float resultValue(const AnalysisResult& result, int type, int slot);

// The album DR of a batch as the window shows it (rounded, ties to even); none for fewer than two
// results.
std::optional<int> albumDrValue(const std::vector<AnalysisResult>& results);

// A fresh columns tree: the 26 columns in table order, all visible, each as wide as its name in
// the given font plus 16 pixels, each with an empty values tree.
juce::ValueTree buildValueColumnsTree(const juce::Font& columnFont);

// Applies a stored table layout (as juce::TableHeaderComponent::toString writes it) to the columns
// tree: the columns it names take its order and visibility; the others follow as they were. An
// empty or unreadable layout changes nothing.
void applyTableLayout(juce::ValueTree& columnsTree, const juce::String& layoutText);

// Fills the cells ("v_<file index>") of every column from a batch's results, sets the folder of
// the first result and, for several results, the album DR, then sends the alertNewData
// notification. Nothing happens for an empty list.
void fillColumnsTree(juce::ValueTree& columnsTree, const std::vector<AnalysisResult>& results);
