// An editable path. Shown with the middle left out when it is too long, so that the file name at
// its end stays in sight; the whole path is its tooltip. Return keeps the typed text and tells
// the owner.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace GUI
{
class PathLabel : public juce::Label
{
public:
    PathLabel();

    // Called after Return has stored the typed text.
    std::function<void()> onReturn;

    void paint(juce::Graphics& g) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    // JUCE keeps the text on these as if Return had been pressed; they must not analyse.
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;
    void inputAttemptWhenModal() override;
    juce::String getTooltip() override { return getText(); }

    // The text as it fits into width: whole, or its start and its end joined by an ellipsis,
    // with as much of the last path component kept as fits.
    static juce::String elideMiddle(const juce::String& text, const juce::Font& font, float width);

private:
    bool keepingWithoutReturn = false;
};
} // namespace GUI
