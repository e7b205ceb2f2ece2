/*
 * Implements EditorDialogs with native message boxes, a JUCE alert window and JUCE file choosers;
 * every call blocks until the user answers. A cancelled chooser returns an empty File. The project
 * data window is built once for the given owner and returned by reference. The factory at the end
 * hands the caller ownership of a new instance.
 */
#include "ui/EditorDialogs.h"

#include "platform/Processes.h"
#include "ui/ProjectDataAlertWindow.h"

namespace
{
class NativeEditorDialogs : public EditorDialogs
{
public:
    explicit NativeEditorDialogs(juce::Component& owner) : projectDataWindow(&owner) {}

    void showMessage(const juce::String& title, const juce::String& text) override
    {
        // A synchronous native box: the call returns only once it is dismissed.
        juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, title, text);
    }

    // OK comes first and has the keyboard, so that Return and Escape leave the message: a hasty
    // key must not open a chooser. S chooses Save As.
    bool offerSaveAs(const juce::String& title, const juce::String& text) override
    {
        juce::AlertWindow window(title, text, juce::MessageBoxIconType::NoIcon);
        window.addButton("OK", 0, juce::KeyPress(juce::KeyPress::returnKey), juce::KeyPress(juce::KeyPress::escapeKey));
        window.addButton("Save As...", 1, juce::KeyPress('s'));
        // runModalLoop returns the return value of the pressed button; OK, Return and Escape all
        // give 0, so only Save As or S gives true.
        return window.runModalLoop() == 1;
    }

    bool confirm(const juce::String& title, const juce::String& text) override
    {
        // True only when the user presses OK.
        return juce::NativeMessageBox::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, text, nullptr, nullptr);
    }

    juce::File chooseFileToOpen(const juce::String& title, const juce::File& start,
                                const juce::String& wildcard) override
    {
        juce::FileChooser chooser(title, start, wildcard);
        // Cancelling gives a default File, whose path is empty.
        return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
    }

    juce::File chooseFolder(const juce::String& title, const juce::File& start) override
    {
        juce::FileChooser chooser(title, start);
        return chooser.browseForDirectory() ? chooser.getResult() : juce::File();
    }

    juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) override
    {
        // The filter follows the suggested file's extension, for example "*.txt" for "report.txt".
        // The true argument asks before overwriting an existing file.
        juce::FileChooser chooser(title, suggested, "*" + suggested.getFileExtension());
        return chooser.browseForFileToSave(true) ? chooser.getResult() : juce::File();
    }

    ProjectDataWindow& getProjectDataWindow() override { return projectDataWindow; }

    // A document that cannot be opened is named, so that a log, the manual or the page never
    // silently fails to appear.
    void openDocument(const juce::File& document) override
    {
        // The failure is both logged with an "ERROR" prefix and shown in an asynchronous box,
        // which does not block the caller.
        const auto tell = [document](int status)
        {
            const auto message = Platform::describeOpenFailure(document, status);
            juce::Logger::writeToLog("ERROR " + message);
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Ampliscan ZuDE", message);
        };
        // A false return means the launch itself failed, and it is reported with status 0.
        if (!Platform::openWithDefaultApplication(document, tell))
            tell(0);
    }

private:
    ProjectDataAlertWindow projectDataWindow;
};
} // namespace

std::unique_ptr<EditorDialogs> createNativeEditorDialogs(juce::Component& owner)
{
    // The owner component is passed on to the project data window; the caller owns the returned
    // dialogs.
    return std::make_unique<NativeEditorDialogs>(owner);
}
