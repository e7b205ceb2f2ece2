// The preferences window on the test's display: its controls follow the settings both ways, it
// keeps its size in the settings, and its buttons ask and open through dialogs the test answers.
#include "MessageLoop.h"
#include "RecordingDialogs.h"
#include "WindowTest.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/Overlay.h"
#include "ui/PreferencesWindow.h"

#include <gtest/gtest.h>

namespace
{
// Fixture that builds a PreferencesWindow on the WindowTest base and hands it the
// RecordingDialogs, so each question, chooser or open request from a button lands in the test and
// can be checked or answered there.
class PreferencesWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // If WindowTest::SetUp skipped, only that base call returns and this method still runs.
        // Checking IsSkipped keeps the window from being built on a display that is not there, and
        // window then stays null.
        if (!IsSkipped())
            window = std::make_unique<GUI::PreferencesWindow>(dialogs);
    }

    void TearDown() override
    {
        // The window is destroyed before the base tear-down runs, so it never outlives anything
        // WindowTest cleans up.
        window.reset();
        WindowTest::TearDown();
    }

    // The global tree of the AMX2Data singleton, shared by the window and the test. Writing a
    // property here reaches the window's listeners, and the window's own writes show up here.
    juce::ValueTree& settings() { return AMX2Data::getInstance()->getGlobalTree(); }

    // Page indices follow the tab order checked in the first test: 0 Global, 1 Main Log, 2 Folder
    // Log, 3 Info.
    juce::Component& page(int index) { return *window->getTabs().getTabContentComponent(index); }

    template <typename T = juce::Component>
    T& control(int pageIndex, const juce::String& id)
    {
        // findChildWithID looks only at the page's direct children. A missing ID and a wrong type
        // both give nullptr, and the throw then fails the test with the ID named instead of
        // dereferencing null.
        auto* c = dynamic_cast<T*>(page(pageIndex).findChildWithID(id));
        if (c == nullptr)
            throw std::runtime_error(("no control " + id).toStdString());
        return *c;
    }

    void click(int pageIndex, const juce::String& id)
    {
        // triggerClick delivers the click as a message, so the loop has to run before the click's
        // effect on the settings or dialogs can be checked.
        control<juce::Button>(pageIndex, id).triggerClick();
        runMessageLoop(20);
    }

    // Declared before window, so it is built first and destroyed after the window that was handed
    // it in SetUp.
    RecordingDialogs dialogs;
    std::unique_ptr<GUI::PreferencesWindow> window;
};
} // namespace

// A fresh window starts hidden at 655 by 420, and 655 is also the constrainer's minimum width.
TEST_F(PreferencesWindowTest, HasFourPagesAndStartsHiddenAtTheStoredSize)
{
    EXPECT_EQ(window->getName(), "Preferences");
    EXPECT_FALSE(window->isVisible());
    const auto& tabs = window->getTabs();
    EXPECT_EQ(tabs.getTabNames(), juce::StringArray({ "Global", "Main Log", "Folder Log", "Info" }));
    EXPECT_EQ(tabs.getTabBackgroundColour(0), juce::Colour(0xff505050));
    EXPECT_EQ(window->getWidth(), 655);
    EXPECT_EQ(window->getHeight(), 420);
    EXPECT_EQ(window->getConstrainer()->getMinimumWidth(), 655);
}

TEST_F(PreferencesWindowTest, SizeIsKeptInTheSettingsBothWaysAndNeverBelowTheMinimum)
{
    // The size goes both ways: resizing the window writes the settings, and writing a width
    // resizes the window. Writing 300, below the 655 minimum, clamps the window to 655 and writes
    // 655 back.
    window->setSize(800, 600);
    EXPECT_EQ((int) settings()[IDs::prefWindowWidth], 800);
    EXPECT_EQ((int) settings()[IDs::prefWindowHeight], 600);

    settings().setProperty(IDs::prefWindowWidth, 900, nullptr);
    EXPECT_EQ(window->getWidth(), 900);
    EXPECT_EQ(window->getHeight(), 600);

    settings().setProperty(IDs::prefWindowWidth, 300, nullptr);
    EXPECT_EQ(window->getWidth(), 655);
    EXPECT_EQ((int) settings()[IDs::prefWindowWidth], 655);
}

