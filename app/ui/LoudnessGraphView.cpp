/*
 * Holds an optional analysis result and paints either its loudness graph or, before any result, a
 * centred hint; setResult and clear both repaint.
 */
#include "LoudnessGraphView.h"

#include "reports/LoudnessGraph.h"

namespace GUI
{
LoudnessGraphView::LoudnessGraphView()
{
    setComponentID("graphView");
    setOpaque(true);
}

void LoudnessGraphView::setResult(const AnalysisResult& shown)
{
    result = shown;
    repaint();
}

void LoudnessGraphView::clear()
{
    result.reset();
    repaint();
}

void LoudnessGraphView::paint(juce::Graphics& g)
{
    const auto colours = GraphColours::window();
    if (result.has_value())
        return paintLoudnessGraph(g, getLocalBounds().toFloat(), *result, colours);

    // The component is opaque, so this branch fills every pixel itself.
    g.fillAll(colours.background);
    g.setColour(colours.text);
    g.setFont(juce::Font(15.0f));
    g.drawFittedText("Analyze a file or folder to see its loudness over time.", getLocalBounds().reduced(16),
                     juce::Justification::centred, 3);
}
} // namespace GUI
