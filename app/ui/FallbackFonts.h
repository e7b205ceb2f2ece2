// Characters a typeface has no glyph for (the report's monospaced font has none for Chinese,
// Japanese or Korean) are drawn in an installed typeface that has them, instead of as empty
// boxes. In the report each such character takes one or two whole cells of the monospaced grid,
// so that Latin text stays in its columns.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace GUI
{
bool typefaceHasGlyph(juce::Typeface& typeface, juce::juce_wchar character);

// An installed typeface with a glyph for the character; null when none has one.
juce::Typeface::Ptr findFallbackTypeface(juce::juce_wchar character);

// The text with every character its font lacks set in a fallback typeface at the same height.
// With keepCellGrid (for a monospaced font) such a character is scaled to the width of one cell,
// or two for a wide one.
juce::AttributedString withFallbackFonts(const juce::AttributedString& text, bool keepCellGrid);

// Draws one line of text in the font, with fallbacks where the font lacks characters.
void drawTextWithFallback(juce::Graphics& g, const juce::String& text, const juce::Font& font,
                          juce::Rectangle<int> area, juce::Justification justification, juce::Colour colour);
} // namespace GUI
