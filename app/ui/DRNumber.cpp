/*
 * Builds the SVG text of the plain DR mark and of the thirteen numbered badges once, during static
 * initialisation. Each DRNumber parses all fourteen into drawables in its constructor. setValue
 * then only switches the current pointer, and paint stretches the chosen drawing over the
 * component.
 */
#include "DRNumber.h"

namespace GUI
{
namespace
{
// One drawing for all fourteen badges: a square frame, large "D" and "R", "DYNAMIC" and "RANGE"
// beside a lightning bolt, and the number below when there is one.
juce::String badgeSvg(const juce::String& number)
{
    juce::String svg;
    // With a number below, "DR" is drawn higher and smaller (y 52, size 38 instead of y 72, size
    // 46) to leave room for it.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 112.85 112.85\">"
        << "<path fill=\"#fff\" fill-rule=\"evenodd\" d=\"M0 0H112.85V112.85H0Z M5 5V107.85H107.85V5Z\"/>"
        << "<text x=\"12\" y=\"" << (number.isEmpty() ? "72" : "52") << "\" fill=\"#fff\" font-family=\"sans-serif\" "
        << "font-weight=\"bold\" font-size=\"" << (number.isEmpty() ? "46" : "38") << "\">DR</text>"
        << "<path fill=\"#fff\" d=\"M84 12L70 36H80L74 56L94 28H83L90 12Z\"/>"
        << "<text x=\"12\" y=\"" << (number.isEmpty() ? "92" : "66") << "\" fill=\"#fff\" font-family=\"sans-serif\" "
        << "font-size=\"10\">DYNAMIC RANGE</text>";
    if (number.isNotEmpty())
        svg << "<text x=\"56.4\" y=\"100\" fill=\"#fff\" font-family=\"sans-serif\" font-weight=\"bold\" "
            << "font-size=\"32\" text-anchor=\"middle\">" << number << "</text>";
    return svg + "</svg>";
}

std::unique_ptr<juce::Drawable> drawableFrom(const juce::String& svg)
{
    // The bytes with their terminating zero, as an image file in memory.
    return juce::Drawable::createFromImageData(svg.toRawUTF8(), svg.getNumBytesAsUTF8() + 1);
}
} // namespace

const juce::String drBadgeSvg = badgeSvg({});
// Index i holds the badge for i + 2: index 0 is "2" and index 12 is "14".
const std::array<juce::String, 13> drNumberBadgeSvgs = []
{
    std::array<juce::String, 13> badges;
    for (int i = 0; i < 13; ++i)
        badges[(size_t) i] = badgeSvg(juce::String(i + 2));
    return badges;
}();

DRNumber::DRNumber()
{
    // The badge is drawn on a transparent background and lets clicks pass through to whatever lies
    // beneath.
    setOpaque(false);
    setInterceptsMouseClicks(false, false);
    plainBadge = drawableFrom(drBadgeSvg);
    for (size_t i = 0; i < numberBadges.size(); ++i)
        numberBadges[i] = drawableFrom(drNumberBadgeSvgs[i]);
    current = plainBadge.get();
    repaint();
}

void DRNumber::setValue(int number)
{
    // For example, 9 selects index 7; 0, 1, 15 and any other value outside 2..14 show the plain
    // mark.
    current = number >= 2 && number <= 14 ? numberBadges[(size_t) (number - 2)].get() : plainBadge.get();
    repaint();
}

int DRNumber::badgeFor(double dynamicRange)
{
    // For example, 13.6 rounds to 14, while 1.4 rounds to 1, which falls outside the range and
    // gives 0.
    const int rounded = juce::roundToInt(dynamicRange);
    return rounded >= 2 && rounded <= 14 ? rounded : 0;
}

void DRNumber::paint(juce::Graphics& g)
{
    // stretchToFit ignores the aspect ratio, so the square artwork fills bounds of any shape.
    if (current != nullptr)
        current->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}
} // namespace GUI
