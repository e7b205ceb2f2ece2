// Everything the editor asks of the user or the desktop outside its own window: message boxes,
// file choosers, the project-data dialog and opening a document. The program uses the native
// ones; tests give their own, so that they can see each message and answer each question.
#pragma once

#include "reports/ProjectData.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EditorDialogs
{
public:
    virtual ~EditorDialogs() = default;

    // Modal; returns when the user has closed it.
    virtual void showMessage(const juce::String& title, const juce::String& text) = 0;
    // A message with "Save As..." beside "OK", modal; true for "Save As...".
    virtual bool offerSaveAs(const juce::String& title, const juce::String& text) = 0;
    // An OK/Cancel question; true for OK.
    virtual bool confirm(const juce::String& title, const juce::String& text) = 0;
    // An empty File when cancelled.
    virtual juce::File chooseFileToOpen(const juce::String& title, const juce::File& start,
                                        const juce::String& wildcard) = 0;
    virtual juce::File chooseFolder(const juce::String& title, const juce::File& start) = 0;
    virtual juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) = 0;
    virtual ProjectDataWindow& getProjectDataWindow() = 0;
    virtual void openDocument(const juce::File& document) = 0;
};

// Native message boxes and file choosers; documents open in the desktop's default application.
// The project-data dialog is centred over owner.
std::unique_ptr<EditorDialogs> createNativeEditorDialogs(juce::Component& owner);
