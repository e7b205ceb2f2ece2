/*
 * Builds the main analysis window and routes everything the user does in it. The builders create
 * the header, path rows, log switches, progress bars, paging row and the three result views. The
 * controls are bound to the shared settings trees, and tree changes come back through
 * valueTreePropertyChanged. Analyses start from Analyze or Return, from drops and from hand-overs
 * on the command queue; startRun freezes the settings into an AnalysisRun that the 40 ms timer
 * polls until presentRun shows it. Until the library loads, isReady is false and nearly every
 * handler returns at once; every dialog goes through the dialogs object.
 */
#include "editor/AMX2Editor.h"

#include "VornLogger.h"
#include "analysis/AudioFileDiscovery.h"
#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/Palette.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/Artwork.h"
#include "ui/FallbackFonts.h"
#include "ui/Overlay.h"
#include "ui/PreferencesWindow.h"
#include "ui/ProgressText.h"

#ifndef AMPLISCAN_SUPPORT_CONTACT
// The contact named at the end of the missing-files overlay text; a build may define the macro
// before this point to name another one.
#define AMPLISCAN_SUPPORT_CONTACT "support@vorn-audio.example"
#endif

namespace
{
// The size a first start or an unready editor gets, and the smallest size applyStoredSize lets a
// stored size become.
constexpr int defaultWidth = 816;
constexpr int defaultHeight = 588;
// The height of every button, toggle and path field; the layout code centres it in 40-pixel rows.
constexpr int controlHeight = 22;

// The same text without its last character when that is a line break; styles kept.
juce::AttributedString withoutTrailingLineBreak(const juce::AttributedString& report)
{
    // Only the plain text is checked; a report ending in anything else is returned as the same
    // object.
    const auto text = report.getText();
    if (!text.endsWith("\n"))
        return report;

    juce::AttributedString trimmed;
    trimmed.setJustification(report.getJustification());
    trimmed.setWordWrap(report.getWordWrap());
    // The new attributed string is built again from the old attributes, each range clipped to the
    // shorter length: for "ab\n" with one attribute over 0..3 the clip is 0..2 and "ab" is copied
    // in that attribute's font and colour.
    const int newLength = text.length() - 1;
    for (int i = 0; i < report.getNumAttributes(); ++i)
    {
        const auto& attribute = report.getAttribute(i);
        const auto range = attribute.range.getIntersectionWith({ 0, newLength });
        // An attribute that covered only the removed line break is clipped to an empty range and
        // dropped.
        if (!range.isEmpty())
            trimmed.append(text.substring(range.getStart(), range.getEnd()), attribute.font, attribute.colour);
    }
    return trimmed;
}

const juce::String messageTitle = "Ampliscan ZuDE";
const juce::String nothingFoundText = "Nothing to analyse was found at:";
const juce::String unreadableNameText = "The file name is not valid UTF-8; rename the file to measure it:";

// The path a file:// address names, percent-decoded (file://localhost/ and file:/ too); the text
// as it is when it is no such address or decodes to no UTF-8.
juce::String pathOfFileAddress(const juce::String& text)
{
    // The scheme is matched without regard to case, so "FILE:/" is taken too.
    if (!text.startsWithIgnoreCase("file:/"))
        return text;
    auto rest = text.substring(5);
    if (rest.startsWith("//"))
        rest = rest.substring(2);
    // Nine characters are cut so the slash after "localhost" stays and begins the path.
    if (rest.startsWithIgnoreCase("localhost/"))
        rest = rest.substring(9);
    // What is left must be an absolute path; an address naming another host, such as
    // "server/share", gives the text back unchanged.
    if (!rest.startsWithChar('/'))
        return text;

    // Escapes are decoded into bytes first and only the finished bytes are read as UTF-8, so a
    // two-byte character written as two escapes becomes one character.
    const std::string encoded = rest.toStdString();
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i)
    {
        // Both hex digits must exist: a '%' in the last two places is copied as it is.
        const bool escape = encoded[i] == '%' && i + 2 < encoded.size();
        const int high =
            escape ? juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(unsigned char) encoded[i + 1]) : -1;
        const int low =
            escape ? juce::CharacterFunctions::getHexDigitValue((juce::juce_wchar)(unsigned char) encoded[i + 2]) : -1;
        // A '%' not followed by two hex digits, as in "%zz", is kept literally rather than failing
        // the whole path.
        if (high >= 0 && low >= 0)
        {
            // The two digits make one byte: "%20" gives 2 * 16 + 0 = 32, a space.
            decoded += (char) (high * 16 + low);
            // Skips the two digits; the loop's own increment then steps past them.
            i += 2;
        }
        else
            decoded += encoded[i];
    }
    // Bytes that do not form UTF-8 make the whole address come back as typed, so the caller sees
    // the original text in its message.
    if (!juce::CharPointer_UTF8::isValidString(decoded.data(), (int) decoded.size()))
        return text;
    return juce::String::fromUTF8(decoded.data(), (int) decoded.size());
}

// What is pasted into a path field as a file manager or a terminal gives it: blanks around it,
// quotes around it ('...' or "..."), a file:// address.
juce::String pathFromPasted(const juce::String& text)
{
    // Trimmed first so that quotes at the ends are really at the ends.
    auto path = text.trim();
    // One pair of quotes is removed at most, of the first kind that wraps the whole text; the
    // length test keeps a lone quote character from being cut to nothing.
    for (const auto quote : { '\'', '"' })
        if (path.length() >= 2 && path.startsWithChar(quote) && path.endsWithChar(quote))
        {
            path = path.substring(1, path.length() - 1);
            break;
        }
    // The unquoted text may still be a file address, which is decoded here.
    return pathOfFileAddress(path);
}

// A typed or passed path as the file it most likely means: relative paths are taken from the
// working folder. A path that names nothing as it stands is read as pasted (blanks, quotes and
// file:// around it) when that names something.
juce::File fileFromPath(const juce::String& path)
{
    // An absolute path stands as it is; a relative one is joined to the working folder.
    auto asFile = [](const juce::String& p) { return juce::File::getCurrentWorkingDirectory().getChildFile(p); };
    const auto exact = asFile(path);
    // A name that exists as typed wins, so a file whose real name begins with a blank or a quote
    // is still found.
    if (exact.exists())
        return exact;
    const auto pasted = pathFromPasted(path);
    // A second lookup is made only when cleaning changed the text and left something; otherwise
    // the exact, missing file is returned.
    if (pasted.isNotEmpty() && pasted != path)
        return asFile(pasted);
    // The missing file is returned rather than nothing so that callers can name its full path in
    // their message, as requestAnalysis does.
    return exact;
}

