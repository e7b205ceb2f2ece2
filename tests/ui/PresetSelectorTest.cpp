// The preset strip: its layout at any width, a combo box that follows the preset folder, and the
// "Save" and "Load" buttons answered through a stand-in for the file dialog.
#include "MessageLoop.h"
#include "RecordingDialogs.h"
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/ValueTreePresetSelector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Request = ValueTreePresetManager::FileDialogRequest;

// Main Log rows, all shown except the given ones.
juce::ValueTree rows(std::initializer_list<int> hidden = {})
{
    // Builds a Main Log tree with all ten row flags set to true, then sets the listed types to
    // false. For example, rows({ 3 }) shows every row but type 3.
    juce::ValueTree tree(IDs::mainLogTree);
    for (int type = 0; type < 10; ++type)
        tree.setProperty(IDs::uiViewShowId(type), true, nullptr);
    for (int type : hidden)
        tree.setProperty(IDs::uiViewShowId(type), false, nullptr);
    return tree;
}

juce::File writePreset(const juce::File& file, const juce::ValueTree& tree)
{
    // Writes the tree's XML to the file and returns the file, so the caller can keep it in one
    // line.
    tree.createXml()->writeTo(file);
    return file;
}

// The items of the combo box, groups flattened.
juce::StringArray itemTexts(juce::ComboBox& comboBox)
{
    juce::StringArray texts;
    // The iterator's second argument makes it walk into submenus. Entries that carry a submenu are
    // group headings and are skipped, so "Group 7/Preset 3" is listed as "Preset 3" alone.
    for (juce::PopupMenu::MenuItemIterator it(*comboBox.getRootMenu(), true); it.next();)
        if (it.getItem().subMenu == nullptr)
            texts.add(it.getItem().text);
    return texts;
}

// The selector's controls, found as its children.
struct Parts
{
    // Sorts the selector's direct children by type, and tells the two text buttons apart by their
    // text. A text button with any other text is ignored. If two combo boxes or labels exist, the
    // later child wins.
    explicit Parts(juce::Component& selector)
    {
        for (auto* child : selector.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
            {
                if (button->getButtonText() == "Save")
                    save = button;
                else if (button->getButtonText() == "Load")
                    load = button;
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*>(child))
                comboBox = box;
            else if (auto* caption = dynamic_cast<juce::Label*>(child))
                label = caption;
    }

    bool complete() const
    {
        // All four controls must be found and the caption must read "Presets". Tests assert this
        // before dereferencing any pointer.
        return label != nullptr && save != nullptr && load != nullptr && comboBox != nullptr
               && label->getText() == "Presets";
    }

    juce::Label* label = nullptr;
    juce::TextButton* save = nullptr;
    juce::TextButton* load = nullptr;
    juce::ComboBox* comboBox = nullptr;
};

class PresetSelectorTest : public ::testing::Test
{
protected:
    // The look-and-feel is made the default for every component built in a test. The destructor
    // resets it to nullptr before the member is destroyed, because a default look-and-feel must
    // not be deleted while it is still set. It also deletes the AMX2Data singleton, so the next
    // test gets a fresh one.
    PresetSelectorTest() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel); }
    ~PresetSelectorTest() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        delete AMX2Data::getInstance();
    }

    juce::File preset(const juce::String& name) const { return presets.getChildFile(name); }

    std::unique_ptr<ValueTreePresetManager> makeManager()
    {
        auto manager = std::make_unique<ValueTreePresetManager>(tree, presets, ".amx2p", nullptr, "");
        // Every dialog is answered here and remembered; nothing native ever opens.
        manager->setFileDialog(
            [this](const Request& request)
            {
                requests.push_back(request);
                return answer;
            });
        return manager;
    }

    // Clicks as the user does (the click arrives as a message) and waits for the dialog.
    bool clickAndWaitForDialog(juce::Button& button)
    {
        // Counts the requests before clicking. runUntil then waits until a new request is recorded
        // and returns false if none arrives.
        const auto asked = requests.size();
        button.triggerClick();
        return runUntil([&] { return requests.size() > asked; });
    }

    ScopedTemporaryHome home;
    ScopedTemporaryFolder folder;
    // Declared after folder, so folder is already built when this is initialised. The directory
    // itself is created by each test that needs it.
    const juce::File presets = folder.get().getChildFile("Main Log");
    GUI::AMX2LookAndFeel lookAndFeel;
    juce::ValueTree tree = rows();
    std::vector<Request> requests;
    juce::File answer;
};
} // namespace

