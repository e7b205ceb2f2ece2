/*
 * Gives the application its dark look by building a colour scheme from the palette and overriding
 * a few widget colours. Every font query is answered by mediumFont, which takes the typeface from
 * the AMX2Data singleton and sizes it from the widget's height, with caps for buttons and combo
 * boxes. Table header cells, progress bars and file browser rows are drawn here. Buttons, toggles
 * and combo boxes are drawn by LookAndFeel_V4 first, and the shared drawFocusRing then adds a ring
 * on top.
 */
#include "AMX2LookAndFeel.h"

#include "data/AMX2Data.h"
#include "data/Palette.h"

namespace GUI
{
AMX2LookAndFeel::AMX2LookAndFeel()
{
    // ColourScheme takes its nine colours in JUCE's fixed slot order: window, widget and menu
    // backgrounds, outline, default text, default fill, highlighted text, highlighted fill, menu
    // text.
    setColourScheme(ColourScheme(Palette::windowBackground, Palette::widgetBackground, Palette::menuBackground,
                                 Palette::outline, Palette::text, Palette::defaultFill, Palette::highlightedText,
                                 Palette::highlightedFill, Palette::menuText));

    // These colours are set after the scheme because setColourScheme assigns colours to these ids
    // too; set before it, they would be overwritten.
    setColour(juce::ProgressBar::backgroundColourId, juce::Colours::black);
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(Palette::accentBlue));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(Palette::lightBlue));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(Palette::accentBlue));
}

juce::Font AMX2LookAndFeel::mediumFont(float height)
{
    juce::Font font(AMX2Data::getInstance()->getMediumTypeface());
    // A widget with zero or negative size would ask for a height of 0 or less; for example a
    // button 0 px high gives 0.6 * 0 = 0, which becomes 0.1.
    font.setHeight(juce::jlimit(0.1f, 10000.0f, height));
    return font;
}

juce::Font AMX2LookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // The font takes 60% of the button height, capped at 16. For example, a 20 px button gets 12
    // and a 30 px button gets 16 instead of 18.
    return mediumFont(juce::jmin(0.6f * (float) buttonHeight, 16.0f));
}

juce::Font AMX2LookAndFeel::getPopupMenuFont()
{
    return mediumFont(17.0f);
}

juce::Font AMX2LookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // For example, an 18 px box gives 15.3; any box 19 px or taller reaches the 16 cap.
    return mediumFont(juce::jmin(0.85f * (float) box.getHeight(), 16.0f));
}

juce::Font AMX2LookAndFeel::getLabelFont(juce::Label& label)
{
    // Labels created with a plain juce::Font(14.0f) therefore draw in the medium typeface at 14.
    return mediumFont(label.getFont().getHeight());
}

juce::Font AMX2LookAndFeel::getTabButtonFont(juce::TabBarButton&, float height)
{
    // Unlike buttons there is no cap: a 30 px tab bar gives 18.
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
    // A pressed column gets the full highlight colour; a hovered one gets the same colour at 62.5%
    // of its alpha.
    const auto highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
    if (isMouseDown)
        g.fillAll(highlight);
    else if (isMouseOver)
        g.fillAll(highlight.withMultipliedAlpha(0.625f));

    // The cell in local coordinates, with 4 px taken off each side for the arrow and the name.
    juce::Rectangle<int> area(width, height);
    area.reduce(4, 0);

    // A column counts as sorted when either sort flag is set; forwards picks the arrow's
    // direction.
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0)
    {
        // The sort column stands out in white down to the header's bottom line.
        g.setColour(juce::Colours::white);
        g.fillRect(0, 0, width, height - 1);

        juce::Path arrow;
        // The triangle is defined in unit space with its tip at y -0.8 (pointing up) for forwards
        // and at y 0.8 (pointing down) for backwards. The fitting transform then scales it into
        // the arrow box.
        arrow.addTriangle(0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour(juce::Colour(0x99000000));
        // removeFromRight also shrinks area, so the name never runs under the arrow. For example,
        // at a height of 26 the strip is 13 px wide and the arrow fits in the 9 px square left
        // after reduced(2).
        g.fillPath(arrow, arrow.getTransformToScaleToFit(area.removeFromRight(height / 2).reduced(2).toFloat(), true));
    }

    g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
    // Header names use the default typeface in bold at half the header height, not mediumFont.
    // AlbumView measures its column widths with this same font.
    g.setFont(juce::Font((float) height * 0.5f, juce::Font::bold));
    g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1);
}

