// A bar filled from the left in its foreground colour; the rest is left to whatever is behind it.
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
    }

    // Repaints only when the value changes; values outside 0..1 are held at the nearer end.
    void setProgress(double newProgress)
    {
        if (newProgress != progress)
            repaint();
        progress = juce::jlimit(0.0, 1.0, newProgress);
    }

    double getProgress() const { return progress; }

    void paint(juce::Graphics& g) override
    {
        g.setColour(findColour(juce::ProgressBar::foregroundColourId));
        g.fillRect(0, 0, (int) (getWidth() * progress), getHeight());
    }

private:
    double progress = 0.0;
};
} // namespace GUI