// closeButtonPressed only hides the window. The same object comes back with tab 2 still selected,
// and the studio name set while it was open appears on page 0 after a loop run.
TEST_F(PreferencesWindowTest, ClosingOnlyHidesItWithItsTabAndValues)
{
    window->setVisible(true);
    window->getTabs().setCurrentTabIndex(2);
    settings().setProperty(IDs::studioName, "Studio A", nullptr);
    window->closeButtonPressed();
    EXPECT_FALSE(window->isVisible());
    window->setVisible(true);
    EXPECT_EQ(window->getTabs().getCurrentTabIndex(), 2);
    runMessageLoop(20);
    EXPECT_EQ(control<juce::Label>(0, "studioNameField").getText(), "Studio A");
}

TEST_F(PreferencesWindowTest, GlobalPageFieldsAndFormatButtonsFollowTheSettings)
{
    auto& studio = control<juce::Label>(0, "studioNameField");
    settings().setProperty(IDs::studioName, "Mastering Room", nullptr);
    runMessageLoop(20);
    EXPECT_EQ(studio.getText(), "Mastering Room");
    // sendNotificationSync makes the label's listener write the setting before the next line runs,
    // so no message loop is needed here.
    studio.setText("Room B", juce::sendNotificationSync);
    EXPECT_EQ(settings()[IDs::studioName].toString(), "Room B");

    auto& plain = control<juce::Button>(0, "plainTextButton");
    auto& tsv = control<juce::Button>(0, "tabDelimitedButton");
    // The two format buttons mirror exportFormat: 0 turns on plain text, 1 turns on tab-delimited.
    // Any other value, 7 here, leaves both off.
    EXPECT_TRUE(plain.getToggleState());
    EXPECT_FALSE(tsv.getToggleState());
    click(0, "tabDelimitedButton");
    EXPECT_EQ((int) settings()[IDs::exportFormat], 1);
    EXPECT_TRUE(tsv.getToggleState());
    EXPECT_FALSE(plain.getToggleState());
    settings().setProperty(IDs::exportFormat, 0, nullptr);
    EXPECT_TRUE(plain.getToggleState());
    EXPECT_FALSE(tsv.getToggleState());
    settings().setProperty(IDs::exportFormat, 7, nullptr);
    EXPECT_FALSE(plain.getToggleState() || tsv.getToggleState());

    auto& level = control<juce::ComboBox>(0, "searchLevelBox");
    // Each pair is the stored searchLevel and the combo id expected. 5 shows id 0, which means no
    // item is selected, while 0, 1 and 3 show as themselves.
    for (const auto& [stored, shown] : { std::pair { 3, 3 }, { 0, 0 }, { 5, 0 }, { 1, 1 } })
    {
        settings().setProperty(IDs::searchLevel, stored, nullptr);
        runMessageLoop(20);
        EXPECT_EQ(level.getSelectedId(), shown) << stored;
    }
    // setSelectedId notifies asynchronously by default, so the loop runs before the stored level
    // is read.
    level.setSelectedId(4);
    runMessageLoop(20);
    EXPECT_EQ((int) settings()[IDs::searchLevel], 4);

    click(0, "recursiveToggle");
    EXPECT_TRUE((bool) settings()[IDs::searchFoldersRecursively]);

    // The folder chooser: cancelled changes nothing, a choice is stored.
    const auto before = settings()[IDs::loadedAlternateLogFolder].toString();
    // Before folderToOpen is set, the chooser's answer leaves the stored folder as it was. The
    // dialog's title is recorded in questions either way.
    click(0, "browseButton");
    EXPECT_EQ(dialogs.questions, juce::StringArray("Select Log Folder"));
    EXPECT_EQ(settings()[IDs::loadedAlternateLogFolder].toString(), before);
    dialogs.folderToOpen = home.get().getChildFile("Logs");
    click(0, "browseButton");
    EXPECT_EQ(settings()[IDs::loadedAlternateLogFolder].toString(), home.get().getChildFile("Logs").getFullPathName());
}

