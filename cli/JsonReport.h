// The results of a batch as one JSON document for scripts:
// {"files": [...], "failures": [...], "albumDR": n|null}
#pragma once

#include "analysis/AnalysisResult.h"

#include <vector>

namespace JsonReport
{
juce::String build(const std::vector<AnalysisResult>& results, const std::vector<AnalysisResult>& failures);

// The shortest text that reads back as the same float; "null" for what is not a number.
juce::String formatNumber(float value);
} // namespace JsonReport
