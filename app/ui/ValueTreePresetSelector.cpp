/*
 * Shows a preset strip for a ValueTreePresetManager: a caption, save and load buttons, and a combo
 * box kept in step with the manager by its attachment. The manager's errors go to the dialogs, or
 * to an asynchronous alert when none were given.
 */
#include "ValueTreePresetSelector.h"

namespace GUI
{
ValueTreePresetSelector::ValueTreePresetSelector(ValueTreePresetManager& presetManager, EditorDialogs* dialogsToUse)
    : manager(presetManager), dialogs(dialogsToUse)
{
    // The selector takes over the manager's error callback; the destructor clears it so the
    // manager does not call into a destroyed selector.
    manager.onError = [this](const juce::String& message)
    {
        if (dialogs != nullptr)
            dialogs->showMessage({}, message);
        else
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, {}, message);
    };
    attachment = std::make_unique<ValueTreePresetManager::ComboBoxAttachment>(manager, comboBox);

    comboBox.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(comboBox);

    setSize(100, 100);

    for (auto* button : { &saveButton, &loadButton })
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }

    addAndMakeVisible(label);
    label.setText("Presets", juce::dontSendNotification);
    label.setJustificationType(juce::Justification::centred);
}

ValueTreePresetSelector::~ValueTreePresetSelector()
{
    manager.onError = nullptr;
    // The attachment unregisters from the combo box, which must still exist then.
    attachment.reset();
}

void ValueTreePresetSelector::buttonClicked(juce::Button* button)
{
    if (button == &saveButton)
        manager.makeCopyOfCurrentPresetAndSaveAs({});
    else if (button == &loadButton)
        manager.showLoadPresetDialog();
}

// Caption, buttons and combo box side by side, 10 pixels from the top and bottom; when the strip
// is too narrow, the controls on the right are squeezed to nothing first.
void ValueTreePresetSelector::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Widths are measured at the height minus 10, and the controls are 20 less than the height: a
    // 40-pixel strip measures at 30 and draws 20-tall controls from y 10.
    const int measuringHeight = height > 10 ? height - 10 : 0;
    const int controlHeight = height > 20 ? height - 20 : 0;
    constexpr int y = 10;

    const int labelWidth =
        juce::jmin(juce::roundToInt(std::ceil(label.getFont().getStringWidthFloat(label.getText()))) + 7, width);
    label.setBounds(5, y, labelWidth, controlHeight);

    const int save = juce::jmin(saveButton.getLookAndFeel().getTextButtonWidthToFitText(saveButton, measuringHeight),
                                width - labelWidth);
    // Ten pixels of each measured width go to the gaps: a 60-pixel fit leaves a 50-wide button,
    // and anything under 10 collapses to zero.
    saveButton.setBounds(labelWidth + 10, y, save > 10 ? save - 10 : 0, controlHeight);

    const int load = juce::jmin(loadButton.getLookAndFeel().getTextButtonWidthToFitText(loadButton, measuringHeight),
                                width - labelWidth - save);
    loadButton.setBounds(labelWidth + save + 5, y, load > 10 ? load - 10 : 0, controlHeight);

    // The combo box gets what is left minus 10, never below zero.
    comboBox.setBounds(labelWidth + save + 5 + load, y, juce::jmax(0, width - labelWidth - save - load - 10),
                       controlHeight);
}
} // namespace GUI
