/*
 * Builds the four preference pages and the window that holds them. Most controls are bound with
 * referTo to a property of the global or main-log tree, so edits reach the settings at once and
 * settings changed elsewhere show in the controls. The format buttons have no such binding and
 * follow the tree through GlobalPreferences' listener. Dialogs go through EditorDialogs, which the
 * pages hold, so it must outlive them. The window keeps its content size and frame position in the
 * global tree, and Content re-applies sizes written there from elsewhere, held at the minimum.
 */
#include "ui/PreferencesWindow.h"

#include "data/AMX2Data.h"
#include "data/AppFolders.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/Overlay.h"
#include "ui/Table.h"
#include "ui/ValueTreePresetSelector.h"

namespace GUI
{
namespace
{
// Joins the two format buttons so that turning one on turns the other off.
constexpr int exportFormatRadioGroup = 234874;
constexpr int rowHeight = 22;

// The width at which the button's text fits at the shared row height.
int fitWidth(juce::TextButton& button)
{
    return fittedWidth(button, rowHeight);
}

// Asked when the Reset Settings button is clicked; the reset runs only if the user confirms.
const juce::String resetQuestion =
    "Reset to factory settings?\n\n"
    "Reset: the log options and log file format, the folder search and Auto-Analyze, the report rows "
    "and folder table columns (the default presets are loaded), and the window sizes.\n\n"
    "Kept: the studio name, engineer name, email address and phone number, the Alternate Log Folder, "
    "the file and folder paths, and your presets.";

} // namespace

//==============================================================================
GlobalPreferences::GlobalPreferences(EditorDialogs& dialogsToUse)
    : dialogs(dialogsToUse), globalTree(AMX2Data::getInstance()->getGlobalTree())
{
    addButton(autoAnalyzeToggle, "Auto-Analyze on Drag & Drop");
    // referTo binds both ways: toggling writes the property, and a change of the property moves
    // the toggle.
    autoAnalyzeToggle.getToggleStateValue().referTo(globalTree.getPropertyAsValue(IDs::dragNdropAutoAnalyze, nullptr));
    addButton(recursiveToggle, "Search Folders Recursively");
    recursiveToggle.getToggleStateValue().referTo(
        globalTree.getPropertyAsValue(IDs::searchFoldersRecursively, nullptr));

    addAndMakeVisible(searchLevelBox);
    // Item IDs equal the levels 1 to 4, so the selected ID bound below is the stored level itself.
    // A stored value outside 1..4 selects nothing.
    for (int level = 1; level <= 4; ++level)
        searchLevelBox.addItem(juce::String(level), level);
    searchLevelBox.getSelectedIdAsValue().referTo(globalTree.getPropertyAsValue(IDs::searchLevel, nullptr));
    searchLevelBox.setJustificationType(juce::Justification::centredTop);

    addButton(browseButton, "Browse");
    addButton(formatButtons[0], "Plain Text (.txt)");
    addButton(formatButtons[1], "Tab Delimited Text (.tsv)");
    // Both buttons share one radio group. Their state is set from exportFormat in
    // valueTreePropertyChanged, not by a binding.
    for (auto& button : formatButtons)
        button.setRadioGroupId(exportFormatRadioGroup);
    // Drawn as one segmented control: the left button is joined on its right edge and the right
    // button on its left.
    formatButtons[0].setConnectedEdges(juce::Button::ConnectedOnRight);
    formatButtons[1].setConnectedEdges(juce::Button::ConnectedOnLeft);

    const std::pair<juce::Label*, const char*> captions[] = {
        { &studioCaption, "Studio Name" },          { &engineerCaption, "Engineer Name" },
        { &emailCaption, "Email Address" },         { &phoneCaption, "Phone Number" },
        { &folderCaption, "Alternate Log Folder" }, { &formatCaption, "Log File Format     " },
    };
    for (const auto& [label, text] : captions)
        addPlainLabel(*label, text, juce::Justification::right);
    addPlainLabel(searchLevelCaption, "Search Level", juce::Justification::left);

    makeEditableField(folderField, IDs::loadedAlternateLogFolder);
    makeEditableField(studioField, IDs::studioName);
    makeEditableField(engineerField, IDs::engineerName);
    makeEditableField(emailField, IDs::email);
    makeEditableField(phoneField, IDs::phone);

    for (auto& separator : separators)
    {
        separator = std::make_unique<SeparatorLine>();
        addAndMakeVisible(*separator);
    }

    const std::pair<juce::Component*, const char*> ids[] = {
        { &autoAnalyzeToggle, "autoAnalyzeToggle" },
        { &recursiveToggle, "recursiveToggle" },
        { &searchLevelBox, "searchLevelBox" },
        { &browseButton, "browseButton" },
        { &formatButtons[0], "plainTextButton" },
        { &formatButtons[1], "tabDelimitedButton" },
        { &folderField, "alternateLogFolderField" },
        { &studioField, "studioNameField" },
        { &engineerField, "engineerNameField" },
        { &emailField, "emailField" },
        { &phoneField, "phoneField" },
        { &searchLevelCaption, "searchLevelCaption" },
    };
    // These IDs let the controls be found with findChildWithID.
    for (const auto& [component, id] : ids)
        component->setComponentID(id);

    // A nonzero starting size; the tabbed component sets the real bounds.
    setSize(100, 100);
    globalTree.addListener(this);
    // replayProperties is called with this listener once it is attached. The format buttons take
    // their state only from valueTreePropertyChanged.
    ValueTreeHelpers::replayProperties(*this, globalTree);
}

GlobalPreferences::~GlobalPreferences()
{
    // Balances the addListener in the constructor.
    globalTree.removeListener(this);
}

void GlobalPreferences::addButton(juce::Button& button, const juce::String& text)
{
    button.setButtonText(text);
    // Every button added here reports to buttonClicked, which tells them apart by address.
    button.addListener(this);
    addAndMakeVisible(button);
}

void GlobalPreferences::addPlainLabel(juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setJustificationType(justification);
    addAndMakeVisible(label);
}

void GlobalPreferences::makeEditableField(juce::Label& label, const juce::Identifier& property)
{
    addPlainLabel(label, {}, juce::Justification::right);
    // Editing starts on a single or a double click; losing focus keeps the typed text rather than
    // discarding it.
    label.setEditable(true, true, false);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::white);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::textWhenEditingColourId, juce::Colours::black);
    label.setJustificationType(juce::Justification::left);
    label.setMinimumHorizontalScale(0.9f);
    // Two-way binding: what is typed is written straight to the property.
    label.getTextValue().referTo(globalTree.getPropertyAsValue(property, nullptr));
}

