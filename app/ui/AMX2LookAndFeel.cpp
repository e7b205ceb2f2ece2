#include "AMX2LookAndFeel.h"

#include "data/AMX2Data.h"

namespace GUI
{
AMX2LookAndFeel::AMX2LookAndFeel()
{
    setColourScheme(ColourScheme(0xFF505050u,   // windowBackground
                                 0xFF424242u,   // widgetBackground
                                 0xFF606060u,   // menuBackground
                                 0xFFA6A6A6u,   // outline
                                 0xFFFFFFFFu,   // defaultText
                                 0xFF21BA90u,   // defaultFill
                                 0xFF000000u,   // highlightedText
                                 0xFFFFFFFFu,   // highlightedFill
                                 0xFFFFFFFFu)); // menuText

    setColour(juce::ProgressBar::backgroundColourId, juce::Colours::black);
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xFF27AAE1));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0xFFB1E0F4));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xFF27AAE1));
}

juce::Font AMX2LookAndFeel::mediumFont(float height)
{
    juce::Font font(AMX2Data::getInstance()->getMediumTypeface());
    font.setHeight(juce::jlimit(0.1f, 10000.0f, height));
    return font;
}

juce::Font AMX2LookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return mediumFont(juce::jmin(0.6f * (float) buttonHeight, 16.0f));
}

juce::Font AMX2LookAndFeel::getPopupMenuFont()
{
    return mediumFont(17.0f);
}

juce::Font AMX2LookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return mediumFont(juce::jmin(0.85f * (float) box.getHeight(), 16.0f));
}

juce::Font AMX2LookAndFeel::getLabelFont(juce::Label& label)
{
    return mediumFont(label.getFont().getHeight());
}

juce::Font AMX2LookAndFeel::getTabButtonFont(juce::TabBarButton&, float height)
{
    return mediumFont(0.6f * height);
}

// The strip behind the cells stays LookAndFeel_V3's: flat, with the outline colour's dividers.
void AMX2LookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    LookAndFeel_V4::drawTableHeaderBackground(g, header);
}

void AMX2LookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                            const juce::String& columnName, int /*columnId*/, int width, int height,
                                            bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const auto highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
    if (isMouseDown)
        g.fillAll(highlight);
    else if (isMouseOver)
        g.fillAll(highlight.withMultipliedAlpha(0.625f));

    juce::Rectangle<int> area(width, height);
    area.reduce(4, 0);

    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0)
    {
        // The sort column stands out in white down to the header's bottom line.
        g.setColour(juce::Colours::white);
        g.fillRect(0, 0, width, height - 1);

        juce::Path arrow;
        arrow.addTriangle(0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour(juce::Colour(0x99000000));
        g.fillPath(arrow, arrow.getTransformToScaleToFit(area.removeFromRight(height / 2).reduced(2).toFloat(), true));
    }

    g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
    g.setFont(juce::Font((float) height * 0.5f, juce::Font::bold));
    g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1);
}

void AMX2LookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                      const juce::String&)
{
    g.fillAll(bar.findColour(juce::ProgressBar::backgroundColourId));
    if (progress < 0.0)
        return;
    g.setColour(bar.findColour(juce::ProgressBar::foregroundColourId));
    g.fillRect(0, 0, (int) (width * progress), height);
}
} // namespace GUI
