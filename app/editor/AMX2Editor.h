// The main window's content: the file or folder to analyse, the log options, the analysis with
// its two progress bars, and one analysed file's report at a time with its DR badge. It turns
// the user's choice into a batch, polls it, and presents the results: failures, the report, the
// folder table's model with the album DR, and the automatic log file.
#pragma once

#include "analysis/AnalysisBatch.h"
#include "data/ValueTreePresetManager.h"
#include "editor/EditorDialogs.h"
#include "editor/LibraryLoader.h"
#include "reports/LogWriter.h"
#include "shell/AMX2InterProcessConnection.h"
#include "ui/DRNumber.h"
#include "ui/SeparatorLine.h"
#include "ui/SimpleProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace GUI
{
class Overlay;
class PreferencesWindow;
} // namespace GUI

class AMX2Editor : public juce::Component,
                   public juce::Button::Listener,
                   public juce::Timer,
                   public juce::FileDragAndDropTarget,
                   public ValueTreeHelpers::PropertyChangeListener,
                   public juce::MenuBarModel,
                   private LogWriter::Ui
{
public:
    // What the editor is built with; the defaults are the installed program's.
    struct Setup
    {
        juce::File libraryFile = LibraryLoader::getDefaultLibraryFile();
        // Message boxes, file choosers and document opening; null means the native ones.
        std::unique_ptr<EditorDialogs> dialogs;
    };

    AMX2Editor();
    explicit AMX2Editor(Setup setup);
    ~AMX2Editor() override;

    // The measurement library was loaded: every handler does nothing otherwise.
    bool isReady() const;

    // Starts a batch for files and folders: a folder stands for its own audio files.
    void startAnalysis(const juce::Array<juce::File>& files);
    void showResult(int index);
    void updateLogControls();
    void showPreferences();

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // Draws the report of the shown result.
    class LogView : public juce::Component
    {
    public:
        LogView();
        void paint(juce::Graphics& g) override;

        juce::TextLayout layout;
    };

    LogWriter& getLogWriter() { return logWriter; }
    const AnalysisBatch& getBatch() const { return batch; }
    // The results on screen: those of the last batch that had any.
    const std::vector<AnalysisResult>& getDisplayedResults() const { return displayedResults; }
    int getCurrentIndex() const { return currentIndex; }
    const juce::String& getCurrentReportText() const { return currentReportText; }
    const juce::AttributedString& getShownReport() const { return shownReport; }
    const LogView& getLogView() const { return logView; }
    const juce::Viewport& getViewport() const { return viewport; }
    const GUI::DRNumber& getDRNumber() const { return *drNumber; }
    const GUI::SimpleProgressBar& getOverallProgressBar() const { return *overallProgressBar; }
    const GUI::SimpleProgressBar& getFileProgressBar() const { return *fileProgressBar; }
    const GUI::Overlay* getOverlay() const { return missingFilesOverlay.get(); }
    juce::Rectangle<int> getHeaderArea() const { return headerArea; }
    juce::Rectangle<int> getLogoArea() const { return logoArea; }
    const juce::Label& getTitleLabel() const { return titleLabel; }
    GUI::PreferencesWindow& getPreferencesWindow() { return *preferencesWindow; }
    const AMX2InterProcessConnection* getConnection() const { return connection.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
    void menuItemSelected(int itemId, int topLevelMenuIndex) override;

    // Where panels are painted: the window colour at half its brightness.
    static juce::Colour getPanelColour();

private:
    void checkLibrary(const juce::File& libraryFile);
    void requestAnalysis();
    void collectResults();
    void analyseNextQueuedPath();
    void showProjectDataMenu();
    void browseForFile();
    void browseForFolder();
    void showMessage(const juce::String& text);

    // LogWriter::Ui: the log writer's dialogs are the editor's.
    void showMessage(const juce::String& title, const juce::String& text) override;
    void openDocument(const juce::File& document) override;
    juce::File chooseFileToSave(const juce::String& title, const juce::File& suggested) override;
    ProjectDataWindow& getProjectDataWindow() override;

    std::unique_ptr<EditorDialogs> dialogs;
    bool updatingSize = false;
    bool libraryLoaded = false;
    std::unique_ptr<LibraryLoader> libraryLoader;
    std::unique_ptr<GUI::Overlay> missingFilesOverlay;
    juce::Rectangle<int> headerArea;
    std::array<std::unique_ptr<GUI::SeparatorLine>, 6> separators;
    juce::Label audioFileLabel, audioFolderLabel, counterLabel, writeFileToLabel;
    juce::TextButton analyzeButton, cancelButton, browseFileButton, browseFolderButton, previousButton, nextButton,
        projectDataButton, alternateFolderButton, analysisFolderButton;
    juce::ToggleButton analyzeFileToggle, analyzeFolderToggle, createLogFileToggle, openLogFileToggle;
    juce::DrawableButton settingsButton { "settings", juce::DrawableButton::ImageStretched };
    bool multipleResults = false;
    int currentIndex = 0;
    std::unique_ptr<GUI::SimpleProgressBar> overallProgressBar;
    std::unique_ptr<GUI::SimpleProgressBar> fileProgressBar;
    std::unique_ptr<GUI::PreferencesWindow> preferencesWindow;
    bool centrePreferencesOnShow = true;
    // The batch ends before the library is released: its jobs call into it.
    AnalysisBatch batch { 1 };
    std::vector<AnalysisResult> displayedResults;
    LogWriter logWriter { *this };
    juce::AttributedString shownReport;
    juce::String currentReportText;
    LogView logView;
    juce::Viewport viewport;
    juce::ValueTree globalTree, mainLogTree, commandTree;
    juce::Rectangle<int> logoArea;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<GUI::DRNumber> drNumber;
    juce::Label titleLabel;
    std::unique_ptr<AMX2InterProcessConnection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AMX2Editor)
};