// A path handed over by another program or the command line is taken as it is.
juce::File fileFromHandedPath(const juce::String& path)
{
    if (path.startsWithChar('/'))
        return juce::File(path);
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// The file or folder a name that JUCE took from a drop's address list names; nothing for an
// address of no local file ("http://..."). JUCE removes "file://" alone, so file://localhost/
// arrives as "localhost/", and it trims the blanks at the ends of every name: a name that ends in
// blanks is looked for among its siblings.
std::optional<juce::File> fileFromDroppedName(const juce::String& name)
{
    auto path = name;
    // Nine characters are cut so the slash after "localhost" stays and the path is absolute.
    if (path.startsWith("localhost/"))
        path = path.substring(9);
    // After that only an absolute path is local; anything else is returned as nothing and the
    // caller lists it under "not on this computer".
    if (!path.startsWithChar('/'))
        return std::nullopt;
    const juce::File file(path);
    // An existing file is taken at once; when its folder does not exist either, there are no
    // siblings to search and the caller reports the file as not found.
    if (file.exists() || !file.getParentDirectory().isDirectory())
        return file;

    const auto trimmedName = file.getFileName();
    juce::Array<juce::File> candidates;
    for (const auto& entry :
         juce::RangedDirectoryIterator(file.getParentDirectory(), false, "*", juce::File::findFilesAndDirectories))
    {
        const auto candidate = entry.getFile().getFileName();
        // A sibling matches when it is longer, begins with the trimmed name and has only blanks
        // after it: for "take", "take  " matches and "take2" does not.
        if (candidate.length() > trimmedName.length() && candidate.startsWith(trimmedName)
            && candidate.substring(trimmedName.length()).trim().isEmpty())
            candidates.add(entry.getFile());
    }
    // Two or more matches, such as "a " and "a  ", cannot be told apart, so the trimmed path is
    // returned and the caller reports it as not found.
    return candidates.size() == 1 ? candidates.getFirst() : file;
}

int fitWidth(juce::TextButton& button)
{
    // The button's width for the shared control height, as GUI::fittedWidth works it out.
    return GUI::fittedWidth(button, controlHeight);
}

void fitToggle(juce::ToggleButton& toggle, int x, int y)
{
    // The height is set first so that the look-and-feel fits the width to the text at the row's
    // height.
    toggle.setBounds(x, y, toggle.getWidth(), controlHeight);
    toggle.getLookAndFeel().changeToggleButtonWidthToFitText(toggle);
}
} // namespace

//==============================================================================
AMX2Editor::LogView::LogView()
{
    // The id the tests and accessibility find the report view by.
    setComponentID("logView");
}

void AMX2Editor::LogView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffe5e5e5));
    // The report is drawn with an 8-pixel margin; jmax keeps the area from going negative when the
    // view is narrower or lower than 16 pixels.
    layout.draw(g,
                juce::Rectangle<int>(8, 8, juce::jmax(0, getWidth() - 16), juce::jmax(0, getHeight() - 16)).toFloat());
}

//==============================================================================
AMX2Editor::AMX2Editor() : AMX2Editor(Setup {}) {}

// Dialogs come from the setup when given, so a test can answer them without native windows.
AMX2Editor::AMX2Editor(Setup setup) : dialogs(std::move(setup.dialogs))
{
    juce::Logger::writeToLog("ctor");
    if (dialogs == nullptr)
        dialogs = createNativeEditorDialogs(*this);

    // The three trees are shared with the data singleton; the editor keeps handles to them and
    // listens to all three.
    auto* data = AMX2Data::getInstance();
    globalTree = data->getGlobalTree();
    mainLogTree = data->getMainLogTree();
    tableTree = data->getTableTree();
    setOpaque(true);

    // The order matters: nameComponents uses the badge and the progress bars made by the builders
    // before it, and bindSettings replays properties into controls that must already exist.
    createHeader();
    createButtons();
    createLogControls();
    createModeAndPathControls();
    createCounterAndProgress();
    createViewSwitch();
    nameComponents();
    // Made after the dialogs are settled, since the preferences window is given them.
    preferencesWindow = std::make_unique<GUI::PreferencesWindow>(*dialogs);
    bindSettings(setup.libraryFile);

    connection = std::make_unique<AMX2InterProcessConnection>();
    // The timer polls the batch, the queued arrivals and the command pipe about 25 times a second.
    startTimer(40);
    juce::Logger::writeToLog("ctor end");
}

AMX2Editor::~AMX2Editor()
{
    juce::Logger::writeToLog("dtor");
    // Stopped first so no poll runs while the editor is being taken apart.
    stopTimer();
    // The trees outlive the editor through the data singleton, so the listeners are removed here
    // rather than left to point at a dead object.
    globalTree.removeListener(this);
    mainLogTree.removeListener(this);
    tableTree.removeListener(this);
    logView.removeMouseListener(this);
    graphView.removeMouseListener(this);
    connection.reset();
    juce::Logger::writeToLog("dtor end");
}

// The title, the logo, the DR badge and the report view.
void AMX2Editor::createHeader()
{
    // The logo is no child component: paint draws it into logoArea, and mouseUp tests clicks
    // against that area.
    logo = GUI::createLogoDrawable();
    drNumber = std::make_unique<GUI::DRNumber>();
    addAndMakeVisible(*drNumber);

    // The viewport does not own the report view; logView is a member and is destroyed with the
    // editor.
    viewport.setViewedComponent(&logView, false);
    viewport.setComponentID("viewport");
    addAndMakeVisible(viewport);
    // The editor hears mouse events on the report so mouseDown can open the copy menu on a right
    // click.
    logView.addMouseListener(this, false);

    // The separators are only made here; separate hands them out, one per call, while resized lays
    // out the rows.
    for (auto& separator : separators)
    {
        separator = std::make_unique<GUI::SeparatorLine>();
        // The lines take no clicks, so a click on one falls through to what lies beneath.
        separator->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*separator);
    }

    auto gear = GUI::createGearDrawable();
    auto gearOver = gear->createCopy();
    // The hover image is the gear with its white parts turned light grey.
    gearOver->replaceColour(juce::Colours::white, juce::Colour(0xffd3d3d3));
    settingsButton.setImages(gear.get(), gearOver.get());
    settingsButton.setComponentID("settingsButton");
    addAndMakeVisible(settingsButton);
    settingsButton.addListener(this);

    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &titleLabel, "Ampliscan ZuDE" },
                                { &writeFileToLabel, "Write File To:" } })
    {
        label->setText(text, juce::dontSendNotification);
        label->setJustificationType(juce::Justification::centred);
        addAndMakeVisible(*label);
    }
}

void AMX2Editor::createButtons()
{
    // The two log toggles are in this list too: every button reports to the editor, and
    // buttonClicked tells them apart by address.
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
    analyzeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(Palette::actionBlue));
    analyzeButton.setWantsKeyboardFocus(false);
    // Stays disabled until presentRun shows a run, and clearShownResults disables it again.
    projectDataButton.setEnabled(false);
    // Keys reach the editor unless a control was tabbed to: a click leaves the focus alone.
    setWantsKeyboardFocus(true);
}

// "File Report", "Graph" and "Album View": a three-part switch under the report.
void AMX2Editor::createViewSwitch()
{
    for (auto [button, text] : { std::pair<juce::TextButton*, const char*> { &reportViewButton, "File Report" },
                                 { &graphViewButton, "Graph" },
                                 { &albumViewButton, "Album View" } })
    {
        button->setButtonText(text);
        button->addListener(this);
        // The three share one radio group id, so turning one on turns the others off.
        button->setRadioGroupId(4711);
        button->setClickingTogglesState(true);
        addAndMakeVisible(*button);
    }
    reportViewButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    graphViewButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    albumViewButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    // The report is shown first; dontSendNotification keeps buttonClicked from running during
    // construction.
    reportViewButton.setToggleState(true, juce::dontSendNotification);

    // Hidden until showView picks them; the viewport holds the report view.
    addChildComponent(graphView);
    graphView.addMouseListener(this, false);
    addChildComponent(albumView);
    // Opening a file from the album table leaves the album view and shows that file's report.
    albumView.onOpenResult = [this](size_t index)
    {
        showAlbumView(false);
        showResult((int) index);
    };
    albumView.onContextMenu = [this](const juce::MouseEvent& event) { showContextMenu(event); };

    // createViewSwitch is the last builder to run, so this reaches every button made so far, the
    // gear included, and none of them takes the focus when clicked.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            button->setMouseClickGrabsKeyboardFocus(false);
}