TEST_F(PresetSelectorTest, ControlsStandSideBySideAndShrinkToNothingFromTheRight)
{
    auto manager = makeManager();
    GUI::ValueTreePresetSelector selector(*manager);
    Parts parts(selector);
    ASSERT_TRUE(parts.complete());

    // At the pages' height of 44 the buttons are measured at 34 and every control is 24 high.
    const int L = (int) std::ceil(parts.label->getFont().getStringWidthFloat("Presets")) + 7;
    const int S = lookAndFeel.getTextButtonWidthToFitText(*parts.save, 34);
    const int D = lookAndFeel.getTextButtonWidthToFitText(*parts.load, 34);
    ASSERT_EQ(S, GUI::AMX2LookAndFeel::mediumFont(16.0f).getStringWidth("Save") + 34);

    using R = juce::Rectangle<int>;
    struct Case
    {
        int width;
        R label, save, load, comboBox;
        const char* what;
    };
    // At 600 the order is: caption at x 5, Save at L + 10 and S − 10 wide, Load at L + S + 5 and D
    // − 10 wide, and the combo box from L + S + D + 5 to 5 px short of the right edge. Narrower
    // strips zero the widths from the right, Load first, then Save.
    for (const auto& c : {
             Case { 600, R(5, 10, L, 24), R(L + 10, 10, S - 10, 24), R(L + S + 5, 10, D - 10, 24),
                    R(L + S + D + 5, 10, 600 - L - S - D - 10, 24), "wide: the combo box takes the rest" },
             Case { L + S + D + 10, R(5, 10, L, 24), R(L + 10, 10, S - 10, 24), R(L + S + 5, 10, D - 10, 24),
                    R(L + S + D + 5, 10, 0, 24), "no room left for the combo box" },
             Case { L + S + 7, R(5, 10, L, 24), R(L + 10, 10, S - 10, 24), R(L + S + 5, 10, 0, 24),
                    R(L + S + 12, 10, 0, 24), "between: only the caption and Save" },
             Case { L + 8, R(5, 10, L, 24), R(L + 10, 10, 0, 24), R(L + 13, 10, 0, 24), R(L + 13, 10, 0, 24),
                    "too narrow for Save" },
             Case { L - 20, R(5, 10, L - 20, 24), R(L - 10, 10, 0, 24), R(L - 15, 10, 0, 24), R(L - 15, 10, 0, 24),
                    "narrower than the caption" },
         })
    {
        SCOPED_TRACE(c.what);
        selector.setSize(c.width, 44);
        EXPECT_EQ(parts.label->getBounds(), c.label);
        EXPECT_EQ(parts.save->getBounds(), c.save);
        EXPECT_EQ(parts.load->getBounds(), c.load);
        EXPECT_EQ(parts.comboBox->getBounds(), c.comboBox);
    }

    // Low strips: the buttons are measured at height - 10, the controls get no height at 20.
    selector.setSize(600, 30);
    EXPECT_EQ(parts.save->getBounds(),
              R(L + 10, 10, lookAndFeel.getTextButtonWidthToFitText(*parts.save, 20) - 10, 10));
    selector.setSize(600, 20);
    EXPECT_EQ(parts.save->getBounds(), R(L + 10, 10, lookAndFeel.getTextButtonWidthToFitText(*parts.save, 10) - 10, 0));
    EXPECT_EQ(parts.comboBox->getHeight(), 0);
    // At zero size every child's bounds are empty.
    selector.setSize(0, 0);
    for (auto* control : selector.getChildren())
        EXPECT_TRUE(control->getBounds().isEmpty());
}

// Preset files written or deleted behind the selector's back appear in and vanish from the combo
// box while the loop just runs. No dialog is ever asked for.
TEST_F(PresetSelectorTest, PresetsAddedOrRemovedByAnotherProgramAppearAndDisappearWithoutAClick)
{
    presets.createDirectory();
    writePreset(preset("01 Everything.amx2p"), rows());
    auto manager = makeManager();
    GUI::ValueTreePresetSelector selector(*manager);
    Parts parts(selector);
    ASSERT_TRUE(parts.complete());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox) == juce::StringArray { "01 Everything" }; }))
        << itemTexts(*parts.comboBox).joinIntoString(", ");

    writePreset(preset("02 Broadcast.amx2p"), rows({ 4 }));
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).contains("02 Broadcast"); }))
        << itemTexts(*parts.comboBox).joinIntoString(", ");

    ASSERT_TRUE(preset("01 Everything.amx2p").deleteFile());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox) == juce::StringArray { "02 Broadcast" }; }))
        << itemTexts(*parts.comboBox).joinIntoString(", ");
    EXPECT_TRUE(requests.empty());
}

