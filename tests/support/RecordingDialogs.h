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
    juce::File chooseFileToSave(const juce::String& title, const juce::File&) override
    {
        questions.add(title);
        return {};
    }
    ProjectDataWindow& getProjectDataWindow() override { return *this; }
    void openDocument(const juce::File& document) override { opened.add(document.getFullPathName()); }

    int run(const juce::String&) override { return 1; }
    juce::String getFieldText(const juce::String&) const override { return {}; }

    juce::StringArray titles, messages, questions, opened;
    juce::Array<juce::File> starts; // where each chooser opened
    juce::File fileToOpen, folderToOpen;
    bool answerOk = false;
};