// The Global page lays out on a left column at x 156. Fields end 7 px short of the page's right
// edge (156 + w − 163 = w − 7). The browse button ends 13 px short, and the folder field stops 13
// px before the button (156 + browse.x − 169 = browse.x − 13).
TEST_F(PreferencesWindowTest, GlobalPageLayout)
{
    window->setSize(700, 500);
    auto& p = page(0);
    const int w = p.getWidth();
    EXPECT_EQ(control(0, "studioNameField").getBounds(), juce::Rectangle<int>(156, 9, w - 163, 22));
    EXPECT_EQ(control(0, "phoneField").getBounds(), juce::Rectangle<int>(156, 129, w - 163, 22));
    const auto browse = control(0, "browseButton").getBounds();
    EXPECT_EQ(browse.getRight(), w - 13);
    EXPECT_EQ(control(0, "alternateLogFolderField").getBounds(),
              juce::Rectangle<int>(156, 170, browse.getX() - 169, 22));
    const auto plain = control(0, "plainTextButton").getBounds();
    EXPECT_EQ(plain.getPosition(), juce::Point<int>(156, 211));
    EXPECT_EQ(control(0, "tabDelimitedButton").getBounds(), plain.withX(156 + plain.getWidth()));
    const auto combo = control(0, "searchLevelBox").getBounds();
    // The combo box is 50 wide and right-aligned with the folder field. Its caption sits two
    // plain-button widths past x 156, or 80 px left of the combo box, whichever is smaller. At a
    // width of 1000 the first term is the smaller one.
    EXPECT_EQ(combo, juce::Rectangle<int>(control(0, "alternateLogFolderField").getRight() - 50, 252, 50, 22));
    const auto caption = control(0, "searchLevelCaption").getBounds();
    EXPECT_EQ(caption.getX(), juce::jmin(156 + 2 * plain.getWidth(), combo.getX() - 80));
    EXPECT_LE(caption.getRight(), combo.getX()); // never under the combo box
    window->setSize(1000, 500);
    EXPECT_EQ(control(0, "searchLevelCaption").getX(), 156 + 2 * plain.getWidth());
    EXPECT_EQ(control(0, "autoAnalyzeToggle").getY(), 274);
}

// The ten Main Log toggles on page 1 start on, and they follow the main-log tree when a preset
// changes it.
TEST_F(PreferencesWindowTest, MainLogTogglesFollowALoadedPreset)
{
    auto& mainLog = AMX2Data::getInstance()->getMainLogTree();
    for (int type = 0; type < 10; ++type)
        ASSERT_TRUE(control<juce::Button>(1, "uiViewShow_" + juce::String(type)).getToggleState()) << type;

    ASSERT_TRUE(AMX2Data::getInstance()->getMainLogPresetManager().loadPresetByName("03 Old Skool Peak and RMS"));
    runMessageLoop(50);
    int off = 0;
    for (int type = 0; type < 10; ++type)
    {
        const bool shown = mainLog[IDs::uiViewShowId(type)];
        EXPECT_EQ(control<juce::Button>(1, "uiViewShow_" + juce::String(type)).getToggleState(), shown) << type;
        off += shown ? 0 : 1;
    }
    // Requires at least one hidden row, so the per-row comparison above cannot pass just because
    // everything is still shown.
    EXPECT_GT(off, 0);

    // Clicking a toggle writes the tree, and the tree and the toggle still agree afterwards.
    click(1, "uiViewShow_0");
    EXPECT_EQ((bool) mainLog[IDs::uiViewShowId(0)], control<juce::Button>(1, "uiViewShow_0").getToggleState());
}

TEST_F(PreferencesWindowTest, ResetAsksSayingWhatItKeepsAndOnlyOkRestoresFactoryValues)
{
    settings().setProperty(IDs::studioName, "Studio A", nullptr);
    settings().setProperty(IDs::phone, "+49 30 123", nullptr);
    settings().setProperty(IDs::loadedAlternateLogFolder, "/srv/logs", nullptr);
    settings().setProperty(IDs::exportFormat, 1, nullptr);
    settings().setProperty(IDs::searchFoldersRecursively, true, nullptr);
    // Preset files are collected before the reset, so the last loop can check each of them still
    // exists afterwards.
    const auto presets = AMX2Data::getMainLogPresetFolder().findChildFiles(juce::File::findFiles, true, "*.amx2p");
    ASSERT_FALSE(presets.isEmpty());

    // With answerOk not yet set, the question is asked but nothing is reset: exportFormat stays 1.
    // Only the second click, answered OK, restores exportFormat 0 and non-recursive search and
    // refreshes the page.
    click(3, "resetButton");
    EXPECT_EQ(dialogs.questions,
              juce::StringArray("Reset Settings: Reset to factory settings?\n\n"
                                "Reset: the log options and log file format, the folder search and Auto-Analyze, the "
                                "report rows and folder table columns (the default presets are loaded), and the window "
                                "sizes.\n\n"
                                "Kept: the studio name, engineer name, email address and phone number, the Alternate "
                                "Log Folder, the file and folder paths, and your presets."));
    EXPECT_EQ((int) settings()[IDs::exportFormat], 1);

    dialogs.answerOk = true;
    click(3, "resetButton");
    runMessageLoop(50);
    EXPECT_EQ((int) settings()[IDs::exportFormat], 0);
    EXPECT_FALSE((bool) settings()[IDs::searchFoldersRecursively]);
    EXPECT_TRUE(control<juce::Button>(0, "plainTextButton").getToggleState());
    EXPECT_FALSE(control<juce::Button>(0, "recursiveToggle").getToggleState());
    // What the question promised to keep is kept, on the page too.
    EXPECT_EQ(settings()[IDs::studioName].toString(), "Studio A");
    EXPECT_EQ(control<juce::Label>(0, "studioNameField").getText(), "Studio A");
    EXPECT_EQ(control<juce::Label>(0, "phoneField").getText(), "+49 30 123");
    EXPECT_EQ(control<juce::Label>(0, "alternateLogFolderField").getText(), "/srv/logs");
    for (const auto& preset : presets)
        EXPECT_TRUE(preset.existsAsFile()) << preset.getFullPathName();
}

