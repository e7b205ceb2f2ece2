// A file's loudness over time, drawn once for the window's Graph view and the command line's
// PNG files: short-term loudness as a line, momentary loudness as a lighter trace, the integrated
// level as a dashed line, the loudness range as a band, and the tenths of a second whose true
// peak goes over -1 dBTP marked on the time axis.
#pragma once

#include "analysis/AnalysisResult.h"

#include <juce_graphics/juce_graphics.h>

struct GraphColours
{
    juce::Colour background, plot, grid, text, shortTerm, momentary, integrated, loudnessRange, overs;

    // The window's: the dark scheme of its look and feel.
    static GraphColours window();
};

// Where a graph of a given size puts things, for the painter and for anyone who reads the
// picture back.
struct LoudnessGraphLayout
{
    juce::Rectangle<float> plot; // the curves' area: topLufs at its top edge, floorLufs at its bottom
    float topLufs = 0.0f;
    float floorLufs = -48.0f;
    float gridStep = 6.0f;  // LU between the labelled gridlines, from topLufs down to floorLufs
    double seconds = 0.0;   // the time axis runs from 0 at the plot's left edge to this at its right
    double tickSeconds = 1; // between the time axis's labels

    float yOf(float lufs) const;
    float xOf(double time) const;
    // The gridlines' LUFS values, top first.
    std::vector<float> gridLevels() const;
};

LoudnessGraphLayout layOutLoudnessGraph(const AnalysisResult& result, juce::Rectangle<float> area);

// The result's graph into area; a failure record shows its reason instead.
void paintLoudnessGraph(juce::Graphics& g, juce::Rectangle<float> area, const AnalysisResult& result,
                        const GraphColours& colours = GraphColours::window());

juce::Image renderLoudnessGraph(const AnalysisResult& result, int width, int height);

// Writes the graph as a PNG file, creating its folder; false with the reason in error otherwise.
bool writeLoudnessGraphPng(const AnalysisResult& result, const juce::File& target, int width, int height,
                           juce::String& error);

// "mm:ss", or "h:mm:ss" when withHours.
juce::String graphTimeText(double seconds, bool withHours);

// The PNG files of a run's results in folder: "<file name>_loudness.png", the file name with its
// extension. Two results of the same name (from different folders) get "<name> (2)_loudness.png"
// and so on, and a note in notes says so.
std::vector<juce::File> planLoudnessGraphFiles(const std::vector<AnalysisResult>& results, const juce::File& folder,
                                               juce::StringArray& notes);
