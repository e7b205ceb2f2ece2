// The strip above a preferences page's settings: the caption "Presets", "Save" and "Load"
// buttons and a combo box listing one preset manager's presets. All preset logic stays in the
// manager; picking an item is handled by the manager's combo box attachment.
#pragma once

#include "data/ValueTreePresetManager.h"
#include "ui/EditorDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace GUI
{
class ValueTreePresetSelector : public juce::Component, private juce::Button::Listener
{
public:
    // The manager must outlive the selector. A preset that cannot be loaded or saved is named
    // in a message from the dialogs (a native message box without them).
    explicit ValueTreePresetSelector(ValueTreePresetManager& manager, EditorDialogs* dialogs = nullptr);
    ~ValueTreePresetSelector() override;

    void resized() override;

private:
    void buttonClicked(juce::Button* button) override;

    ValueTreePresetManager& manager;
    EditorDialogs* dialogs = nullptr;
    // Declared before the combo box it listens to, so it is released explicitly first.
    std::unique_ptr<ValueTreePresetManager::ComboBoxAttachment> attachment;
    juce::ComboBox comboBox;
    juce::TextButton saveButton { "Save" };
    juce::TextButton loadButton { "Load" };
    juce::Label label { "Presets" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueTreePresetSelector)
};
} // namespace GUI
