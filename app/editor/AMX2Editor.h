// The main window's content: the file or folder to analyse, the log options, the analysis with
// its two progress bars, and one analysed file's report at a time with its DR badge. It collects
// what the user asks for into an analysis run, polls it, and shows what the run hands back: the
// failures, the reports and the logs it wrote.
#pragma once

#include "analysis/AnalysisBatch.h"
#include "data/CommandQueue.h"
#include "data/ValueTreePresetManager.h"
#include "editor/LibraryLoader.h"
#include "ipc/AMX2InterProcessConnection.h"
#include "reports/LogWriter.h"
#include "run/AnalysisRun.h"
#include "ui/AlbumView.h"
#include "ui/DRNumber.h"
#include "ui/EditorDialogs.h"
#include "ui/LoudnessGraphView.h"
#include "ui/PathLabel.h"
#include "ui/SeparatorLine.h"
#include "ui/SimpleProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <deque>

namespace GUI
{
class Overlay;
class PreferencesWindow;
} // namespace GUI

class AMX2Editor : public juce::Component,
                   public juce::Button::Listener,
                   public juce::Timer,
                   public juce::FileDragAndDropTarget,
                   public juce::TextDragAndDropTarget,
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

    // Starts a run for files and folders (a folder stands for its own audio files), replacing
    // the running one.
    void startAnalysis(const juce::Array<juce::File>& filesAndFolders);
    // A file or folder handed over from outside (the command line, the command pipe): the mode
    // switch takes what fits it, and it is analysed after the running analysis.
    void analyseArrival(const juce::File& fileOrFolder);
    // Several at once (a file manager's selection): one analysis of them all, each folder an
    // album, after the running analysis; the mode switch and path show the first.
    void analyseArrivals(const juce::Array<juce::File>& filesAndFolders);
    // The paths of one hand-over (the command line, the command pipe), analysed together as
    // analyseArrivals does; those that name nothing, and names that cannot be read, are named in
    // a message.
    void takeHandOver(const PathBatch& handOver);
    void showResult(int index);
    void updateLogControls();
    void showPreferences();
    // What the area under the controls shows: the shown file's report or its loudness graph
    // (Previous and Next page through both), or the album view of the whole run.
    enum class View
    {
        report,
        graph,
        album
    };
    void showView(View view);
    View getShownView() const { return shownView; }
    // Between the page of one file's report and the album view of the whole run.
    void showAlbumView(bool album) { showView(album ? View::album : View::report); }
    bool isShowingAlbumView() const { return shownView == View::album; }
    // The shown report in the export format, or the album view's table as tab-delimited text.
    void copyToClipboard();
    // Stops the running analysis and forgets what waited for it.
    void cancelAnalysis();
    // The entries of the Project Data menu, for the result on screen: its log with project data
    // in front, there or under a name the user picks.
    void addProjectDataAndSave();
    void addProjectDataAndSaveAs();

    // Every drag is taken, and what cannot be analysed is refused on the drop with a message:
    // JUCE's window remembers the component a refused drag was over and never asks it again.
    // Several files and folders dropped together are one analysis, replacing a running one.
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
    // Text that names files (a path or file:// address a line) is dropped files; other text is
    // refused with a message.
    bool isInterestedInTextDrag(const juce::String& text) override;
    void textDropped(const juce::String& text, int x, int y) override;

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
    bool isAnalysing() const { return runningRun != nullptr; }
    // The results on screen: those of the last run that had any.
    const std::vector<AnalysisResult>& getDisplayedResults() const;
    int getCurrentIndex() const { return currentIndex; }
    const juce::String& getCurrentReportText() const { return currentReportText; }
    const juce::AttributedString& getShownReport() const { return shownReport; }
    const LogView& getLogView() const { return logView; }
    const juce::Viewport& getViewport() const { return viewport; }
    const GUI::SimpleProgressBar& getOverallProgressBar() const { return *overallProgressBar; }
    const GUI::SimpleProgressBar& getFileProgressBar() const { return *fileProgressBar; }
    GUI::AlbumView& getAlbumView() { return albumView; }
    const GUI::LoudnessGraphView& getGraphView() const { return graphView; }
    const GUI::Overlay* getOverlay() const { return missingFilesOverlay.get(); }
    juce::Rectangle<int> getHeaderArea() const { return headerArea; }
    juce::Rectangle<int> getLogoArea() const { return logoArea; }
    const juce::Label& getTitleLabel() const { return titleLabel; }
    GUI::PreferencesWindow& getPreferencesWindow() { return *preferencesWindow; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    // Return analyses, Escape cancels, Ctrl+O browses, Left/Right and Page Up/Down page through
    // the results, Ctrl+, opens the preferences, Ctrl+C copies.
    bool keyPressed(const juce::KeyPress& key) override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
    void menuItemSelected(int itemId, int topLevelMenuIndex) override;

    // Where panels are painted: the window colour at half its brightness.
    static juce::Colour getPanelColour();

private:
    // Construction, in order.
    void createHeader();
    void createButtons();
    void createLogControls();
    void createModeAndPathControls();
    void createCounterAndProgress();
    void createViewSwitch();
    void nameComponents();
    void bindSettings(const juce::File& libraryFile);

    // Layout, top to bottom.
    void layOutHeader(juce::Rectangle<int>& area);
    void layOutPathRows(juce::Rectangle<int>& area);
    void layOutLogRow(juce::Rectangle<int>& area);
    void layOutAnalysisRow(juce::Rectangle<int>& area);
    void layOutPagingRow(juce::Rectangle<int>& area);
    void layOutReport(juce::Rectangle<int> area);
    void separate(juce::Rectangle<int>& area);

    void checkLibrary(const juce::File& libraryFile);
    void applyStoredSize();
    void requestAnalysis();
    void startRun(const juce::Array<juce::File>& inputs, bool recursive);
    void presentRun(std::unique_ptr<AnalysisRun> finishedRun);
    // The analysis on screen is forgotten: nothing is shown until the next one.
    void clearShownResults();
    // The mode switch and the path row show the file or folder.
    void showInPathRow(const juce::File& fileOrFolder);
    void takePipedPaths();
    void showProjectDataMenu();
    void browseForFile();
    void browseForFolder();
    juce::File browseStart(const juce::String& path) const;
    void pageBy(int step);
    void updateProgress(const AnalysisBatch::Progress& progress);
    void refreshAlbumView();
    void showContextMenu(const juce::MouseEvent& event);
    void showMessage(const juce::String& text);

    // LogWriter::Ui: the log writer's dialogs are the editor's.
    void showMessage(const juce::String& title, const juce::String& text) override;
    bool offerSaveAs(const juce::String& title, const juce::String& text) override;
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
    size_t separatorsLaidOut = 0;
    GUI::PathLabel audioFileLabel, audioFolderLabel;
    juce::Label counterLabel, writeFileToLabel;
    juce::TextButton analyzeButton, cancelButton, browseFileButton, browseFolderButton, previousButton, nextButton,
        projectDataButton, alternateFolderButton, analysisFolderButton, reportViewButton, graphViewButton,
        albumViewButton;
    juce::ToggleButton analyzeFileToggle, analyzeFolderToggle, createLogFileToggle, openLogFileToggle;
    juce::DrawableButton settingsButton { "settings", juce::DrawableButton::ImageStretched };
    bool multipleResults = false;
    int currentIndex = 0;
    std::unique_ptr<GUI::SimpleProgressBar> overallProgressBar;
    std::unique_ptr<GUI::SimpleProgressBar> fileProgressBar;
    std::unique_ptr<GUI::PreferencesWindow> preferencesWindow;
    // The batch ends before the library is released: its jobs call into it.
    AnalysisBatch batch { 1 };
    std::unique_ptr<AnalysisRun> runningRun;
    std::unique_ptr<AnalysisRun> shownRun;
    // What was handed over while a run was going: each batch one run afterwards, in turn.
    std::deque<juce::Array<juce::File>> arrivals;
    double runStartedAt = 0.0; // ms, for the elapsed time
    LogWriter logWriter { *this };
    juce::AttributedString shownReport;
    juce::String currentReportText;
    LogView logView;
    juce::Viewport viewport;
    GUI::AlbumView albumView;
    GUI::LoudnessGraphView graphView;
    View shownView = View::report;
    juce::ValueTree globalTree, mainLogTree, tableTree;
    juce::Rectangle<int> logoArea;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<GUI::DRNumber> drNumber;
    juce::Label titleLabel;
    std::unique_ptr<AMX2InterProcessConnection> connection;
    juce::TooltipWindow tooltips { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AMX2Editor)
};
