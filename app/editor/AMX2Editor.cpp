#include "editor/AMX2Editor.h"

#include "VornLogger.h"
#include "analysis/AudioFileDiscovery.h"
#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "editor/Overlay.h"
#include "reports/ReportBuilder.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/Artwork.h"
#include "ui/PreferencesWindow.h"

#ifndef AMPLISCAN_SUPPORT_CONTACT
#define AMPLISCAN_SUPPORT_CONTACT "support@vorn-audio.example"
#endif

namespace
{
constexpr int defaultWidth = 816;
constexpr int defaultHeight = 588;
constexpr int controlHeight = 22;

// The same text without its last character when that is a line break; styles kept.
juce::AttributedString withoutTrailingLineBreak(const juce::AttributedString& report)
{
    const auto text = report.getText();
    if (!text.endsWith("\n"))
        return report;

    juce::AttributedString trimmed;
    trimmed.setJustification(report.getJustification());
    trimmed.setWordWrap(report.getWordWrap());
    const int newLength = text.length() - 1;
    for (int i = 0; i < report.getNumAttributes(); ++i)
    {
        const auto& attribute = report.getAttribute(i);
        const auto range = attribute.range.getIntersectionWith({ 0, newLength });
        if (!range.isEmpty())
            trimmed.append(text.substring(range.getStart(), range.getEnd()), attribute.font, attribute.colour);
    }
    return trimmed;
}

// A typed or passed path as the file it most likely means: relative paths are taken from the
// working folder, and blanks typed after a path that exists without them are ignored.
juce::File fileFromPath(const juce::String& path)
{
    auto asFile = [](const juce::String& p) { return juce::File::getCurrentWorkingDirectory().getChildFile(p); };
    const auto exact = asFile(path);
    if (exact.exists())
        return exact;
    const auto trimmed = path.trimEnd();
    if (trimmed.isNotEmpty() && trimmed != path && asFile(trimmed).exists())
        return asFile(trimmed);
    return exact;
}

int fitWidth(juce::TextButton& button)
{
    return GUI::fittedWidth(button, controlHeight);
}

void fitToggle(juce::ToggleButton& toggle, int x, int y)
{
    toggle.setBounds(x, y, toggle.getWidth(), controlHeight);
    toggle.getLookAndFeel().changeToggleButtonWidthToFitText(toggle);
}
} // namespace

//==============================================================================
AMX2Editor::LogView::LogView()
{
    setComponentID("logView");
}

void AMX2Editor::LogView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffe5e5e5));
    layout.draw(g,
                juce::Rectangle<int>(8, 8, juce::jmax(0, getWidth() - 16), juce::jmax(0, getHeight() - 16)).toFloat());
}

//==============================================================================
AMX2Editor::AMX2Editor() : AMX2Editor(Setup {}) {}

