// The panel that covers the editor when the measurement library could not be loaded: the message
// in the middle, the program's version at the bottom, the editor faintly visible behind.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
// "v<version> (64 bit)": the version as the overlay and the Info page show it.
juce::String versionText();

class Overlay : public juce::Component
{
public:
    Overlay(const juce::String& text, int width, int height);

    void paint(juce::Graphics& g) override;
    void resized() override;

    const juce::Label& getMessageLabel() const { return messageLabel; }
    const juce::Label& getVersionLabel() const { return versionLabel; }

private:
    juce::Label messageLabel, versionLabel;
};
} // namespace GUI
