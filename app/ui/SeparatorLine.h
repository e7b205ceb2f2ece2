// The one-pixel light-grey line between rows of controls.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
class SeparatorLine : public juce::Component
{
public:
    SeparatorLine() { setInterceptsMouseClicks(false, false); }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::lightgrey); }
};
} // namespace GUI