TEST_F(PresetSelectorTest, CancelledSaveWritesNothingAndLeavesTheComboBoxAsItWas)
{
    presets.createDirectory();
    const auto everything = writePreset(preset("01 Everything.amx2p"), rows());
    auto manager = makeManager();
    ASSERT_TRUE(manager->loadPreset(everything));
    GUI::ValueTreePresetSelector selector(*manager);
    Parts parts(selector);
    ASSERT_TRUE(parts.complete());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).contains("01 Everything"); }));
    ASSERT_EQ(parts.comboBox->getSelectedId(), ValueTreePresetManager::presetId(everything));

    tree.setProperty(IDs::uiViewShowId(3), false, nullptr);
    // An empty answer cancels the save. Nothing is written, and the hidden row 3 does not reach
    // the existing preset file.
    answer = juce::File();
    ASSERT_TRUE(clickAndWaitForDialog(*parts.save));
    ASSERT_EQ(requests.size(), 1u);
    const auto& asked = requests.front();
    EXPECT_EQ(asked.title, "Save Preset");
    EXPECT_EQ(asked.filePatterns, "*.amx2p");
    EXPECT_EQ(asked.flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting);
    // A new name next to the current preset, never the current preset itself.
    EXPECT_EQ(asked.initialFileOrFolder.getParentDirectory(), presets);
    EXPECT_TRUE(asked.initialFileOrFolder.getFileName().startsWith("01 Everything"));
    EXPECT_FALSE(asked.initialFileOrFolder.exists());

    // Runs the loop for a while, so any rescan the cancel might start has time to change the list
    // before it is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300); // a stray rescan would show now
    EXPECT_EQ(presets.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 1);
    EXPECT_FALSE(everything.loadFileAsString().contains("uiViewShow_3=\"0\""));
    EXPECT_EQ(itemTexts(*parts.comboBox), juce::StringArray { "01 Everything" });
    EXPECT_EQ(parts.comboBox->getSelectedId(), ValueTreePresetManager::presetId(everything));
    EXPECT_EQ(manager->getCurrentPreset(), everything);
}

TEST_F(PresetSelectorTest, SavedPresetIsWrittenThenListedAndSelected)
{
    presets.createDirectory();
    writePreset(preset("01 Everything.amx2p"), rows());
    auto manager = makeManager();
    GUI::ValueTreePresetSelector selector(*manager);
    Parts parts(selector);
    ASSERT_TRUE(parts.complete());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).contains("01 Everything"); }));
    EXPECT_EQ(parts.comboBox->getSelectedId(), 0);

    // Hiding row 3 before saving means the written file must equal rows({ 3 }).
    tree.setProperty(IDs::uiViewShowId(3), false, nullptr);
    const auto quiet = preset("Quiet Rows.amx2p");
    answer = quiet;
    ASSERT_TRUE(clickAndWaitForDialog(*parts.save));
    // Without a current preset the dialog suggests a new name in the preset folder.
    EXPECT_EQ(requests.back().initialFileOrFolder, preset("New Preset.amx2p"));

    ASSERT_TRUE(quiet.existsAsFile());
    const auto saved = juce::parseXML(quiet);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(juce::ValueTree::fromXml(*saved).isEquivalentTo(rows({ 3 })));
    EXPECT_EQ(manager->getCurrentPreset(), quiet);

    const auto id = ValueTreePresetManager::presetId(quiet);
    // The new preset is listed and selected only after a rescan, so the test waits for its id
    // instead of checking at once.
    ASSERT_TRUE(runUntil([&] { return parts.comboBox->getSelectedId() == id; }))
        << itemTexts(*parts.comboBox).joinIntoString(", ");
    EXPECT_EQ(itemTexts(*parts.comboBox), (juce::StringArray { "01 Everything", "Quiet Rows" }));
    EXPECT_EQ(parts.comboBox->getText(), "Quiet Rows");
}