void GlobalPreferences::resized()
{
    const int w = getWidth();
    folderField.setFont(juce::Font(14.0f));

    juce::Label* captions[] = { &studioCaption, &engineerCaption, &emailCaption, &phoneCaption };
    juce::Label* fields[] = { &studioField, &engineerField, &emailField, &phoneField };
    for (int r = 0; r < 4; ++r)
    {
        // Rows are 40 px apart from y 9 (9, 49, 89 and 129), above the separator at 160. The
        // fields end 7 px before the right edge.
        captions[r]->setBounds(14, 40 * r + 9, 136, rowHeight);
        fields[r]->setBounds(156, 40 * r + 9, w - 163, rowHeight);
    }
    separators[0]->setBounds(0, 160, w, 1);

    folderCaption.setBounds(14, 170, 136, rowHeight);
    const int browseWidth = fitWidth(browseButton);
    const int browseX = w - browseWidth - 13;
    browseButton.setBounds(browseX, 170, browseWidth, rowHeight);
    // The field ends 13 px left of Browse: x 156 plus width browseX - 169 is browseX - 13.
    // Example: a width of 500 and a Browse button 60 px wide put Browse at 427 and the field from
    // 156 to 414. On a narrow page the x moves left and the width stops at 0.
    folderField.setBounds(juce::jmin(156, browseX - 13), 170, juce::jmax(0, browseX - 169), rowHeight);
    separators[1]->setBounds(0, 201, w, 1);

    formatCaption.setBounds(14, 211, 136, rowHeight);
    // Both format buttons take the wider one's width and sit side by side from x 156.
    const int formatWidth = juce::jmax(fitWidth(formatButtons[0]), fitWidth(formatButtons[1]));
    formatButtons[0].setBounds(156, 211, formatWidth, rowHeight);
    formatButtons[1].setBounds(156 + formatWidth, 211, formatWidth, rowHeight);
    separators[2]->setBounds(0, 242, w, 1);

    recursiveToggle.setBounds(156, 252, w, rowHeight);
    // Beside the format buttons' right edge, unless the caption would then run into the combo
    // box (our fonts make those buttons wider than the layout was drawn for).
    const int comboX = folderField.getRight() - 50;
    // comboX puts the combo box's right edge on the folder field's right edge. The caption moves
    // back to 80 px before comboX when the format buttons reach further.
    searchLevelCaption.setBounds(juce::jmin(156 + 2 * formatWidth, comboX - 80), 252, 80, rowHeight);
    searchLevelBox.setBounds(comboX, 252, 50, rowHeight);
    autoAnalyzeToggle.setBounds(156, 274, w, rowHeight);
    separators[3]->setBounds(0, 305, w, 1);
}

