#include "ui/EditorDialogs.h"

#include "reports/DocumentOpener.h"
#include "ui/ProjectDataAlertWindow.h"

namespace
{
class NativeEditorDialogs : public EditorDialogs
{
public:
    explicit NativeEditorDialogs(juce::Component& owner) : projectDataWindow(&owner) {}

    void showMessage(const juce::String& title, const juce::String& text) override
    {
        juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, title, text);
    }

    bool confirm(const juce::String& title, const juce::String& text) override
    {
        return juce::NativeMessageBox::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, text, nullptr, nullptr);
    }

    juce::File chooseFileToOpen(const juce::String& title, const juce::File& start,
                                const juce::String& wildcard) override
    {
        juce::FileChooser chooser(title, start, wildcard);
        return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
    }

    juce::File chooseFolder(const juce::String& title, const juce::File& start) override
    {
        juce::FileChooser chooser(title, start);
        return chooser.browseForDirectory() ? chooser.getResult() : juce::File();
    }

    juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) override
    {
        juce::FileChooser chooser(title, suggested, "*" + suggested.getFileExtension());
        return chooser.browseForFileToSave(true) ? chooser.getResult() : juce::File();
    }

    ProjectDataWindow& getProjectDataWindow() override { return projectDataWindow; }

    void openDocument(const juce::File& document) override
    {
        if (!openWithDefaultApplication(document))
            juce::Logger::writeToLog("ERROR could not open " + document.getFullPathName());
    }

private:
    ProjectDataAlertWindow projectDataWindow;
};
} // namespace

std::unique_ptr<EditorDialogs> createNativeEditorDialogs(juce::Component& owner)
{
    return std::make_unique<NativeEditorDialogs>(owner);
}