TEST_F(PresetSelectorTest, LoadTakesOnlyAPresetFileAndPickingAnItemLoadsIt)
{
    presets.createDirectory();
    const auto everything = writePreset(preset("01 Everything.amx2p"), rows());
    const auto loud = writePreset(preset("02 Loudness Only.amx2p"), rows({ 0, 1, 2, 3, 4 }));
    const auto notAPreset = writePreset(folder.get().getChildFile("Rows.xml"), rows({ 9 }));
    auto manager = makeManager();
    ASSERT_TRUE(manager->loadPreset(everything));
    RecordingDialogs dialogs;
    GUI::ValueTreePresetSelector selector(*manager, &dialogs);
    Parts parts(selector);
    ASSERT_TRUE(parts.complete());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).size() == 2; }));

    // A copy of the all-shown tree from "01 Everything". Neither the cancel nor the refused .xml
    // file may change it.
    const auto before = tree.createCopy();
    struct Case
    {
        juce::File answer;
        const char* what;
    };
    // Rows.xml lies outside the preset folder and has the wrong extension. It is refused with a
    // message, while the cancel is silent.
    for (const auto& c : { Case { juce::File(), "cancelled" }, Case { notAPreset, "another extension" } })
    {
        SCOPED_TRACE(c.what);
        answer = c.answer;
        ASSERT_TRUE(clickAndWaitForDialog(*parts.load));
        const auto& asked = requests.back();
        EXPECT_EQ(asked.title, "Load Preset");
        EXPECT_EQ(asked.filePatterns, "*.amx2p");
        EXPECT_EQ(asked.flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
        EXPECT_EQ(asked.initialFileOrFolder, presets); // the current preset's folder
        EXPECT_TRUE(tree.isEquivalentTo(before));
        EXPECT_EQ(manager->getCurrentPreset(), everything);
        EXPECT_EQ(parts.comboBox->getSelectedId(), ValueTreePresetManager::presetId(everything));
    }
    // The refused file is named to the user; the cancelled dialog is not.
    EXPECT_EQ(dialogs.messages, juce::StringArray("The preset " + notAPreset.getFullPathName()
                                                  + " could not be loaded: presets end in .amx2p."));

    answer = loud;
    ASSERT_TRUE(clickAndWaitForDialog(*parts.load));
    // "02 Loudness Only" hides rows 0 to 4, so row 0 reads false after it loads.
    EXPECT_FALSE((bool) tree[IDs::uiViewShowId(0)]);
    EXPECT_EQ(parts.comboBox->getSelectedId(), ValueTreePresetManager::presetId(loud));

    // Picking an item in the combo box loads that preset; the notification comes as a message,
    // as after a pick in the pop-up menu.
    parts.comboBox->setSelectedId(ValueTreePresetManager::presetId(everything));
    ASSERT_TRUE(runUntil([&] { return manager->getCurrentPreset() == everything; }));
    EXPECT_TRUE(tree.isEquivalentTo(before));
    EXPECT_EQ(parts.comboBox->getText(), "01 Everything");
}

// 40 groups of 50 presets plus 500 loose ones make 2500 items. Rows are hidden by p % 10, so
// "Group 7/Preset 3" hides row 3.
TEST_F(PresetSelectorTest, ManyPresetsAndGroupsAndAVanishingFolderAreHandled)
{
    // 40 groups of 50 presets each, and 500 loose ones: 2500 in all.
    ASSERT_TRUE(presets.createDirectory().wasOk());
    for (int g = 0; g < 40; ++g)
    {
        const auto group = presets.getChildFile("Group " + juce::String(g));
        ASSERT_TRUE(group.createDirectory().wasOk());
        for (int p = 0; p < 50; ++p)
            writePreset(group.getChildFile("Preset " + juce::String(p) + ".amx2p"), rows({ p % 10 }));
    }
    for (int p = 0; p < 500; ++p)
        writePreset(preset("Loose " + juce::String(p) + ".amx2p"), rows());

    auto manager = makeManager();
    GUI::ValueTreePresetSelector selector(*manager);
    selector.setSize(600, 44);
    Parts parts(selector);
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).size() == 2500; }, 60000))
        << itemTexts(*parts.comboBox).size();

    // The message loop stays free while the folder is listed: a timer keeps ticking.
    int ticks = 0;
    // The Ticker fires every 10 ms. A non-zero count after the rescan shows that timer callbacks
    // kept running while the folder was listed. It stops when it goes out of scope at the end of
    // the test.
    struct Ticker : juce::Timer
    {
        int& count;
        explicit Ticker(int& c) : count(c) { startTimer(10); }
        void timerCallback() override { ++count; }
    } ticker(ticks);
    writePreset(preset("One more.amx2p"), rows());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).size() == 2501; }, 60000));
    EXPECT_GT(ticks, 0);

    // Picking one of them still loads it.
    const auto picked = presets.getChildFile("Group 7/Preset 3.amx2p");
    // Even with a sync notification the load is waited for with runUntil, until row 3 reads false.
    parts.comboBox->setSelectedId(ValueTreePresetManager::presetId(picked), juce::sendNotificationSync);
    ASSERT_TRUE(runUntil([&] { return !(bool) tree[IDs::uiViewShowId(3)]; }));

    // The whole folder removed while the page is open: the list empties, nothing else happens.
    ASSERT_TRUE(presets.deleteRecursively());
    ASSERT_TRUE(runUntil([&] { return itemTexts(*parts.comboBox).isEmpty(); }, 30000))
        << itemTexts(*parts.comboBox).size();
    EXPECT_FALSE((bool) tree[IDs::uiViewShowId(3)]);
    // With answer still empty, the save dialog is cancelled. The loop then runs so the click
    // finishes with no folder left.
    parts.save->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}
