// The window's Graph view: the loudness graph of the file shown, drawn by the same code as the
// command line's PNG files.
#pragma once

#include "analysis/AnalysisResult.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace GUI
{
class LoudnessGraphView : public juce::Component
{
public:
    LoudnessGraphView();

    // The result to draw; none before the first analysis.
    void setResult(const AnalysisResult& result);
    void clear();
    const std::optional<AnalysisResult>& getResult() const { return result; }

    void paint(juce::Graphics& g) override;

private:
    std::optional<AnalysisResult> result;
};
} // namespace GUI