void AMX2LookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                      const juce::String&)
{
    g.fillAll(bar.findColour(juce::ProgressBar::backgroundColourId));
    // A negative progress means indeterminate: only the background is filled.
    if (progress < 0.0)
        return;
    g.setColour(bar.findColour(juce::ProgressBar::foregroundColourId));
    // The filled width is truncated. For example, 200 px at 0.333 fills 66 px.
    g.fillRect(0, 0, (int) (width * progress), height);
}

namespace
{
// The false argument counts only the component's own focus, not a focused child; without focus
// nothing is drawn.
void drawFocusRing(juce::Graphics& g, juce::Component& component)
{
    if (!component.hasKeyboardFocus(false))
        return;
    g.setColour(juce::Colour(AMX2LookAndFeel::focusRingColour));
    // The inset of 1 px keeps the 2 px stroke inside the component's bounds; the corners have a
    // radius of 4.
    g.drawRoundedRectangle(component.getLocalBounds().toFloat().reduced(1.0f), 4.0f, 2.0f);
}
} // namespace

void AMX2LookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                           bool highlighted, bool down)
{
    // The base drawing comes first so that it cannot paint over the ring.
    LookAndFeel_V4::drawButtonBackground(g, button, background, highlighted, down);
    drawFocusRing(g, button);
}

void AMX2LookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // Same order as for buttons: the ring is drawn over the finished toggle.
    LookAndFeel_V4::drawToggleButton(g, button, highlighted, down);
    drawFocusRing(g, button);
}

void AMX2LookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                   int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // The ring goes over the whole box, including its arrow button.
    LookAndFeel_V4::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    drawFocusRing(g, box);
}

void AMX2LookAndFeel::drawFileBrowserRow(juce::Graphics& g, int width, int height, const juce::File& file,
                                         const juce::String& filename, juce::Image* icon,
                                         const juce::String& fileSizeDescription,
                                         const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                                         int itemIndex, juce::DirectoryContentsDisplayComponent& list)
{
    // The name and icon as JUCE draws them; sizes and dates drawn here instead.
    const bool withDetails = width > 450 && !isDirectory;
    // Empty size and date strings make the base class draw only the icon and name; the details are
    // drawn below in their own colour.
    LookAndFeel_V4::drawFileBrowserRow(g, width, height, file, filename, icon, {}, {}, isDirectory, isItemSelected,
                                       itemIndex, list);
    if (!withDetails)
        return;

    // The display interface is not itself a Component, hence the cross cast. If the cast gives
    // null, selected rows also use fileDetailsColour.
    auto* listComponent = dynamic_cast<juce::Component*>(&list);
    const auto colour =
        isItemSelected && listComponent != nullptr
            ? listComponent->findColour(juce::DirectoryContentsDisplayComponent::highlightedTextColourId)
            : juce::Colour(fileDetailsColour);
    // Sizes end 8 px before 80% of the width, and dates end 8 px before the right edge. For
    // example, at a width of 600 sizes fill 420..472 and dates fill 480..592.
    const int sizeX = juce::roundToInt((float) width * 0.7f);
    const int dateX = juce::roundToInt((float) width * 0.8f);
    g.setColour(colour);
    // The details are drawn at half the row height in the default typeface.
    g.setFont((float) height * 0.5f);
    g.drawFittedText(fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText(fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
}
} // namespace GUI
