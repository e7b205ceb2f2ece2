/*
 * Draws the label's text shortened in the middle with elideMiddle, whose cut is found by binary
 * search in largestFitting. onReturn fires only for a real Return: the focus, text-change and
 * modal overrides set keepingWithoutReturn around their base calls, and textEditorReturnKeyPressed
 * reads it.
 */
#include "ui/PathLabel.h"

#include "ui/FallbackFonts.h"

namespace GUI
{
namespace
{
const juce::String ellipsis = juce::String::charToString((juce::juce_wchar) 0x2026);

// The largest count in 0..maximum for which fits(count) holds, fits being true for 0 and
// monotonic.
int largestFitting(int maximum, const std::function<bool(int)>& fits)
{
    int low = 0, high = maximum;
    while (low < high)
    {
        // Rounding up keeps middle above low, so the loop ends. Example: maximum 5 with fits true
        // up to 3: middle 3 fits, middle 4 fails, and the result is 3.
        const int middle = (low + high + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}
} // namespace

PathLabel::PathLabel() = default;

juce::String PathLabel::elideMiddle(const juce::String& text, const juce::Font& font, float width)
{
    const auto widthOf = [&](const juce::String& s) { return font.getStringWidthFloat(s); };
    if (widthOf(text) <= width)
        return text;

    const int length = text.length();
    const auto lastSeparator = text.lastIndexOfChar('/');
    // The name keeps its leading '/'; with no '/', the whole text is the name.
    const auto fileName = lastSeparator >= 0 ? text.substring(lastSeparator) : text;
    if (widthOf(ellipsis + fileName) <= width)
    {
        const auto head = text.substring(0, length - fileName.length());
        // Binary search for the longest start of the directory part that still fits before the
        // ellipsis and the name.
        const int kept = largestFitting(head.length(), [&](int count)
                                        { return widthOf(head.substring(0, count) + ellipsis + fileName) <= width; });
        return head.substring(0, kept) + ellipsis + fileName;
    }

    // Not even the file name fits: its start and its end, the extension among them.
    const int kept = largestFitting(
        length,
        [&](int count)
        {
            // Of count kept characters, the end gets the larger half: count 5 keeps 2 characters
            // at the start and 3 at the end.
            const int tail = (count + 1) / 2;
            return widthOf(text.substring(0, count - tail) + ellipsis + text.substring(length - tail)) <= width;
        });
    const int tail = (kept + 1) / 2;
    return text.substring(0, kept - tail) + ellipsis + text.substring(length - tail);
}

void PathLabel::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::Label::backgroundColourId));
    // While editing, the text editor shows the text, so only the background is drawn.
    if (isBeingEdited())
        return;

    const auto font = getLookAndFeel().getLabelFont(*this);
    const auto area = getBorderSize().subtractedFrom(getLocalBounds());
    drawTextWithFallback(g, elideMiddle(getText(), font, (float) area.getWidth()), font, area, getJustificationType(),
                         findColour(juce::Label::textColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
}

void PathLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    // Sampled before the base call; it is false only when this is entered from inside one of the
    // overrides below.
    const bool returnPressed = !keepingWithoutReturn;
    // The label may be deleted during the base call, so onReturn is called only if the label still
    // exists.
    juce::Component::SafePointer<PathLabel> safeThis(this);
    juce::Label::textEditorReturnKeyPressed(editor);
    if (returnPressed && safeThis != nullptr && onReturn != nullptr)
        onReturn();
}

void PathLabel::textEditorTextChanged(juce::TextEditor& editor)
{
    const juce::ScopedValueSetter<bool> keeping(keepingWithoutReturn, true);
    juce::Label::textEditorTextChanged(editor);
}

void PathLabel::textEditorFocusLost(juce::TextEditor& editor)
{
    const juce::ScopedValueSetter<bool> keeping(keepingWithoutReturn, true);
    juce::Label::textEditorFocusLost(editor);
}

// A click or key elsewhere while the field is edited.
void PathLabel::inputAttemptWhenModal()
{
    const juce::ScopedValueSetter<bool> keeping(keepingWithoutReturn, true);
    juce::Label::inputAttemptWhenModal();
}
} // namespace GUI
