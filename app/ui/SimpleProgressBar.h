// A bar filled from the left in its foreground colour; the rest is left to whatever is behind it.
// A text on it reads dark on the filled part and white on the rest.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
class SimpleProgressBar : public juce::Component
{
public:
    SimpleProgressBar()
    {
        setOpaque(false);
        setSize(70, 15);
        textStyle.setFont(juce::Font(13.0f));
    }

    // Repaints only when the value changes; values outside 0..1 are held at the nearer end.
    void setProgress(double newProgress)
    {
        if (newProgress != progress)
            repaint();
        progress = juce::jlimit(0.0, 1.0, newProgress);
    }

    double getProgress() const { return progress; }

    void setText(const juce::String& newText)
    {
        if (newText != text)
        {
            text = newText;
            repaint();
        }
    }

    const juce::String& getText() const { return text; }

    void paint(juce::Graphics& g) override
    {
        const int filled = (int) (getWidth() * progress);
        g.setColour(findColour(juce::ProgressBar::foregroundColourId));
        g.fillRect(0, 0, filled, getHeight());
        if (text.isEmpty())
            return;

        const auto area = getLocalBounds().reduced(8, 0);
        g.setFont(getLookAndFeel().getLabelFont(textStyle));
        const std::pair<juce::Rectangle<int>, juce::Colour> parts[] = {
            { { 0, 0, filled, getHeight() }, juce::Colours::black },
            { { filled, 0, getWidth() - filled, getHeight() }, juce::Colours::white },
        };
        for (const auto& [part, colour] : parts)
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(part);
            g.setColour(colour);
            g.drawText(text, area, juce::Justification::centredLeft, true);
        }
    }

private:
    double progress = 0.0;
    juce::String text;
    // Only its font height counts: the look and feel gives labels its own typeface.
    juce::Label textStyle;
};
} // namespace GUI