void GlobalPreferences::buttonClicked(juce::Button* button)
{
    if (button == &browseButton)
    {
        const auto chosen =
            dialogs.chooseFolder("Select Log Folder", juce::File(globalTree[IDs::loadedAlternateLogFolder].toString()));
        // A default File is taken as no choice, and the stored folder is then left as it was.
        if (chosen != juce::File())
            globalTree.setProperty(IDs::loadedAlternateLogFolder, chosen.getFullPathName(), nullptr);
        return;
    }
    // The button's index is the stored format: 0 for plain text, 1 for tab delimited.
    for (int i = 0; i < (int) formatButtons.size(); ++i)
        if (button == &formatButtons[(size_t) i])
            globalTree.setProperty(IDs::exportFormat, i, nullptr);
}

void GlobalPreferences::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes in child trees also arrive here and are ignored; only exportFormat on the global
    // tree itself matters.
    if (tree != globalTree || property != IDs::exportFormat)
        return;
    const int format = tree[property];
    for (int i = 0; i < (int) formatButtons.size(); ++i)
        formatButtons[(size_t) i].setToggleState(i == format, juce::dontSendNotification);
}

//==============================================================================
MainLogPreferences::MainLogPreferences(EditorDialogs* dialogs)
{
    auto* data = AMX2Data::getInstance();
    // The selector gets the dialogs as a pointer, as Content hands them on.
    presetSelector = std::make_unique<ValueTreePresetSelector>(data->getMainLogPresetManager(), dialogs);
    addAndMakeVisible(*presetSelector);
    auto mainLogTree = data->getMainLogTree();
    // One toggle per measurement type; the type index gives its label, its ID and the main-log
    // property it is bound to.
    for (int type = 0; type < (int) toggles.size(); ++type)
    {
        auto& toggle = toggles[(size_t) type];
        toggle.setButtonText(measurementLongName(type));
        toggle.setComponentID("uiViewShow_" + juce::String(type));
        addAndMakeVisible(toggle);
        toggle.getToggleStateValue().referTo(mainLogTree.getPropertyAsValue(IDs::uiViewShowId(type), nullptr));
    }
    separator = std::make_unique<SeparatorLine>();
    addAndMakeVisible(*separator);
}

MainLogPreferences::~MainLogPreferences() = default;

void MainLogPreferences::resized()
{
    const int w = getWidth();
    // The selector band is 44 px high with the separator under it; the toggles follow, one row
    // each, from y 54.
    presetSelector->setBounds(0, 0, w, juce::jmin(getHeight(), 44));
    separator->setBounds(0, 44, w, 1);
    for (int i = 0; i < (int) toggles.size(); ++i)
        toggles[(size_t) i].setBounds(5, 54 + rowHeight * i, w, rowHeight);
}

//==============================================================================
TablePreferences::TablePreferences(EditorDialogs* dialogs)
{
    presetSelector =
        std::make_unique<ValueTreePresetSelector>(AMX2Data::getInstance()->getTableLayoutPresetManager(), dialogs);
    addAndMakeVisible(*presetSelector);
    table = std::make_unique<Table>();
    addAndMakeVisible(*table);
    separator = std::make_unique<SeparatorLine>();
    addAndMakeVisible(*separator);
}

TablePreferences::~TablePreferences() = default;

void TablePreferences::resized()
{
    const int w = getWidth();
    presetSelector->setBounds(0, 0, w, juce::jmin(getHeight(), 44));
    separator->setBounds(0, 44, w, 1);
    // The table fills everything below the separator.
    table->setBounds(0, 45, w, juce::jmax(0, getHeight() - 45));
}