// The version label matches versionText. "Learn more" opens the about page through dialogs.opened.
TEST_F(PreferencesWindowTest, InfoPageOpensItsDocumentsAndShowsTheVersion)
{
    EXPECT_EQ(GUI::versionText(), "v" AMPLISCAN_VERSION_STRING " (64 bit)");
    EXPECT_EQ(control<juce::Label>(3, "versionLabel").getText(), "v" AMPLISCAN_VERSION_STRING " (64 bit)");
    const auto credits = control<juce::Label>(3, "creditsLabel").getText();
    EXPECT_TRUE(credits.startsWith("Concept & Idea\n"));
    EXPECT_TRUE(credits.contains("\n\n\nProduct Development\n"));

    ASSERT_TRUE(GUI::InfoPreferences::aboutPageFile().existsAsFile());
    click(3, "learnMoreButton");
    EXPECT_EQ(dialogs.opened, juce::StringArray(GUI::InfoPreferences::aboutPageFile().getFullPathName()));

    const auto manual = GUI::InfoPreferences::userManualFile();
    click(3, "manualButton");
    // The manual is opened if its file exists, as entry 1 after the about page. Otherwise the
    // missing path is reported through a message.
    if (manual.existsAsFile())
        EXPECT_EQ(dialogs.opened[1], manual.getFullPathName());
    else
        EXPECT_EQ(dialogs.messages, juce::StringArray(manual.getFullPathName() + " could not be found"));

    // At 660 by 420 the manual button's centre sits at a sixth of the page width. The reset button
    // is at y 9, and the version label fills the bottom 30 px of the page.
    window->setSize(660, 420);
    const int w = page(3).getWidth();
    EXPECT_EQ(control(3, "manualButton").getBounds().getCentreX(), w / 6);
    EXPECT_EQ(control(3, "resetButton").getY(), 9);
    EXPECT_EQ(control(3, "versionLabel").getBounds(), juce::Rectangle<int>(0, page(3).getHeight() - 30, w, 30));
}

TEST_F(PreferencesWindowTest, OnlyTheControlWithKeyboardFocusIsRinged)
{
    window->show({ 400, 300 });
    runMessageLoop(100);
    auto& browse = control<juce::Button>(0, "browseButton");
    auto& plain = control<juce::Button>(0, "plainTextButton");
    // A control counts as ringed when the pixel at x 1, half-way down its snapshot, has exactly
    // the look-and-feel's focus ring colour.
    const auto ringed = [](juce::Component& c)
    {
        const auto image = c.createComponentSnapshot(c.getLocalBounds());
        return image.getPixelAt(1, c.getHeight() / 2).getARGB() == GUI::AMX2LookAndFeel::focusRingColour;
    };
    // Nothing is ringed when the window opens.
    EXPECT_FALSE(ringed(browse));
    EXPECT_FALSE(ringed(plain));

    // Moving keyboard focus moves the ring: only the control that has focus is drawn with it.
    browse.grabKeyboardFocus();
    ASSERT_TRUE(browse.hasKeyboardFocus(false));
    EXPECT_TRUE(ringed(browse));
    EXPECT_FALSE(ringed(plain));
    plain.grabKeyboardFocus();
    EXPECT_FALSE(ringed(browse));
    EXPECT_TRUE(ringed(plain));
}