// "Create Log File", "Open Log File" and the two-part switch of where logs go.
void AMX2Editor::createLogControls()
{
    // The toggle's state refers to the tree property, so a click writes the setting and a change
    // of the setting moves the toggle.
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
        // A radio group of their own, kept apart from the view switch's group.
        button->setRadioGroupId(2934);
        button->setClickingTogglesState(true);
    }
    analysisFolderButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    alternateFolderButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    // Only the alternate button is bound; valueTreePropertyChanged sets the analysis button to the
    // opposite state.
    alternateFolderButton.getToggleStateValue().referTo(
        globalTree.getPropertyAsValue(IDs::writeLogFileToExternalFolder, nullptr));
}

// The file/folder switch and the two editable paths.
void AMX2Editor::createModeAndPathControls()
{
    for (auto [toggle, text] : { std::pair<juce::ToggleButton*, const char*> { &analyzeFileToggle, "Analyze File" },
                                 { &analyzeFolderToggle, "Analyze Folder" } })
    {
        toggle->setButtonText(text);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        // The two mode toggles form one radio group: one row is always the active mode.
        toggle->setRadioGroupId(6749056);
    }

    for (auto [label, property] :
         { std::pair<GUI::PathLabel*, juce::Identifier> { &audioFileLabel, IDs::loadedAudioFile },
           { &audioFolderLabel, IDs::loadedAudioFolder } })
    {
        // Return in a path analyses what it names, in the mode of its row.
        label->onReturn = [this, fileMode = label == &audioFileLabel]
        {
            globalTree.setProperty(IDs::analyzeFile, fileMode, nullptr);
            requestAnalysis();
        };
        // The starting font; resized sets 14 points on every layout.
        label->setFont(juce::Font(12.0f));
        label->setText({}, juce::dontSendNotification);
        label->setColour(juce::Label::backgroundColourId, juce::Colours::white);
        label->setColour(juce::Label::textColourId, juce::Colours::black);
        label->setColour(juce::Label::textWhenEditingColourId, juce::Colours::black);
        label->setJustificationType(juce::Justification::left);
        // Edits begin on a single or double click, and leaving the field keeps what was typed.
        label->setEditable(true, true, false);
        label->setMinimumHorizontalScale(0.9f);
        // The text refers to the path property, so an edit is written straight into the settings.
        label->getTextValue().referTo(globalTree.getPropertyAsValue(property, nullptr));
        addAndMakeVisible(*label);
    }
}

void AMX2Editor::createCounterAndProgress()
{
    counterLabel.setFont(juce::Font(12.0f));
    counterLabel.setJustificationType(juce::Justification::centred);
    counterLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    // What the counter shows while no result is on screen.
    counterLabel.setText("0/0", juce::dontSendNotification);
    addAndMakeVisible(counterLabel);

    overallProgressBar = std::make_unique<GUI::SimpleProgressBar>();
    fileProgressBar = std::make_unique<GUI::SimpleProgressBar>();
    for (auto* bar : { overallProgressBar.get(), fileProgressBar.get() })
    {
        // Both bars get the darkened panel colour as their background.
        bar->setColour(juce::ProgressBar::backgroundColourId, getPanelColour());
        addAndMakeVisible(*bar);
    }
    fileProgressBar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(Palette::accentOrange));
}

// Names for the tests and for accessibility.
void AMX2Editor::nameComponents()
{
    // Runs after the builders: the badge and both progress bars are made there, and a null pointer
    // here would be dereferenced.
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
        { &reportViewButton, "reportViewButton" },
        { &graphViewButton, "graphViewButton" },
        { &albumViewButton, "albumViewButton" },
        { drNumber.get(), "drNumber" },
    };
    for (const auto& [component, id] : ids)
        component->setComponentID(id);
    // The separators become "separator1", "separator2" and on up, in array order.
    for (size_t i = 0; i < separators.size(); ++i)
        separators[i]->setComponentID("separator" + juce::String((int) i + 1));
}

// Loads the library, then takes the stored settings and listens to them.
void AMX2Editor::bindSettings(const juce::File& libraryFile)
{
    // A failed load puts the missing-files overlay up and leaves isReady false.
    checkLibrary(libraryFile);
    if (isReady())
    {
        // Each replay goes through valueTreePropertyChanged, which does nothing unless the editor
        // is ready, so with the library missing neither replay changes a control.
        ValueTreeHelpers::replayProperties(*this, globalTree);
        ValueTreeHelpers::replayProperties(*this, mainLogTree);
    }

    globalTree.addListener(this);
    mainLogTree.addListener(this);
    tableTree.addListener(this);
    // Replaying the global tree reaches the branch that refreshes paths and mode and applies the
    // stored window size.
    ValueTreeHelpers::replayProperties(*this, globalTree);
    ValueTreeHelpers::replayProperties(*this, mainLogTree);

    // An unready editor never reads its stored size, so it gets the default one.
    if (!isReady())
        setSize(defaultWidth, defaultHeight);
}

bool AMX2Editor::isReady() const
{
    // Ready takes both a loader and a successful load.
    return libraryLoader != nullptr && libraryLoaded;
}

juce::Colour AMX2Editor::getPanelColour()
{
    // Each colour channel of the default background is halved and alpha kept: a red of 200 becomes
    // 100.
    const auto c = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    return juce::Colour::fromRGBA((juce::uint8)(c.getRed() * 0.5f), (juce::uint8)(c.getGreen() * 0.5f),
                                  (juce::uint8)(c.getBlue() * 0.5f), c.getAlpha());
}