//==============================================================================
InfoPreferences::InfoPreferences(EditorDialogs& dialogsToUse) : dialogs(dialogsToUse)
{
    // All three buttons report to buttonClicked.
    for (auto [button, text] : { std::pair<juce::TextButton*, const char*> { &manualButton, "Open User Manual" },
                                 { &learnMoreButton, "Learn More" },
                                 { &resetButton, "Reset Settings" } })
    {
        button->setButtonText(text);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    manualButton.setComponentID("manualButton");
    learnMoreButton.setComponentID("learnMoreButton");
    resetButton.setComponentID("resetButton");

    juce::StringArray blocks;
    // Four credit blocks, each a role line over a team line, joined with two blank lines between
    // them.
    for (const auto* role : { "Concept & Idea", "DSP & Research", "Programming & Algorithms", "Product Development" })
        blocks.add(juce::String(role) + "\nThe Vorn Ampliscan team");
    creditsLabel.setText(blocks.joinIntoString("\n\n\n"), juce::dontSendNotification);
    creditsLabel.setFont(juce::Font());
    creditsLabel.setJustificationType(juce::Justification::centredTop);
    creditsLabel.setComponentID("creditsLabel");
    addAndMakeVisible(creditsLabel);

    // The same version text as the overlay shows.
    versionLabel.setText(GUI::versionText(), juce::dontSendNotification);
    versionLabel.setFont(juce::Font());
    versionLabel.setJustificationType(juce::Justification::centred);
    versionLabel.setComponentID("versionLabel");
    addAndMakeVisible(versionLabel);

    for (auto& separator : separators)
    {
        separator = std::make_unique<SeparatorLine>();
        addAndMakeVisible(*separator);
    }
}

InfoPreferences::~InfoPreferences() = default;

juce::File InfoPreferences::userManualFile()
{
    // Both documents are looked up in the program's documentation folder. Whether they exist is
    // checked only when a button is clicked.
    return getDocumentationFolder("Ampliscan ZuDE").getChildFile("Ampliscan ZuDE User Manual.pdf");
}

juce::File InfoPreferences::aboutPageFile()
{
    return getDocumentationFolder("Ampliscan ZuDE").getChildFile("About Ampliscan ZuDE.html");
}

void InfoPreferences::resized()
{
    const int w = getWidth(), h = getHeight();
    // The buttons are centred on the sixths of the width, at y 9 within the 40 px band above the
    // separator.
    const int centres[] = { w / 6, w / 2, 5 * w / 6 };
    juce::TextButton* buttons[] = { &manualButton, &learnMoreButton, &resetButton };
    for (int i = 0; i < 3; ++i)
    {
        const int width = fitWidth(*buttons[i]);
        buttons[i]->setBounds(centres[i] - width / 2, (40 - rowHeight) / 2, width, rowHeight);
    }
    separators[0]->setBounds(0, 40, w, 1);
    creditsLabel.setBounds(0, 50, w, juce::jmax(0, h - 50));
    // The version is pinned to the bottom 30 px, over the lower part of the credits label.
    const int versionHeight = juce::jmin(h, 30);
    versionLabel.setBounds(0, h - versionHeight, w, versionHeight);
}

void InfoPreferences::buttonClicked(juce::Button* button)
{
    if (button == &manualButton || button == &learnMoreButton)
    {
        // A missing document is named, rather than the button silently doing nothing.
        const auto document = button == &manualButton ? userManualFile() : aboutPageFile();
        if (document.existsAsFile())
            dialogs.openDocument(document);
        else
            dialogs.showMessage({}, document.getFullPathName() + " could not be found");
    }
    else if (button == &resetButton)
    {
        // Only a confirmed reset runs.
        if (dialogs.confirm("Reset Settings", resetQuestion))
            AMX2Data::getInstance()->resetToFactorySettings();
    }
}

//==============================================================================
PreferencesWindow::Content::Content(EditorDialogs& dialogs) : globalTree(AMX2Data::getInstance()->getGlobalTree())
{
    globalTree.addListener(this);
    const auto tabColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    // The tabbed component owns and deletes the pages. They keep references to dialogs, which must
    // therefore outlive the window.
    tabs.addTab("Global", tabColour, new GlobalPreferences(dialogs), true);
    tabs.addTab("Main Log", tabColour, new MainLogPreferences(&dialogs), true);
    tabs.addTab("Folder Log", tabColour, new TablePreferences(&dialogs), true);
    tabs.addTab("Info", tabColour, new InfoPreferences(dialogs), true);
    addAndMakeVisible(tabs);
    // The window's focus, and a page's when its tab is picked, rests on the page itself until the
    // user tabs on: no control starts out ringed.
    setWantsKeyboardFocus(true);
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        tabs.getTabContentComponent(i)->setWantsKeyboardFocus(true);
    // An initial size; the window constructor then sets the stored one.
    setSize(10, 10);
}

PreferencesWindow::Content::~Content()
{
    globalTree.removeListener(this);
}

void PreferencesWindow::Content::resized()
{
    // updatingSize marks the writes made here, so that valueTreePropertyChanged does not answer
    // its own changes.
    const juce::ScopedValueSetter<bool> sizing(updatingSize, true);
    tabs.setBounds(getLocalBounds());
    // Nothing is stored in the tree unless keepingSize is set.
    if (!keepingSize)
        return;
    globalTree.setProperty(IDs::prefWindowWidth, getWidth(), nullptr);
    globalTree.setProperty(IDs::prefWindowHeight, getHeight(), nullptr);
}

void PreferencesWindow::Content::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != globalTree || updatingSize || (property != IDs::prefWindowWidth && property != IDs::prefWindowHeight))
        return;
    // Held at the window's minimum: a size set from elsewhere (or stored damaged) must not make
    // the pages unusable.
    const int w = juce::jmax(minimumWidth, (int) globalTree.getProperty(IDs::prefWindowWidth, minimumWidth));
    const int h = juce::jmax(minimumHeight, (int) globalTree.getProperty(IDs::prefWindowHeight, minimumHeight));
    // setSize is called only on a real change; resized then writes the clamped size back.
    if (w != getWidth() || h != getHeight())
        setSize(w, h);
}

