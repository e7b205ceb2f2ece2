// Dialogs that note every message and question and give the answers a test set, so that no
// test ever opens a native message box or file chooser.
#pragma once

#include "ui/EditorDialogs.h"

class RecordingDialogs : public EditorDialogs, public ProjectDataWindow
{
public:
    void showMessage(const juce::String& title, const juce::String& text) override
    {
        titles.add(title);
        messages.add(text);
    }
    bool offerSaveAs(const juce::String& title, const juce::String& text) override
    {
        titles.add(title);
        messages.add(text);
        offersToSaveAs.add(text);
        return answerSaveAs;
    }
    bool confirm(const juce::String& title, const juce::String& text) override
    {
        questions.add(title + ": " + text);
        return answerOk;
    }
    juce::File chooseFileToOpen(const juce::String& title, const juce::File& start,
                                const juce::String& wildcard) override
    {
        questions.add(title + " " + wildcard);
        starts.add(start);
        return fileToOpen;
    }
    juce::File chooseFolder(const juce::String& title, const juce::File& start) override
    {
        questions.add(title);
        starts.add(start);
        return folderToOpen;
    }
    juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) override
    {
        questions.add(title);
        suggestions.add(suggested);
        return fileToSave;
    }
    ProjectDataWindow& getProjectDataWindow() override { return *this; }
    void openDocument(const juce::File& document) override { opened.add(document.getFullPathName()); }

    int run(const juce::String& acceptButtonText, const juce::String& message) override
    {
        projectDataDialogs.add(acceptButtonText + ": " + message);
        return projectDataAnswer;
    }
    juce::String getFieldText(const juce::String& fieldName) const override { return projectFields[fieldName]; }

    juce::StringArray titles, messages, questions, opened;
    juce::StringArray offersToSaveAs;     // the messages that offered "Save As..." (also in messages)
    juce::StringArray projectDataDialogs; // "<accept button>: <message>" per project-data dialog
    juce::Array<juce::File> starts;       // where each chooser opened
    juce::Array<juce::File> suggestions;  // what each save chooser suggested
    juce::File fileToOpen, folderToOpen, fileToSave;
    juce::StringPairArray projectFields; // the texts typed into the project-data dialog
    int projectDataAnswer = 1;           // 1 accepts, 2 cancels
    bool answerOk = false;
    bool answerSaveAs = false;
};
