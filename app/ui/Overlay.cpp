/*
 * Builds the overlay's two labels on a dark translucent backing and lays them out in resized.
 */
#include "ui/Overlay.h"

namespace GUI
{
juce::String versionText()
{
    return juce::String("v") + AMPLISCAN_VERSION_STRING + " (64 bit)";
}

Overlay::Overlay(const juce::String& text, int width, int height)
{
    versionLabel.setText(versionText(), juce::dontSendNotification);
    versionLabel.setFont(juce::Font(15.2f, juce::Font::bold));
    versionLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(versionLabel);

    messageLabel.setText(text, juce::dontSendNotification);
    messageLabel.setFont(juce::Font(12.0f, juce::Font::bold));
    messageLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(messageLabel);

    setSize(width, height);
}

void Overlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xcb000000));
}

void Overlay::resized()
{
    // The message is inset 10 px at the sides and 20 px at top and bottom; jmax keeps the sizes
    // non-negative on a tiny overlay.
    messageLabel.setBounds(10, 20, juce::jmax(0, getWidth() - 20), juce::jmax(0, getHeight() - 40));
    // The version line is 12 px high, its top 22 px above the bottom edge.
    versionLabel.setBounds(0, getHeight() - 22, getWidth(), 12);
}
} // namespace GUI