void AMX2Editor::checkLibrary(const juce::File& libraryFile)
{
    // The loader is made once; a later call checks the same loader again.
    if (libraryLoader == nullptr)
        libraryLoader =
            std::make_unique<LibraryLoader>(libraryFile, dynamic_cast<VornLogger*>(juce::Logger::getCurrentLogger()));

    if (!libraryLoader->isLoaded())
    {
        const auto message = "The following required file(s) could not be found or may be corrupted. To fix this "
                             "issue, try running the installers again.\n\n"
                             + libraryLoader->getPath() + "\n\nIf the issue persists, please contact:\n\n"
                             + AMPLISCAN_SUPPORT_CONTACT;
        // Made at the editor's present size; resized stretches it over the whole editor
        // afterwards.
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

    // A white rounded outline is drawn around the "Create Log File" toggle, measured from its
    // bounds so it follows the layout.
    const auto box = createLogFileToggle.getBounds().toFloat();
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(box.getX() - 2.7522f, box.getY() - 2.7522f, box.getWidth() + 5.5044f,
                           box.getHeight() + 5.5044f, 4.98666f, 1.0f);

    g.setColour(panel);
    // The panel colour is painted beneath the progress bar.
    g.fillRect(overallProgressBar->getBounds());

    if (logo != nullptr)
        logo->drawWithin(g, logoArea.toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void AMX2Editor::resized()
{
    // While this is true, valueTreePropertyChanged does not call applyStoredSize; without it,
    // writing the new size below would set the size again from inside this layout.
    const juce::ScopedValueSetter<bool> sizing(updatingSize, true);

    // The font is set only when it differs, so a layout does not set the same font again.
    for (auto* label : { &audioFileLabel, &audioFolderLabel })
        if (label->getFont() != juce::Font(14.0f))
            label->setFont(juce::Font(14.0f));
    if (missingFilesOverlay != nullptr)
        missingFilesOverlay->setBounds(getLocalBounds());

    auto area = getLocalBounds();
    // Starting from zero lets separate hand out the lines from the first one on every layout; one
    // layout takes five, and the array must hold at least that many.
    separatorsLaidOut = 0;
    // Rows are taken from the top in order, the paging row from the bottom, and the report gets
    // what remains; later rows read positions set by earlier ones.
    layOutHeader(area);
    separate(area);
    layOutPathRows(area);
    layOutLogRow(area);
    layOutAnalysisRow(area);
    layOutPagingRow(area);
    layOutReport(area);

    // The size is stored only when ready, so an unready editor keeps the stored size.
    if (isReady())
    {
        globalTree.setProperty(IDs::editorWidth, getWidth(), nullptr);
        globalTree.setProperty(IDs::editorHeight, getHeight(), nullptr);
    }
}

void AMX2Editor::separate(juce::Rectangle<int>& area)
{
    // Each separator is a one-pixel line taken from the top of what is left.
    separators[separatorsLaidOut++]->setBounds(area.removeFromTop(1));
}

namespace
{
juce::Rectangle<int> takeRow(juce::Rectangle<int>& area)
{
    // At most 40 pixels; a window with less left gives a shorter row rather than a negative
    // height.
    return area.removeFromTop(juce::jmin(40, area.getHeight()));
}
} // namespace

// Title, logo and badge.
void AMX2Editor::layOutHeader(juce::Rectangle<int>& area)
{
    // The header is 58 pixels high, less when the window is smaller.
    headerArea = area.removeFromTop(juce::jmin(58, area.getHeight()));
    const int h = headerArea.getHeight();
    // The title is 10 pixels less than the header's height: 48 for a 58-pixel header; the lower
    // limit keeps a tiny header from asking for a height of zero or less.
    auto titleFont = juce::Font(AMX2Data::getInstance()->getBoldTypeface())
                         .withHeight(juce::jlimit(0.1f, 10000.0f, (float) (h - 10)));
    titleLabel.setFont(titleFont);
    // The label is the text's width plus 16 and is centred in the header.
    const int titleWidth = (int) std::ceil(titleFont.getStringWidthFloat(titleLabel.getText())) + 16;
    titleLabel.setBounds(juce::Rectangle<int>(titleWidth, h).withCentre(headerArea.getCentre()));
    // The logo is 172 wide, starts 185 from the right and leaves 14 pixels above and below: 30
    // high in a 58-pixel header.
    logoArea = { headerArea.getRight() - 185, headerArea.getY() + 14, 172, juce::jmax(0, h - 28) };
    // The badge is a square 8 pixels less than the header's height, 50 for 58, at x 14.
    const int badgeSize = juce::jmax(0, h - 8);
    drNumber->setBounds(14, headerArea.getY() + 4, badgeSize, badgeSize);
}

void AMX2Editor::layOutPathRows(juce::Rectangle<int>& area)
{
    // Both rows use the width fitted to the file row's button, so the two browse buttons match.
    const int browseWidth = fitWidth(browseFileButton);
    auto pathRow = [&](juce::ToggleButton& toggle, juce::Label& label, juce::TextButton& browse)
    {
        const auto row = takeRow(area);
        // Nine pixels down centres a 22-pixel control in a 40-pixel row: (40 - 22) / 2 = 9.
        const int y = row.getY() + 9;
        browse.setBounds(area.getRight() - browseWidth - 13, y, browseWidth, controlHeight);
        toggle.setBounds(14, y, 134, controlHeight);
        // The path field fills the space between toggle and browse button with 13 pixels on each
        // side: the toggle ends at 148, so the field starts at 161.
        label.setBounds(toggle.getRight() + 13, y, juce::jmax(0, browse.getX() - 13 - (toggle.getRight() + 13)),
                        controlHeight);
        separate(area);
    };
    pathRow(analyzeFileToggle, audioFileLabel, browseFileButton);
    pathRow(analyzeFolderToggle, audioFolderLabel, browseFolderButton);
}

void AMX2Editor::layOutLogRow(juce::Rectangle<int>& area)
{
    const auto row = takeRow(area);
    const int y = row.getY() + 9;
    fitToggle(createLogFileToggle, row.getX() + 14, y);
    // Lines up with the right edge of the folder toggle, so layOutPathRows must run first.
    fitToggle(openLogFileToggle, analyzeFolderToggle.getRight() + 9, y);
    // The label starts after the open toggle by the same gap that separates the two toggles.
    writeFileToLabel.setBounds(openLogFileToggle.getRight()
                                   + (openLogFileToggle.getX() - createLogFileToggle.getRight()),
                               y, 100, controlHeight);
    // The switch overlaps the label's 100-pixel box by 7 pixels.
    analysisFolderButton.setBounds(writeFileToLabel.getRight() - 7, y, fitWidth(analysisFolderButton), controlHeight);
    alternateFolderButton.setBounds(analysisFolderButton.getRight(), y, fitWidth(alternateFolderButton), controlHeight);
    const int projectWidth = fitWidth(projectDataButton);
    projectDataButton.setBounds(row.getRight() - 13 - projectWidth, y, projectWidth, controlHeight);
    separate(area);
}

void AMX2Editor::layOutAnalysisRow(juce::Rectangle<int>& area)
{
    const auto row = takeRow(area);
    const int y = row.getY() + 9;
    analyzeButton.setBounds(14, y, fitWidth(analyzeButton) + 25, controlHeight);
    // Cancel takes the browse button's width and right margin, so it lines up under the browse
    // buttons.
    cancelButton.setBounds(row.getRight() - fitWidth(browseFileButton) - 13, y, fitWidth(browseFileButton),
                           controlHeight);
    // The bar runs from after Analyze to the right edge of the file path field, which the path
    // rows set before.
    overallProgressBar->setBounds(analyzeButton.getRight() + 13, y,
                                  juce::jmax(0, audioFileLabel.getRight() - (analyzeButton.getRight() + 13)),
                                  controlHeight);
    auto barBounds = overallProgressBar->getBounds();
    // The file bar is the bottom 3 pixels of the overall bar, drawn over it.
    fileProgressBar->setBounds(barBounds.removeFromBottom(juce::jmin(3, barBounds.getHeight())));
    separate(area);
}

// Counter, Previous, Next and the gear, at the bottom.
void AMX2Editor::layOutPagingRow(juce::Rectangle<int>& area)
{
    // Previous and Next appear only when the shown run has more than one result.
    previousButton.setVisible(multipleResults);
    nextButton.setVisible(multipleResults);

    const auto row = area.removeFromBottom(juce::jmin(40, area.getHeight()));
    const int y = row.getY() + 9;
    // The counter is 80 pixels wide and centred on the window.
    counterLabel.setBounds(area.getCentreX() - 40, y, 80, controlHeight);
    counterLabel.setFont(counterLabel.getFont().withHeight(13.75f));
    const int previousWidth = fitWidth(previousButton);
    previousButton.setBounds(counterLabel.getX() - previousWidth, y, previousWidth, controlHeight);
    nextButton.setBounds(counterLabel.getRight(), y, fitWidth(nextButton), controlHeight);
    settingsButton.setBounds(14, y, controlHeight, controlHeight);

    // All three parts take the widest fitted width so the switch is even.
    const int switchWidth =
        juce::jmax(fitWidth(reportViewButton), fitWidth(graphViewButton), fitWidth(albumViewButton));
    // Laid out from the right edge leftwards, album first.
    albumViewButton.setBounds(row.getRight() - 13 - switchWidth, y, switchWidth, controlHeight);
    graphViewButton.setBounds(albumViewButton.getX() - switchWidth, y, switchWidth, controlHeight);
    reportViewButton.setBounds(graphViewButton.getX() - switchWidth, y, switchWidth, controlHeight);
}

// The report fills what is left; the view grows with a report larger than it.
void AMX2Editor::layOutReport(juce::Rectangle<int> area)
{
    // The report keeps a 6-pixel margin on every side.
    viewport.setBounds(area.getX() + 6, area.getY() + 6, juce::jmax(0, area.getWidth() - 12),
                       juce::jmax(0, area.getHeight() - 12));
    // The album and graph views cover exactly the area of the report's viewport.
    albumView.setBounds(viewport.getBounds());
    graphView.setBounds(viewport.getBounds());
    // Applies the chosen view's visibility again after the bounds change.
    showView(shownView);

    // The font is set on a copy, so shownReport keeps its own styles between layouts.
    auto report = shownReport;
    report.setFont(AMX2Data::getInstance()->getLogFont());
    report.setJustification(juce::Justification::topLeft);
    // The limits are so large that the report is laid out at its natural size; the viewport
    // scrolls instead of the text wrapping.
    logView.layout.createLayout(GUI::withFallbackFonts(report, true), 1.0e9f, 1.0e9f);
    // The view is never smaller than the viewport, and 6 pixels wider than the text when the text
    // is wider.
    logView.setSize(juce::jmax(viewport.getWidth(), (int) logView.layout.getWidth() + 6),
                    juce::jmax(viewport.getHeight(), (int) logView.layout.getHeight()));
    logView.repaint();
}

//==============================================================================
void AMX2Editor::mouseUp(const juce::MouseEvent& event)
{
    // Only a click on the editor itself inside the logo area counts; clicks on child components
    // carry another eventComponent.
    if (isReady() && event.eventComponent == this && logoArea.contains(event.getPosition()))
        showPreferences();
}

void AMX2Editor::mouseDown(const juce::MouseEvent& event)
{
    // The report and graph views open the copy menu on a popup click; the album view calls
    // showContextMenu through its own callback.
    if (isReady() && (event.eventComponent == &logView || event.eventComponent == &graphView)
        && event.mods.isPopupMenu())
        showContextMenu(event);
}

void AMX2Editor::showContextMenu(const juce::MouseEvent& event)
{
    juce::PopupMenu menu;
    const bool album = isShowingAlbumView();
    // The item is disabled when the shown view has no text, so copying empty text cannot be
    // chosen.
    menu.addItem(1, album ? "Copy Table" : "Copy Report",
                 album ? albumView.getTableAsText().isNotEmpty() : currentReportText.isNotEmpty());
    // The menu answers later; the safe pointer turns null if the editor is gone by then, and the
    // callback then does nothing.
    juce::Component::SafePointer<AMX2Editor> safeThis(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(
                           juce::Rectangle<int>(1, 1).withPosition(event.getScreenPosition())),
                       [safeThis](int item)
                       {
                           if (safeThis != nullptr && item == 1)
                               safeThis->copyToClipboard();
                       });
}

void AMX2Editor::copyToClipboard()
{
    const auto text = isShowingAlbumView() ? albumView.getTableAsText() : currentReportText;
    if (text.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard(text.replace("\r\n", "\n"));
}

bool AMX2Editor::keyPressed(const juce::KeyPress& key)
{
    // Returning false lets the keys go to other components while the library is missing.
    if (!isReady())
        return false;

    const auto command = juce::ModifierKeys::commandModifier;
    // The arrow and page keys page only with no modifier held; commandModifier is Command on macOS
    // and Ctrl elsewhere.
    const bool plain = !key.getModifiers().isAnyModifierKeyDown();
    const int code = key.getKeyCode();
    if (key == juce::KeyPress::escapeKey)
        cancelAnalysis();
    else if (key == juce::KeyPress::returnKey)
        requestAnalysis();
    else if (key == juce::KeyPress('o', command, 0))
        (bool) globalTree[IDs::analyzeFile] ? browseForFile() : browseForFolder();
    else if (key == juce::KeyPress(',', command, 0))
        showPreferences();
    else if (key == juce::KeyPress('c', command, 0))
        copyToClipboard();
    else if (plain && (code == juce::KeyPress::leftKey || code == juce::KeyPress::pageUpKey))
        pageBy(-1);
    else if (plain && (code == juce::KeyPress::rightKey || code == juce::KeyPress::pageDownKey))
        pageBy(1);
    else
        return false;
    // Every key handled above is reported as used.
    return true;
}

void AMX2Editor::pageBy(int step)
{
    const int count = (int) getDisplayedResults().size();
    if (count == 0)
        return;
    // Paging wraps both ways: with 3 results, index 0 and step -1 give (-1 % 3 + 3) % 3 = 2, and
    // index 2 with step 1 gives 0.
    showResult(((currentIndex + step) % count + count) % count);
}

void AMX2Editor::showView(View view)
{
    // Kept so that layOutReport can show the same view again after a resize.
    shownView = view;
    reportViewButton.setToggleState(view == View::report, juce::dontSendNotification);
    graphViewButton.setToggleState(view == View::graph, juce::dontSendNotification);
    albumViewButton.setToggleState(view == View::album, juce::dontSendNotification);
    viewport.setVisible(view == View::report);
    graphView.setVisible(view == View::graph);
    albumView.setVisible(view == View::album);
}

void AMX2Editor::refreshAlbumView()
{
    // With no shown run the tables are empty and the sort comes from a default TableLayout.
    const auto& layout = shownRun != nullptr ? shownRun->getSettings().table : TableLayout();
    albumView.setTables(shownRun != nullptr ? shownRun->buildViewTables() : std::vector<FolderTable>(),
                        layout.sortColumnId, layout.sortForwards);
}

void AMX2Editor::showPreferences()
{
    // The window opens centred on the editor.
    if (isReady())
        preferencesWindow->show(getScreenBounds().getCentre());
}

void AMX2Editor::menuItemSelected(int itemId, int topLevelMenuIndex)
{
    // Only item 1 at top-level index -1 opens the preferences.
    if (isReady() && topLevelMenuIndex == -1 && itemId == 1)
        showPreferences();
}

void AMX2Editor::updateLogControls()
{
    if (!isReady())
        return;
    // The folder switch, "Open Log File" and its label are greyed while no log file is created.
    const bool enabled = globalTree[IDs::createLogFileAutomatically];
    for (juce::Component* c : std::initializer_list<juce::Component*> { &analysisFolderButton, &alternateFolderButton,
                                                                        &openLogFileToggle, &writeFileToLabel })
        c->setEnabled(enabled);
}

// A stored size is kept within what the screen can show: a damaged settings file must not make
// the window vanish or outgrow the desktop.
void AMX2Editor::applyStoredSize()
{
    // A missing property gives the default size.
    int w = globalTree.getProperty(IDs::editorWidth, defaultWidth);
    int h = globalTree.getProperty(IDs::editorHeight, defaultHeight);
    // Without a primary display the limit is a 10000-pixel square.
    auto maxArea = juce::Rectangle<int>(10000, 10000);
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        maxArea = display->userArea;
    // A stored width of 400 becomes 816; 5000 on a 1920-wide user area becomes 1920; a screen
    // narrower than 816 still gets 816.
    w = juce::jlimit(defaultWidth, juce::jmax(defaultWidth, maxArea.getWidth()), w);
    h = juce::jlimit(defaultHeight, juce::jmax(defaultHeight, maxArea.getHeight()), h);
    // The size is set only when it changes, so no needless layout follows.
    if (w != getWidth() || h != getHeight())
        setSize(w, h);
}

void AMX2Editor::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Replays and changes before the library loads change no control.
    if (!isReady())
        return;

    if (tree == globalTree)
    {
        if (property == IDs::writeLogFileToExternalFolder)
        {
            // The two folder buttons always show opposite states.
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
            // Skipped while resized is writing the size, which would otherwise set the size again
            // from inside a layout.
            if (!updatingSize)
                applyStoredSize();
        }
    }
    else if (tree == tableTree && property == IDs::tableListLayout)
    {
        // A changed table layout is read again from the app settings and given to the shown run
        // before the album view is rebuilt.
        if (shownRun != nullptr)
            shownRun->setTableLayout(RunSettings::fromSettings(AMX2Data::getInstance()->getAppDataTree()).table);
        refreshAlbumView();
    }
    else if (tree == mainLogTree)
    {
        // A change to the main log settings rebuilds the report rows of the shown run and shows
        // the same result again.
        if (shownRun != nullptr)
            shownRun->setReportRows(RunSettings::fromSettings(AMX2Data::getInstance()->getAppDataTree()).rows);
        showResult(currentIndex);
    }
}

//==============================================================================
void AMX2Editor::buttonClicked(juce::Button* button)
{
    // Clicks are ignored while the library is missing.
    if (!isReady())
        return;

    if (button == &analyzeButton)
        requestAnalysis();
    else if (button == &cancelButton)
        cancelAnalysis();
    else if (button == &reportViewButton)
        showView(View::report);
    else if (button == &graphViewButton)
        showView(View::graph);
    else if (button == &albumViewButton)
        showView(View::album);
    else if (button == &browseFileButton)
        browseForFile();
    else if (button == &browseFolderButton)
        browseForFolder();
    else if (button == &previousButton || button == &nextButton)
        pageBy(button == &nextButton ? 1 : -1);
    else if (button == &settingsButton)
        showPreferences();
    else if (button == &createLogFileToggle)
        globalTree.setProperty(IDs::createLogFileAutomatically, createLogFileToggle.getToggleState(), nullptr);
    else if (button == &analyzeFileToggle || button == &analyzeFolderToggle)
        globalTree.setProperty(IDs::analyzeFile, analyzeFileToggle.getToggleState(), nullptr);
    else if (button == &projectDataButton)
        showProjectDataMenu();
}

void AMX2Editor::cancelAnalysis()
{
    // Cancelling also drops every queued arrival, not just the running run.
    batch.stop();
    runningRun.reset();
    arrivals.clear();
    // Empty progress clears the progress text and enables Analyze again, as no run remains.
    updateProgress({});
}

// The chooser opens on the path shown, else where the last one was chosen, else at home; never
// in whatever folder the program was started from.
juce::File AMX2Editor::browseStart(const juce::String& path) const
{
    if (path.trim().isNotEmpty())
    {
        const auto shown = fileFromPath(path);
        // A path that names nothing yet but whose folder exists is used too: the chooser opens in
        // that folder.
        if (shown.exists() || shown.getParentDirectory().isDirectory())
            return shown;
    }
    const juce::File last(globalTree[IDs::lastBrowsedFolder].toString());
    // A stored folder is used only when it is absolute and exists.
    if (juce::File::isAbsolutePath(last.getFullPathName()) && last.isDirectory())
        return last;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

// What is chosen also switches the mode to its row.
void AMX2Editor::browseForFile()
{
    const auto chosen = dialogs->chooseFileToOpen("Select File", browseStart(globalTree[IDs::loadedAudioFile]),
                                                  AudioFileDiscovery::getWildcard());
    // A cancelled chooser returns an empty File and nothing changes.
    if (chosen == juce::File())
        return;
    globalTree.setProperty(IDs::loadedAudioFile, chosen.getFullPathName(), nullptr);
    globalTree.setProperty(IDs::analyzeFile, true, nullptr);
    // The parent of what was chosen is stored, so the next chooser opens beside it.
    globalTree.setProperty(IDs::lastBrowsedFolder, chosen.getParentDirectory().getFullPathName(), nullptr);
}

void AMX2Editor::browseForFolder()
{
    const auto chosen = dialogs->chooseFolder("Select Folder", browseStart(globalTree[IDs::loadedAudioFolder]));
    if (chosen == juce::File())
        return;
    globalTree.setProperty(IDs::loadedAudioFolder, chosen.getFullPathName(), nullptr);
    globalTree.setProperty(IDs::analyzeFile, false, nullptr);
    globalTree.setProperty(IDs::lastBrowsedFolder, chosen.getParentDirectory().getFullPathName(), nullptr);
}

void AMX2Editor::showMessage(const juce::String& text)
{
    showMessage({}, text);
}

void AMX2Editor::requestAnalysis()
{
    const bool fileMode = globalTree[IDs::analyzeFile];
    const juce::String what = fileMode ? "file" : "folder";
    const auto path = globalTree[fileMode ? IDs::loadedAudioFile : IDs::loadedAudioFolder].toString();

    // A blank path gets a message naming the mode, such as "A file to analyze has not been
    // selected".
    if (path.trim().isEmpty())
    {
        showMessage("A " + what + " to analyze has not been selected. Please select a " + what
                    + " before beginning analysis.");
        return;
    }

    // The path may be cleaned from a pasted form; a missing file is reported with its full path.
    const auto target = fileFromPath(path);
    if (!target.exists())
    {
        showMessage(target.getFullPathName() + " could not be found");
        return;
    }
    // A folder in the file row is analysed as a folder, a file in the folder row as a file; the
    // switch and the row follow, and a pasted address or quoted path shows as the path it names.
    showInPathRow(target);
    const bool folder = target.isDirectory();
    // Recursion applies only to a folder, and only when that setting is on.
    startRun({ target }, folder && (bool) globalTree[IDs::searchFoldersRecursively]);
}

void AMX2Editor::startAnalysis(const juce::Array<juce::File>& filesAndFolders)
{
    // Files and folders given this way are analysed without recursion.
    if (isReady())
        startRun(filesAndFolders, false);
}

void AMX2Editor::showInPathRow(const juce::File& fileOrFolder)
{
    const bool folder = fileOrFolder.isDirectory();
    // Only the row of the matching kind is written; the other row keeps its path.
    globalTree.setProperty(IDs::analyzeFile, !folder, nullptr);
    globalTree.setProperty(folder ? IDs::loadedAudioFolder : IDs::loadedAudioFile, fileOrFolder.getFullPathName(),
                           nullptr);
}

void AMX2Editor::analyseArrival(const juce::File& fileOrFolder)
{
    analyseArrivals({ fileOrFolder });
}

void AMX2Editor::analyseArrivals(const juce::Array<juce::File>& filesAndFolders)
{
    if (!isReady() || filesAndFolders.isEmpty())
        return;
    // While a run is going, the whole batch waits in arrivals; the timer starts it once the run
    // has finished.
    if (runningRun != nullptr)
    {
        arrivals.push_back(filesAndFolders);
        return;
    }
    // The first item shows in its path row before the run starts.
    showInPathRow(filesAndFolders.getFirst());
    startRun(filesAndFolders, false);
}

void AMX2Editor::takeHandOver(const PathBatch& handOver)
{
    if (!isReady())
        return;
    juce::Array<juce::File> found;
    juce::StringArray missing;
    // Handed paths are split into existing ones, which are analysed, and missing ones, which are
    // reported.
    for (const auto& path : handOver.paths)
    {
        const auto file = fileFromHandedPath(path);
        if (file.exists())
            found.add(file);
        else
            missing.add(file.getFullPathName());
    }
    // With nothing found, analyseArrivals returns at once, and only the message follows.
    analyseArrivals(found);

    juce::StringArray problems;
    if (!missing.isEmpty())
        problems.add(nothingFoundText + "\n\n" + missing.joinIntoString("\n"));
    if (!handOver.unreadableNames.isEmpty())
        problems.add(unreadableNameText + "\n\n" + handOver.unreadableNames.joinIntoString("\n"));
    // Missing paths and unreadable names share one message box.
    if (!problems.isEmpty())
        showMessage(messageTitle, problems.joinIntoString("\n\n"));
}

// The settings as they are now decide the run's reports and logs, whatever changes meanwhile.
void AMX2Editor::startRun(const juce::Array<juce::File>& inputs, bool recursive)
{
    // The settings are copied now; the recursion flag from the caller overrides the stored one.
    auto settings = RunSettings::fromSettings(AMX2Data::getInstance()->getAppDataTree());
    settings.recursive = recursive;
    runningRun = std::make_unique<AnalysisRun>(settings, inputs);
    // The start time from which updateProgress counts the elapsed seconds.
    runStartedAt = juce::Time::getMillisecondCounterHiRes();
    runningRun->start(batch);
    // Analyze stays disabled until updateProgress finds no run.
    analyzeButton.setEnabled(false);
}

void AMX2Editor::updateProgress(const AnalysisBatch::Progress& progress)
{
    // Text is shown only while a run has files and jobs left.
    if (runningRun != nullptr && batch.getNumFiles() > 0 && batch.getNumJobs() > 0)
    {
        const auto& files = runningRun->getFiles();
        // Files done are the files minus the jobs left: 10 files with 7 jobs left give index 3,
        // shown as file 4.
        const int index = batch.getNumFiles() - batch.getNumJobs();
        GUI::AnalysisProgress shown;
        shown.fileNumber = index + 1;
        shown.numFiles = files.size();
        // An index outside the run's file list shows no file name.
        shown.fileName = juce::isPositiveAndBelow(index, files.size()) ? files[index].getFileName() : juce::String();
        shown.overall = progress.overall;
        shown.elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - runStartedAt) / 1000.0;
        // The number of queued batches is shown so the user sees more is waiting.
        shown.waitingInputs = (int) arrivals.size();
        overallProgressBar->setText(GUI::describeProgress(shown));
    }
    else
        overallProgressBar->setText({});
    analyzeButton.setEnabled(runningRun == nullptr);
}

void AMX2Editor::timerCallback()
{
    // Messages for the user are shown before the ready test, so they appear even while the library
    // is missing.
    for (const auto& message : AMX2Data::getInstance()->takeMessagesForTheUser())
        showMessage(message);
    if (!isReady())
        return;

    const auto progress = batch.observe();
    if (batch.getNumFiles() > 0 && batch.getNumJobs() > 0)
        fileProgressBar->setVisible(batch.getNumFiles() != 1);
    fileProgressBar->setProgress(progress.currentFile);
    overallProgressBar->setProgress(progress.overall);
    updateProgress(progress);

    if (runningRun != nullptr && runningRun->poll(batch))
        presentRun(std::move(runningRun));

    takePipedPaths();
    // At most one queued batch is started per tick, and only when no run is going.
    if (runningRun == nullptr && !arrivals.empty())
    {
        const auto next = arrivals.front();
        arrivals.pop_front();
        analyseArrivals(next);
    }
    if (runningRun == nullptr)
        updateProgress({});
}

// Hand-overs from the command pipe (and the command line) join the arrivals in the order they
// came; the window comes to the front for each, even one without paths. The pipe's refusal at
// start is told once.
void AMX2Editor::takePipedPaths()
{
    auto& queue = AMX2Data::getInstance()->getCommandQueue();
    if (const auto problem = queue.takePipeProblem(); problem.isNotEmpty())
        showMessage(problem);
    // All are taken before any message: a message box lets this timer run again.
    std::vector<PathBatch> handOvers;
    // pop gives nothing once the queue is empty.
    while (auto handOver = queue.pop())
        handOvers.push_back(std::move(*handOver));
    if (handOvers.empty())
        return;
    juce::Logger::writeToLog("took " + juce::String((int) handOvers.size()) + " hand-over(s); to the front");
    // The window has no peer until it is on screen; then there is nothing to bring forward.
    if (auto* peer = getPeer())
        peer->toFront(true);
    for (const auto& handOver : handOvers)
        takeHandOver(handOver);
}

void AMX2Editor::presentRun(std::unique_ptr<AnalysisRun> finishedRun)
{
    // A folder without audio leaves nothing of the analysis before it on screen: the path row
    // names that folder now, and results under it would seem to be its own.
    const auto& emptyFolders = finishedRun->getFoldersWithoutAudio();
    // The screen is cleared only when the run found nothing and some folder had no audio.
    if (finishedRun->getResults().empty() && !emptyFolders.isEmpty())
        clearShownResults();

    // The message box runs a nested event loop in which this timer fires again; the run is no
    // longer running then.
    auto said = finishedRun->getFailureMessage();
    juce::StringArray noAudio;
    for (const auto& folder : emptyFolders)
        noAudio.add("No audio files in " + folder.getFullPathName());
    // The no-audio lines follow the failure message on a new line.
    if (!noAudio.isEmpty())
        said << (said.isEmpty() ? "" : "\n") << noAudio.joinIntoString("\n");
    if (said.isNotEmpty())
        showMessage(said);

    // A run without results leaves the previous ones on screen, and paging through them works
    // on: they stay the displayed results.
    if (finishedRun->getResults().empty())
        return;

    // The new run replaces the shown one and frees the previous run.
    shownRun = std::move(finishedRun);
    projectDataButton.setEnabled(true);
    // Read by layOutPagingRow to show or hide Previous and Next.
    multipleResults = shownRun->getResults().size() > 1;
    refreshAlbumView();
    // showResult lays out and repaints, so the first result appears at once.
    showResult(0);

    // The logs are written after the first result is shown, and only when the run's settings ask
    // for them.
    if (shownRun->getSettings().writeLogs)
        shownRun->writeLogs(logWriter);
    if (const auto& notes = shownRun->getNotes(); !notes.isEmpty())
        showMessage(notes.joinIntoString("\n"));
}

void AMX2Editor::clearShownResults()
{
    shownRun.reset();
    projectDataButton.setEnabled(false);
    multipleResults = false;
    currentIndex = 0;
    counterLabel.setText("0/0", juce::dontSendNotification);
    // The badge is set to 0 while no result is shown.
    drNumber->setValue(0);
    shownReport = {};
    currentReportText = {};
    graphView.clear();
    refreshAlbumView();
    // A new layout hides the paging buttons and lays out the empty report.
    resized();
    repaint();
}

const std::vector<AnalysisResult>& AMX2Editor::getDisplayedResults() const
{
    // A static empty list lets a reference be returned when no run is shown.
    static const std::vector<AnalysisResult> none;
    return shownRun != nullptr ? shownRun->getResults() : none;
}

void AMX2Editor::showResult(int index)
{
    const auto& results = getDisplayedResults();
    // An index outside the results, or an unready editor, leaves the screen as it is.
    if (!isReady() || index < 0 || index >= (int) results.size())
        return;

    counterLabel.setText(juce::String(index + 1) + "/" + juce::String((int) results.size()),
                         juce::dontSendNotification);
    // The badge is chosen from the dynamic range value among the result's combined values.
    drNumber->setValue(GUI::DRNumber::badgeFor(results[(size_t) index].combinedValues[dynamicRange]));
    currentIndex = index;

    // The screen shows the plain text form; the clipboard gets the form the run's settings choose
    // for export.
    shownReport = shownRun->buildSingleFileReport((size_t) index, Report::plainText);
    currentReportText = shownRun->buildSingleFileReport((size_t) index, shownRun->getSettings().exportFormat).getText();
    // Only the on-screen copy loses its final line break.
    shownReport = withoutTrailingLineBreak(shownReport);
    graphView.setResult(results[(size_t) index]);

    // A new layout sizes the report view for the new text.
    resized();
    repaint();
}

void AMX2Editor::showProjectDataMenu()
{
    juce::PopupMenu menu;
    // Item 2 is listed first; the callback calls save for item 1 and save-as for item 2.
    menu.addItem(2, "Add & Save As");
    menu.addItem(1, "Add & Save");
    juce::Component::SafePointer<AMX2Editor> safeThis(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&projectDataButton),
                       [safeThis](int item)
                       {
                           // The editor may be gone before the choice arrives.
                           if (safeThis == nullptr)
                               return;
                           if (item == 1)
                               safeThis->addProjectDataAndSave();
                           else if (item == 2)
                               safeThis->addProjectDataAndSaveAs();
                       });
}

// The log of the result on screen, as the run's automatic log names it: the one that belongs to
// what the user is looking at, whichever log was written last.
void AMX2Editor::addProjectDataAndSave()
{
    if (!isReady() || shownRun == nullptr)
        return;
    // currentIndex points at the result on screen, so the log belongs to it.
    const auto index = (size_t) currentIndex;
    const auto target = shownRun->getLogFile(index);
    // A log whose folder is the root folder is refused with a message instead of being written.
    if (target.getParentDirectory().isRoot())
    {
        showMessage("No log is written into the root folder: " + target.getFullPathName());
        return;
    }
    logWriter.addProjectDataAndSave(target, shownRun->buildLog(index));
}

void AMX2Editor::addProjectDataAndSaveAs()
{
    if (!isReady() || shownRun == nullptr)
        return;
    const auto index = (size_t) currentIndex;
    // Save-as offers the log's own name and folder, and the alternate folder from the run's
    // settings.
    logWriter.addProjectDataAndSaveAs(shownRun->buildLog(index), shownRun->getLogName(index),
                                      shownRun->getLogFile(index).getParentDirectory(),
                                      shownRun->getSettings().alternateFolder);
}

//==============================================================================
bool AMX2Editor::isInterestedInFileDrag(const juce::StringArray&)
{
    // Drags are refused outright until the library has loaded.
    return isReady();
}

void AMX2Editor::filesDropped(const juce::StringArray& files, int, int)
{
    if (!isReady())
        return;
    juce::Array<juce::File> taken;
    juce::StringArray notAudio, notLocal, notFound;
    for (const auto& name : files)
    {
        // Each name is sorted into one kind: not local, not found, not audio, or taken; a folder
        // is taken whatever it contains.
        const auto file = fileFromDroppedName(name);
        if (!file)
            notLocal.add(name);
        else if (!file->exists())
            notFound.add(file->getFullPathName());
        else if (!file->isDirectory() && !AudioFileDiscovery::hasAudioFileExtension(*file))
            notAudio.add(file->getFullPathName());
        else
            taken.add(*file);
    }

    if (!taken.isEmpty())
    {
        juce::Logger::writeToLog("dropped: " + juce::String(taken.size()) + " file(s) and folder(s)");
        // The first item taken shows in its path row.
        showInPathRow(taken.getFirst());
        // Without automatic analysis a drop only fills the path row.
        if (globalTree[IDs::dragNdropAutoAnalyze])
            startRun(taken, false);
    }
    juce::StringArray refused;
    for (const auto& [reason, names] : { std::pair { "Not an audio file this program reads:", &notAudio },
                                         std::pair { "Not a file or folder on this computer:", &notLocal },
                                         std::pair { nothingFoundText.toRawUTF8(), &notFound } })
        if (!names->isEmpty())
            refused.add(juce::String(reason) + "\n" + names->joinIntoString("\n"));
    // All refused kinds share one message box.
    if (!refused.isEmpty())
        showMessage(messageTitle,
                    "Only audio files and folders can be analysed. Not taken:\n\n" + refused.joinIntoString("\n\n"));
}

bool AMX2Editor::isInterestedInTextDrag(const juce::String&)
{
    return isReady();
}

void AMX2Editor::textDropped(const juce::String& text, int x, int y)
{
    if (!isReady())
        return;
    juce::StringArray names;
    // Each line is cleaned as a paste would be; blank lines are dropped.
    for (const auto& line : juce::StringArray::fromLines(text))
        if (const auto path = pathFromPasted(line); path.isNotEmpty())
            names.add(path);
    // Text counts as paths only when there is at least one line and every line is absolute.
    bool allPaths = !names.isEmpty();
    for (const auto& name : names)
        allPaths = allPaths && name.startsWithChar('/');
    if (allPaths)
    {
        // The cleaned paths go through the file-drop sorting, which checks them again.
        filesDropped(names, x, y);
        return;
    }
    // Longer text is cut to 200 characters plus "..." in the message.
    const auto shown = text.length() > 200 ? text.substring(0, 200) + "..." : text;
    showMessage(messageTitle, "Only audio files and folders can be analysed, not text:\n\n" + shown);
}

//==============================================================================
void AMX2Editor::showMessage(const juce::String& title, const juce::String& text)
{
    // The message is logged on one line, its lines joined by " | ".
    juce::Logger::writeToLog("message: " + juce::StringArray::fromLines(text).joinIntoString(" | "));
    dialogs->showMessage(title, text);
}

// These forward to the dialogs object, so replacing it in a test catches every dialog the editor
// opens.
bool AMX2Editor::offerSaveAs(const juce::String& title, const juce::String& text)
{
    return dialogs->offerSaveAs(title, text);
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