AMX2Editor::AMX2Editor(Setup setup) : dialogs(std::move(setup.dialogs))
{
    juce::Logger::writeToLog("ctor");
    if (dialogs == nullptr)
        dialogs = createNativeEditorDialogs(*this);

    auto* data = AMX2Data::getInstance();
    globalTree = data->getGlobalTree();
    mainLogTree = data->getMainLogTree();
    commandTree = data->getCommandTree();

    setOpaque(true);
    logo = GUI::createLogoDrawable();

    drNumber = std::make_unique<GUI::DRNumber>();
    addAndMakeVisible(*drNumber);

    viewport.setViewedComponent(&logView, false);
    viewport.setComponentID("viewport");
    addAndMakeVisible(viewport);

    for (auto& separator : separators)
    {
        separator = std::make_unique<GUI::SeparatorLine>();
        separator->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*separator);
    }

    auto gear = GUI::createGearDrawable();
    auto gearOver = gear->createCopy();
    gearOver->replaceColour(juce::Colours::white, juce::Colour(0xffd3d3d3));
    settingsButton.setImages(gear.get(), gearOver.get());
    settingsButton.setComponentID("settingsButton");
    addAndMakeVisible(settingsButton);
    settingsButton.addListener(this);

    const std::pair<juce::Button*, const char*> buttons[] = {
        { &analyzeButton, "Analyze" },
        { &cancelButton, "Cancel" },
        { &browseFileButton, "Browse" },
        { &browseFolderButton, "Browse" },
        { &previousButton, "Previous" },
        { &nextButton, "Next" },
        { &createLogFileToggle, "Create Log File" },
        { &openLogFileToggle, "Open Log File" },
        { &projectDataButton, "Project Data" },
    };
    for (const auto& [button, text] : buttons)
    {
        button->setButtonText(text);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    analyzeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff208fbe));
    analyzeButton.setWantsKeyboardFocus(false);
    projectDataButton.setEnabled(false);

    createLogFileToggle.getToggleStateValue().referTo(
        globalTree.getPropertyAsValue(IDs::createLogFileAutomatically, nullptr));
    openLogFileToggle.getToggleStateValue().referTo(
        globalTree.getPropertyAsValue(IDs::openLogFileAfterAnalysis, nullptr));

    for (auto [button, text] : { std::pair<juce::TextButton*, const char*> { &analysisFolderButton, "Analysis Folder" },
                                 { &alternateFolderButton, "Alternate Folder" } })
    {
        button->setButtonText(text);
        button->addListener(this);
        addAndMakeVisible(*button);
        button->setRadioGroupId(2934);
        button->setClickingTogglesState(true);
    }
    analysisFolderButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    alternateFolderButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    alternateFolderButton.getToggleStateValue().referTo(
        globalTree.getPropertyAsValue(IDs::writeLogFileToExternalFolder, nullptr));

    for (auto [toggle, text] : { std::pair<juce::ToggleButton*, const char*> { &analyzeFileToggle, "Analyze File" },
                                 { &analyzeFolderToggle, "Analyze Folder" } })
    {
        toggle->setButtonText(text);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        toggle->setRadioGroupId(6749056);
    }

    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &titleLabel, "Ampliscan ZuDE" },
                                { &writeFileToLabel, "Write File To:" } })
    {
        label->setText(text, juce::dontSendNotification);
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(*label);
    }
    counterLabel.setFont(juce::Font(12.0f));
    counterLabel.setJustificationType(juce::Justification::centred);
    counterLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    counterLabel.setText("0/0", juce::dontSendNotification);
    addAndMakeVisible(counterLabel);

    for (auto [label, property] : { std::pair<juce::Label*, juce::Identifier> { &audioFileLabel, IDs::loadedAudioFile },
                                    { &audioFolderLabel, IDs::loadedAudioFolder } })
    {
        label->setFont(juce::Font(12.0f));
        label->setText({}, juce::dontSendNotification);
        label->setColour(juce::Label::backgroundColourId, juce::Colours::white);
        label->setColour(juce::Label::textColourId, juce::Colours::black);
        label->setColour(juce::Label::textWhenEditingColourId, juce::Colours::black);
        label->setJustificationType(juce::Justification::left);
        label->setEditable(true, true, false);
        label->setMinimumHorizontalScale(0.9f);
        label->getTextValue().referTo(globalTree.getPropertyAsValue(property, nullptr));
        addAndMakeVisible(*label);
    }

    overallProgressBar = std::make_unique<GUI::SimpleProgressBar>();
    fileProgressBar = std::make_unique<GUI::SimpleProgressBar>();
    for (auto* bar : { overallProgressBar.get(), fileProgressBar.get() })
    {
        bar->setColour(juce::ProgressBar::backgroundColourId, getPanelColour());
        addAndMakeVisible(*bar);
    }
    fileProgressBar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xfff7941e));

    // Names for the tests and for accessibility.
    const std::pair<juce::Component*, const char*> ids[] = {
        { &audioFileLabel, "audioFileLabel" },
        { &audioFolderLabel, "audioFolderLabel" },
        { &counterLabel, "counterLabel" },
        { &writeFileToLabel, "writeFileToLabel" },
        { &analyzeButton, "analyzeButton" },
        { &cancelButton, "cancelButton" },
        { &browseFileButton, "browseFileButton" },
        { &browseFolderButton, "browseFolderButton" },
        { &previousButton, "previousButton" },
        { &nextButton, "nextButton" },
        { &projectDataButton, "projectDataButton" },
        { &alternateFolderButton, "alternateFolderButton" },
        { &analysisFolderButton, "analysisFolderButton" },
        { &analyzeFileToggle, "analyzeFileToggle" },
        { &analyzeFolderToggle, "analyzeFolderToggle" },
        { &createLogFileToggle, "createLogFileToggle" },
        { &openLogFileToggle, "openLogFileToggle" },
        { &titleLabel, "titleLabel" },
        { overallProgressBar.get(), "overallProgressBar" },
        { fileProgressBar.get(), "fileProgressBar" },
        { drNumber.get(), "drNumber" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID(id);
    for (size_t i = 0; i < separators.size(); ++i)
        separators[i]->setComponentID("separator" + juce::String((int) i + 1));

    preferencesWindow = std::make_unique<GUI::PreferencesWindow>(*dialogs);

    checkLibrary(setup.libraryFile);
    if (isReady())
    {
        ValueTreeHelpers::replayProperties(*this, globalTree);
        ValueTreeHelpers::replayProperties(*this, mainLogTree);
    }

    globalTree.addListener(this);
    mainLogTree.addListener(this);
    commandTree.addListener(this);
    ValueTreeHelpers::replayProperties(*this, globalTree);
    ValueTreeHelpers::replayProperties(*this, mainLogTree);

    if (!isReady())
        setSize(defaultWidth, defaultHeight);

    connection = std::make_unique<AMX2InterProcessConnection>();
    startTimer(40);
    juce::Logger::writeToLog("ctor end");
}

AMX2Editor::~AMX2Editor()
{
    juce::Logger::writeToLog("dtor");
    stopTimer();
    globalTree.removeListener(this);
    mainLogTree.removeListener(this);
    commandTree.removeListener(this);
    connection.reset();
    juce::Logger::writeToLog("dtor end");
}

bool AMX2Editor::isReady() const
{
    return libraryLoader != nullptr && libraryLoaded;
}

juce::Colour AMX2Editor::getPanelColour()
{
    const auto c = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    return juce::Colour::fromRGBA((juce::uint8)(c.getRed() * 0.5f), (juce::uint8)(c.getGreen() * 0.5f),
                                  (juce::uint8)(c.getBlue() * 0.5f), c.getAlpha());
}

void AMX2Editor::checkLibrary(const juce::File& libraryFile)
{
    if (libraryLoader == nullptr)
        libraryLoader =
            std::make_unique<LibraryLoader>(libraryFile, dynamic_cast<VornLogger*>(juce::Logger::getCurrentLogger()));

    if (!libraryLoader->isLoaded())
    {
        const auto message = "The following required file(s) could not be found or may be corrupted. To fix this "
                             "issue, try running the installers again.\n\n"
                             + libraryLoader->getPath() + "\n\nIf the issue persists, please contact:\n\n"
                             + AMPLISCAN_SUPPORT_CONTACT;
        missingFilesOverlay = std::make_unique<GUI::Overlay>(message, getWidth(), getHeight());
        missingFilesOverlay->setComponentID("missingFilesOverlay");
        addAndMakeVisible(*missingFilesOverlay);
        missingFilesOverlay->setBounds(getLocalBounds());
        libraryLoaded = false;
    }
    else
    {
        libraryLoaded = true;
    }
}

//==============================================================================
void AMX2Editor::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    const auto panel = getPanelColour();
    g.setColour(panel);
    g.fillRect(headerArea);

    const auto box = createLogFileToggle.getBounds().toFloat();
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(box.getX() - 2.7522f, box.getY() - 2.7522f, box.getWidth() + 5.5044f,
                           box.getHeight() + 5.5044f, 4.98666f, 1.0f);

    g.setColour(panel);
    g.fillRect(overallProgressBar->getBounds());

    if (logo != nullptr)
        logo->drawWithin(g, logoArea.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void AMX2Editor::resized()
{
    const juce::ScopedValueSetter<bool> sizing(updatingSize, true);

    auto area = getLocalBounds();
    const int browseWidth = fitWidth(browseFileButton);

    for (auto* label : { &audioFileLabel, &audioFolderLabel })
        if (label->getFont() != juce::Font(14.0f))
            label->setFont(juce::Font(14.0f));
    if (missingFilesOverlay != nullptr)
        missingFilesOverlay->setBounds(getLocalBounds());

    // Header: title, logo and badge.
    headerArea = area.removeFromTop(juce::jmin(58, area.getHeight()));
    const int h = headerArea.getHeight();
    auto titleFont = juce::Font(AMX2Data::getInstance()->getBoldTypeface())
                         .withHeight(juce::jlimit(0.1f, 10000.0f, (float) (h - 10)));
    titleLabel.setFont(titleFont);
    const int titleWidth = (int) std::ceil(titleFont.getStringWidthFloat(titleLabel.getText())) + 16;
    titleLabel.setBounds(juce::Rectangle<int>(titleWidth, h).withCentre(headerArea.getCentre()));
    logoArea = { headerArea.getRight() - 185, headerArea.getY() + 14, 172, juce::jmax(0, h - 28) };
    const int badgeSize = juce::jmax(0, h - 8);
    drNumber->setBounds(14, headerArea.getY() + 4, badgeSize, badgeSize);

    size_t nextSeparator = 0;
    auto separate = [&] { separators[nextSeparator++]->setBounds(area.removeFromTop(1)); };
    auto takeRow = [&] { return area.removeFromTop(juce::jmin(40, area.getHeight())); };

    separate();
    auto pathRow = [&](juce::ToggleButton& toggle, juce::Label& label, juce::TextButton& browse)
    {
        const auto row = takeRow();
        const int y = row.getY() + 9;
        browse.setBounds(area.getRight() - browseWidth - 13, y, browseWidth, controlHeight);
        toggle.setBounds(14, y, 134, controlHeight);
        label.setBounds(toggle.getRight() + 13, y, juce::jmax(0, browse.getX() - 13 - (toggle.getRight() + 13)),
                        controlHeight);
    };
    pathRow(analyzeFileToggle, audioFileLabel, browseFileButton);
    separate();
    pathRow(analyzeFolderToggle, audioFolderLabel, browseFolderButton);
    separate();

    {
        const auto row = takeRow();
        const int y = row.getY() + 9;
        fitToggle(createLogFileToggle, row.getX() + 14, y);
        fitToggle(openLogFileToggle, analyzeFolderToggle.getRight() + 9, y);
        writeFileToLabel.setBounds(openLogFileToggle.getRight()
                                       + (openLogFileToggle.getX() - createLogFileToggle.getRight()),
                                   y, 100, controlHeight);
        analysisFolderButton.setBounds(writeFileToLabel.getRight() - 7, y, fitWidth(analysisFolderButton),
                                       controlHeight);
        alternateFolderButton.setBounds(analysisFolderButton.getRight(), y, fitWidth(alternateFolderButton),
                                        controlHeight);
        const int projectWidth = fitWidth(projectDataButton);
        projectDataButton.setBounds(row.getRight() - 13 - projectWidth, y, projectWidth, controlHeight);
    }
    separate();

    {
        const auto row = takeRow();
        const int y = row.getY() + 9;
        analyzeButton.setBounds(14, y, fitWidth(analyzeButton) + 25, controlHeight);
        cancelButton.setBounds(row.getRight() - browseWidth - 13, y, browseWidth, controlHeight);
        overallProgressBar->setBounds(analyzeButton.getRight() + 13, y,
                                      juce::jmax(0, audioFileLabel.getRight() - (analyzeButton.getRight() + 13)),
                                      controlHeight);
        auto barBounds = overallProgressBar->getBounds();
        fileProgressBar->setBounds(barBounds.removeFromBottom(juce::jmin(3, barBounds.getHeight())));
    }
    separate();

    previousButton.setVisible(multipleResults);
    nextButton.setVisible(multipleResults);

    {
        const auto row = area.removeFromBottom(juce::jmin(40, area.getHeight()));
        const int y = row.getY() + 9;
        counterLabel.setBounds(area.getCentreX() - 40, y, 80, controlHeight);
        counterLabel.setFont(counterLabel.getFont().withHeight(13.75f));
        const int previousWidth = fitWidth(previousButton);
        previousButton.setBounds(counterLabel.getX() - previousWidth, y, previousWidth, controlHeight);
        nextButton.setBounds(counterLabel.getRight(), y, fitWidth(nextButton), controlHeight);
        settingsButton.setBounds(14, y, controlHeight, controlHeight);
    }

    viewport.setBounds(area.getX() + 6, area.getY() + 6, juce::jmax(0, area.getWidth() - 12),
                       juce::jmax(0, area.getHeight() - 12));

    auto report = shownReport;
    report.setFont(AMX2Data::getInstance()->getLogFont());
    report.setJustification(juce::Justification::topLeft);
    logView.layout.createLayout(report, 1.0e9f, 1.0e9f);
    logView.setSize(juce::jmax(viewport.getWidth(), (int) logView.layout.getWidth() + 6),
                    juce::jmax(viewport.getHeight(), (int) logView.layout.getHeight()));
    logView.repaint();

    if (isReady())
    {
        globalTree.setProperty(IDs::editorWidth, getWidth(), nullptr);
        globalTree.setProperty(IDs::editorHeight, getHeight(), nullptr);
    }
}

//==============================================================================
void AMX2Editor::mouseUp(const juce::MouseEvent& event)
{
    if (isReady() && logoArea.contains(event.getPosition()))
        showPreferences();
}

void AMX2Editor::showPreferences()
{
    if (!isReady())
        return;
    preferencesWindow->setVisible(true);
    preferencesWindow->toFront(true);
    if (centrePreferencesOnShow)
    {
        preferencesWindow->setCentrePosition(getScreenBounds().getCentre());
        centrePreferencesOnShow = false;
    }
}

void AMX2Editor::menuItemSelected(int itemId, int topLevelMenuIndex)
{
    if (isReady() && topLevelMenuIndex == -1 && itemId == 1)
        preferencesWindow->setVisible(true);
}

void AMX2Editor::updateLogControls()
{
    if (!isReady())
        return;
    const bool enabled = globalTree[IDs::createLogFileAutomatically];
    for (juce::Component* c : std::initializer_list<juce::Component*> { &analysisFolderButton, &alternateFolderButton,
                                                                        &openLogFileToggle, &writeFileToLabel })
        c->setEnabled(enabled);
}

void AMX2Editor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (!isReady())
        return;

    if (tree == globalTree)
    {
        if (property == IDs::writeLogFileToExternalFolder)
        {
            const bool external = tree[property];
            alternateFolderButton.setToggleState(external, juce::dontSendNotification);
            analysisFolderButton.setToggleState(!external, juce::dontSendNotification);
            updateLogControls();
        }
        else if (property == IDs::createLogFileAutomatically)
        {
            updateLogControls();
        }
        else
        {
            audioFileLabel.setText(globalTree[IDs::loadedAudioFile].toString(), juce::dontSendNotification);
            audioFolderLabel.setText(globalTree[IDs::loadedAudioFolder].toString(), juce::dontSendNotification);
            const bool fileMode = globalTree[IDs::analyzeFile];
            analyzeFileToggle.setToggleState(fileMode, juce::dontSendNotification);
            analyzeFolderToggle.setToggleState(!fileMode, juce::dontSendNotification);
            if (!updatingSize)
            {
                // A stored size is kept within what the screen can show: a damaged settings file
                // must not make the window vanish or outgrow the desktop.
                int w = globalTree.getProperty(IDs::editorWidth, defaultWidth);
                int h = globalTree.getProperty(IDs::editorHeight, defaultHeight);
                auto maxArea = juce::Rectangle<int>(10000, 10000);
                if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
                    maxArea = display->userArea;
                w = juce::jlimit(defaultWidth, juce::jmax(defaultWidth, maxArea.getWidth()), w);
                h = juce::jlimit(defaultHeight, juce::jmax(defaultHeight, maxArea.getHeight()), h);
                if (w != getWidth() || h != getHeight())
                    setSize(w, h);
            }
        }
    }
    else if (tree == mainLogTree)
    {
        showResult(currentIndex);
    }
    else if (tree == commandTree && property == IDs::command_processAudioFile)
    {
        const auto path = tree[property].toString();
        if (path.isEmpty())
            return;
        if (auto* peer = getPeer())
            peer->toFront(true);
        startAnalysis({ fileFromPath(path) });
        tree.setProperty(property, juce::String(), nullptr);
    }
}

//==============================================================================
void AMX2Editor::buttonClicked(juce::Button* button)
{
    if (!isReady())
        return;

    if (button == &analyzeButton)
        requestAnalysis();
    else if (button == &cancelButton)
        batch.stop();
    else if (button == &browseFileButton)
        browseForFile();
    else if (button == &browseFolderButton)
        browseForFolder();
    else if (button == &previousButton || button == &nextButton)
    {
        const int count = (int) displayedResults.size();
        int i = currentIndex + (button == &nextButton ? 1 : -1);
        if (i < 0)
            i = count - 1;
        if (i >= count)
            i = 0;
        showResult(i);
    }
    else if (button == &settingsButton)
        showPreferences();
    else if (button == &createLogFileToggle)
        globalTree.setProperty(IDs::createLogFileAutomatically, createLogFileToggle.getToggleState(), nullptr);
    else if (button == &analyzeFileToggle || button == &analyzeFolderToggle)
        globalTree.setProperty(IDs::analyzeFile, analyzeFileToggle.getToggleState(), nullptr);
    else if (button == &projectDataButton)
        showProjectDataMenu();
}

void AMX2Editor::browseForFile()
{
    const auto chosen = dialogs->chooseFileToOpen("Select File", fileFromPath(globalTree[IDs::loadedAudioFile]),
                                                  AudioFileDiscovery::getWildcard());
    if (chosen != juce::File())
        globalTree.setProperty(IDs::loadedAudioFile, chosen.getFullPathName(), nullptr);
}

void AMX2Editor::browseForFolder()
{
    const auto chosen = dialogs->chooseFolder("Select Folder", fileFromPath(globalTree[IDs::loadedAudioFolder]));
    if (chosen != juce::File())
        globalTree.setProperty(IDs::loadedAudioFolder, chosen.getFullPathName(), nullptr);
}

void AMX2Editor::showMessage(const juce::String& text)
{
    dialogs->showMessage({}, text);
}

void AMX2Editor::requestAnalysis()
{
    const bool fileMode = globalTree[IDs::analyzeFile];
    const bool recursive = globalTree[IDs::searchFoldersRecursively];
    const int depth = globalTree[IDs::searchLevel];
    const juce::String what = fileMode ? "file" : "folder";
    const auto path = globalTree[fileMode ? IDs::loadedAudioFile : IDs::loadedAudioFolder].toString();

    if (path.trim().isEmpty())
    {
        showMessage("A " + what + " to analyze has not been selected. Please select a " + what
                    + " before beginning analysis.");
        return;
    }

    const auto target = fileFromPath(path);
    if (fileMode ? !target.existsAsFile() : !target.isDirectory())
    {
        showMessage(target.getFullPathName() + " could not be found");
        return;
    }

    if (fileMode)
    {
        startAnalysis({ target });
        return;
    }

    // Names that are not valid text cannot be opened through JUCE, and folders that cannot be
    // listed hide their files; say so instead of skipping them.
    const auto scan = AudioFileDiscovery::scanFolder(target, recursive, depth);
    if (!scan.unreadableNames.isEmpty() || !scan.unreadableFolders.empty())
    {
        juce::String text = "The following files could not be processed:\n\n";
        for (const auto& name : scan.unreadableNames)
            text << name << ": The file name is not valid UTF-8; rename the file to measure it\n";
        for (const auto& folder : scan.unreadableFolders)
            text << folder.reason << ": " << folder.folder.getFullPathName() << "\n";
        showMessage(text);
    }
    startAnalysis(scan.files);
}

void AMX2Editor::startAnalysis(const juce::Array<juce::File>& files)
{
    if (!isReady())
        return;
    batch.startAnalysis(files);
}

void AMX2Editor::timerCallback()
{
    for (const auto& message : AMX2Data::getInstance()->takeMessagesForTheUser())
        showMessage(message);
    if (!isReady())
        return;

    const auto progress = batch.observe();
    if (batch.getNumFiles() > 0 && batch.getNumJobs() > 0)
        fileProgressBar->setVisible(batch.getNumFiles() != 1);
    fileProgressBar->setProgress(progress.currentFile);
    overallProgressBar->setProgress(progress.overall);

    if (batch.isBatchStarted() && batch.getNumJobs() == 0)
        collectResults();
    analyseNextQueuedPath();
}

void AMX2Editor::analyseNextQueuedPath()
{
    auto& queue = AMX2Data::getInstance()->getCommandQueue();
    if (const auto problem = queue.takePipeProblem(); problem.isNotEmpty())
        showMessage(problem);
    // Paths from the command pipe wait for the running batch, and come in the order they arrived.
    if (batch.isBatchStarted())
        return;
    if (const auto path = queue.pop(); path && path->isNotEmpty())
    {
        if (auto* peer = getPeer())
            peer->toFront(true);
        startAnalysis({ fileFromPath(*path) });
    }
}

void AMX2Editor::collectResults()
{
    if (!batch.collect())
        return;

    auto& failures = batch.getDisplayedFailures();
    if (!failures.empty())
    {
        juce::String text = "The following files could not be processed:\n\n";
        for (const auto& failure : failures)
            text << failure.file.getFileName() << ": " << failure.errorMessage << "\n";
        failures.clear();
        showMessage(text);
    }

    // A batch without results leaves the previous ones on screen, and paging through them works
    // on: they stay the displayed results.
    if (batch.getDisplayedResults().empty())
        return;
    displayedResults = batch.getDisplayedResults();
    const auto& results = displayedResults;

    projectDataButton.setEnabled(true);
    fillColumnsTree(AMX2Data::getInstance()->getColumnsTree(), results);
    multipleResults = results.size() > 1;
    showResult(0);

    if (globalTree[IDs::createLogFileAutomatically])
        logWriter.saveCurrentFileValueSelection();
}

void AMX2Editor::showResult(int index)
{
    const auto& results = displayedResults;
    if (!isReady() || index < 0 || index >= (int) results.size())
        return;

    const auto r = results[(size_t) index];
    counterLabel.setText(juce::String(index + 1) + "/" + juce::String((int) results.size()),
                         juce::dontSendNotification);
    drNumber->setValue(GUI::DRNumber::badgeFor(r.combinedValues[dynamicRange]));
    currentIndex = index;

    shownReport = buildSingleFileReport(r, 0);
    const int exportFormat = globalTree[IDs::exportFormat];
    currentReportText = exportFormat != 0 ? buildSingleFileReport(r, exportFormat).getText() : shownReport.getText();
    shownReport = withoutTrailingLineBreak(shownReport);
    logWriter.setResults(results, index, currentReportText);

    resized();
    repaint();
}

void AMX2Editor::showProjectDataMenu()
{
    juce::PopupMenu menu;
    menu.addItem(2, "Add & Save As");
    menu.addItem(1, "Add & Save", juce::File(logWriter.getLastLogFile()).existsAsFile());
    juce::Component::SafePointer<AMX2Editor> safeThis(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&projectDataButton),
                       [safeThis](int item)
                       {
                           if (safeThis == nullptr || safeThis->displayedResults.empty())
                               return;
                           if (item == 1)
                               safeThis->logWriter.addProjectDataAndSave();
                           else if (item == 2)
                               safeThis->logWriter.addProjectDataAndSaveAs();
                       });
}

