// The project-data dialog as a real window: a modal alert window with the three fields.
#pragma once

#include "reports/ProjectData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

class ProjectDataAlertWindow : public ProjectDataWindow
{
public:
    // The dialog is centred on associatedComponent, or on the screen when it is null.
    explicit ProjectDataAlertWindow(juce::Component* associatedComponent);

    int run(const juce::String& acceptButtonText, const juce::String& message) override;
    juce::String getFieldText(const juce::String& fieldName) const override;

private:
    juce::Component* associatedComponent;
    std::map<juce::String, juce::String> fieldTexts;
};