//==============================================================================
// Every window property is set before the window reaches the desktop: changing the title bar or
// resizability later makes JUCE recreate the native window and bring it to the front, mapped,
// while the component itself stays invisible (a dead window on every start).
PreferencesWindow::PreferencesWindow(EditorDialogs& dialogs)
    : juce::DocumentWindow("Preferences", juce::Colours::black, juce::DocumentWindow::allButtons, false)
{
    setUsingNativeTitleBar(true);
    auto* content = new Content(dialogs);
    setContentOwned(content, true);
    setResizable(true, true);
    // The maximum is set far beyond any screen.
    sizeLimits.setMaximumSize(1000000, 1000000);
    setConstrainer(&sizeLimits);

    const auto& globalTree = AMX2Data::getInstance()->getGlobalTree();
    // The stored size is held at the minimum; an absent property reads as 0 and so gives the
    // minimum.
    content->setSize(juce::jmax(minimumWidth, (int) globalTree[IDs::prefWindowWidth]),
                     juce::jmax(minimumHeight, (int) globalTree[IDs::prefWindowHeight]));
    content->keepSizeInSettings();
    // Added to the desktop here, still hidden, with every window property already set.
    addToDesktop();
    publishWindowTitle(*this);
}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::show(juce::Point<int> centreForFirstShow)
{
    if (!shownBefore)
    {
        // Placement runs only once; later shows keep the window wherever it was.
        shownBefore = true;
        const auto& globalTree = AMX2Data::getInstance()->getGlobalTree();
        const auto stored =
            juce::Rectangle<int>((int) globalTree.getProperty(IDs::prefWindowX, -100000),
                                 (int) globalTree.getProperty(IDs::prefWindowY, -100000), getWidth(), getHeight());
        // A window left on a screen that is gone would open out of reach.
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(stored.getCentre());
        // A stored place whose centre lies outside every display's user area is replaced by
        // centring on centreForFirstShow.
        if (display != nullptr && display->userArea.contains(stored.getCentre()))
            setTopLeftPosition(stored.getPosition());
        else
            setCentrePosition(centreForFirstShow);
    }
    // Added again if the window is no longer on the desktop.
    if (!isOnDesktop())
        addToDesktop();
    setVisible(true);
    publishWindowTitle(*this);
    // Brought to the front and given focus.
    toFront(true);
}

void PreferencesWindow::closeButtonPressed()
{
    // Only hidden: the window and its pages stay alive for the next show.
    setVisible(false);
}

void PreferencesWindow::resized()
{
    juce::DocumentWindow::resized();
    // When refresh reports a change in the limits, the current bounds are put through the
    // constrainer again.
    if (sizeLimits.refresh())
        setBoundsConstrained(getBounds());
}

void PreferencesWindow::moved()
{
    juce::DocumentWindow::moved();
    // Moves made while the window is hidden, such as the placement in show before setVisible, are
    // not stored.
    if (!isVisible())
        return;
    // Kept as the place of the frame: a window that is shown for the first time is placed by its
    // frame, which the window manager adds around the requested place.
    const auto frame = windowManagerFrame(*this).value_or(juce::BorderSize<int>());
    auto& globalTree = AMX2Data::getInstance()->getGlobalTree();
    globalTree.setProperty(IDs::prefWindowX, getX() - frame.getLeft(), nullptr);
    globalTree.setProperty(IDs::prefWindowY, getY() - frame.getTop(), nullptr);
}

juce::TabbedComponent& PreferencesWindow::getTabs()
{
    // The cast holds because the constructor made a Content the owned content.
    return static_cast<Content*>(getContentComponent())->tabs;
}
} // namespace GUI