//==============================================================================
bool AMX2Editor::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (!isReady() || files.size() != 1)
        return false;
    const juce::File f(files[0]);
    return f.isDirectory() || AudioFileDiscovery::hasAudioFileExtension(f);
}

void AMX2Editor::filesDropped(const juce::StringArray& files, int, int)
{
    if (!isReady() || files.size() != 1)
        return;
    const auto f = fileFromPath(files[0]);
    const bool folder = f.isDirectory();
    globalTree.setProperty(IDs::analyzeFile, !folder, nullptr);
    globalTree.setProperty(folder ? IDs::loadedAudioFolder : IDs::loadedAudioFile, f.getFullPathName(), nullptr);
    if (globalTree[IDs::dragNdropAutoAnalyze])
        startAnalysis({ f });
}

//==============================================================================
void AMX2Editor::showMessage(const juce::String& title, const juce::String& text)
{
    dialogs->showMessage(title, text);
}

void AMX2Editor::openDocument(const juce::File& document)
{
    dialogs->openDocument(document);
}

juce::File AMX2Editor::chooseFileToSave(const juce::String& title, const juce::File& suggested)
{
    return dialogs->chooseFileToSave(title, suggested);
}

ProjectDataWindow& AMX2Editor::getProjectDataWindow()
{
    return dialogs->getProjectDataWindow();
}
