// The results of a run as one JSON document for scripts:
// {"files": [...], "failures": [...], "albums": [...], "albumDR": n|null}
// Each album: {"folder", "files", "integratedLoudness", "loudnessRange", "truePeakLevel",
// "samplePeakLevel", "dynamicRange"}, null for what was not measured.
#pragma once

#include "analysis/AlbumFigures.h"
#include "analysis/AnalysisResult.h"

#include <optional>
#include <vector>

namespace JsonReport
{
struct Album
{
    juce::String folder;
    juce::StringArray files;
    std::optional<int> dynamicRange;
    AlbumFigures figures;
};

// "albumDR" is the album DR of a run with exactly one album, else null. Names are kept exact.
juce::String build(const std::vector<AnalysisResult>& results, const std::vector<AnalysisResult>& failures,
                   const std::vector<Album>& albums);

// The shortest text that reads back as the same float; "null" for what is not a number.
juce::String formatNumber(float value);
} // namespace JsonReport
