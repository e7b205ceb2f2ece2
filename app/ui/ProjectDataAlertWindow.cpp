/*
 * Asks for the project data in a modal alert window and keeps the typed texts afterwards, looked
 * up by field name.
 */
#include "ui/ProjectDataAlertWindow.h"

namespace
{
const char* const fieldNames[] = { "Project Date:", "Project Name:", "Artist Name:" };
}

ProjectDataAlertWindow::ProjectDataAlertWindow(juce::Component* associatedComponentToUse)
    : associatedComponent(associatedComponentToUse)
{
}

int ProjectDataAlertWindow::run(const juce::String& acceptButtonText, const juce::String& message)
{
    juce::AlertWindow window("Enter Project Data", message, juce::MessageBoxIconType::NoIcon, associatedComponent);
    for (const auto* name : fieldNames)
        window.addTextEditor(name, {}, name);
    window.addButton(acceptButtonText, 1);
    window.addButton("Cancel", 2);

    // Blocks until the dialog closes; the accept button gives 1, Cancel 2.
    const int result = window.runModalLoop();

    // The texts are kept whichever button closed it; a name not asked for later gives an empty
    // string.
    fieldTexts.clear();
    for (const auto* name : fieldNames)
        fieldTexts[name] = window.getTextEditorContents(name);
    return result;
}

juce::String ProjectDataAlertWindow::getFieldText(const juce::String& fieldName) const
{
    const auto field = fieldTexts.find(fieldName);
    return field != fieldTexts.end() ? field->second : juce::String();
}
