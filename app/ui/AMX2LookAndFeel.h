// The application's look: a dark colour scheme, every text in the embedded medium typeface, a
// white sort column in table headers and flat progress bars. Installed as the default look and
// feel for the whole process.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
class AMX2LookAndFeel : public juce::LookAndFeel_V4
{
public:
    AMX2LookAndFeel();

    // The button font also fixes the width of every button sized to fit its text.
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    // Only the height of the label's own font is kept.
    juce::Font getLabelFont(juce::Label&) override;
    juce::Font getTabButtonFont(juce::TabBarButton&, float height) override;

    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;
    void drawTableHeaderColumn(juce::Graphics&, juce::TableHeaderComponent&, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    // Buttons, toggles and combo boxes with keyboard focus are ringed in focusRingColour.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    static constexpr juce::uint32 focusRingColour = 0xFFFFC107;

    // JUCE's own file dialog (used without zenity or kdialog) draws sizes and dates in dark grey
    // on the dark list; here they are light enough to read.
    void drawFileBrowserRow(juce::Graphics&, int width, int height, const juce::File& file,
                            const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                            const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                            int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    static constexpr juce::uint32 fileDetailsColour = 0xFFCFCFCF;

    // Background, then the filled share; no text, and an indeterminate (negative) progress
    // shows the background only.
    void drawProgressBar(juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                         const juce::String& textToShow) override;

    // The medium typeface at the given height, limited to 0.1 .. 10000.
    static juce::Font mediumFont(float height);
};

// The width a text button of the given height needs for its text, in its own look and feel.
inline int fittedWidth(juce::TextButton& button, int height)
{
    return button.getLookAndFeel().getTextButtonWidthToFitText(button, height);
}
} // namespace GUI
