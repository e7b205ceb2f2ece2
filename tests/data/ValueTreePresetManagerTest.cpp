// Presets: loading and saving, what the diagnostic log says, and a combo box that follows the
// preset folder as other programs change it.
#include "MessageLoop.h"
#include "TestFolders.h"

#include "data/IDs.h"
#include "data/ValueTreePresetManager.h"

#include <VornLogger.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
const juce::String extension = ".amx2p";

juce::ValueTree mainLogTree()
{
    juce::ValueTree tree(IDs::mainLogTree);
    for (int type = 0; type < 10; ++type)
        tree.setProperty(IDs::uiViewShowId(type), true, nullptr);
    return tree;
}

juce::File writePreset(const juce::File& file, const juce::ValueTree& tree)
{
    file.getParentDirectory().createDirectory();
    tree.createXml()->writeTo(file);
    return file;
}

class ValueTreePresetManagerTest : public ::testing::Test
{
protected:
    juce::String logText() const { return VornLogger::getLogFile("Preset Test").loadFileAsString(); }
    juce::File presets() const { return home.get().getChildFile("Presets"); }

    ScopedTemporaryHome home;
    VornLogger logger { "Preset Test", "1" };
};
} // namespace

TEST_F(ValueTreePresetManagerTest, RefusedFilesLeaveTheTreeAsItWasAndSayWhy)
{
    auto tree = mainLogTree();
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");
    const auto before = tree.createCopy();

    presets().getChildFile("garbage.amx2p").replaceWithText("this is no XML");
    presets().getChildFile("empty.amx2p").create();
    writePreset(presets().getChildFile("a.xml"), mainLogTree());
    struct Case
    {
        const char* file;
        const char* line;
    };
    for (const auto& c : { Case { "missing.amx2p", "loadPreset: ERROR does not exist as file" },
                           Case { "a.xml", "loadPreset: ERROR does not have correct extension (.amx2p)" },
                           Case { "garbage.amx2p", "loadPreset: ERROR could not parse XML" },
                           Case { "empty.amx2p", "loadPreset: ERROR could not parse XML" } })
    {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(manager.loadPreset(presets().getChildFile(c.file)));
        EXPECT_TRUE(logText().contains("ValueTreePresetManager: " + juce::String(c.line)));
        EXPECT_TRUE(tree.isEquivalentTo(before));
    }
    EXPECT_FALSE(manager.loadPreset(presets()));
}

TEST_F(ValueTreePresetManagerTest, PresetOfAnotherTreeLoadsWithAWarningAndReplacesEveryProperty)
{
    auto mainLogPreset = mainLogTree();
    mainLogPreset.setProperty(IDs::uiViewShowId(2), false, nullptr);
    const auto file = writePreset(presets().getChildFile("Rows.amx2p"), mainLogPreset);

    juce::ValueTree table(IDs::tableTree, { { IDs::tableListLayout, "<TABLELAYOUT/>" } });
    ValueTreePresetManager manager(table, presets(), extension, &logger, "");
    EXPECT_TRUE(manager.loadPreset(file));
    EXPECT_TRUE(logText().contains("loadPreset: WARNING ValueTree does not have same type as state tree. Our tree: "
                                   "tableTree theirTree: mainLogTree"));
    EXPECT_FALSE(table.hasProperty(IDs::tableListLayout));
    EXPECT_FALSE((bool) table[IDs::uiViewShowId(2)]);
    EXPECT_EQ(table["currentLoadedPresetId"].toString(), file.getFullPathName());
    EXPECT_EQ(manager.getCurrentPreset(), file);
}

TEST_F(ValueTreePresetManagerTest, SavedPresetGetsTheExtensionAndNeverTheCurrentPresetId)
{
    auto tree = mainLogTree();
    tree.setProperty("currentLoadedPresetId", "/somewhere/else.amx2p", nullptr);
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");

    tree.setProperty(IDs::uiViewShowId(7), false, nullptr);
    ASSERT_TRUE(manager.makeCopyOfCurrentPresetAndSaveAs("My Preset.txt"));
    const auto saved = presets().getChildFile("My Preset.amx2p");
    ASSERT_TRUE(saved.existsAsFile());
    EXPECT_FALSE(presets().getChildFile("My Preset.txt").exists());
    EXPECT_FALSE(saved.loadFileAsString().contains("currentLoadedPresetId"));
    EXPECT_TRUE(saved.loadFileAsString().contains("uiViewShow_7=\"0\""));
    EXPECT_EQ(tree["currentLoadedPresetId"].toString(), saved.getFullPathName());

    // Loading it back into a fresh tree gives the rows as saved.
    auto other = mainLogTree();
    ValueTreePresetManager reader(other, presets(), extension, &logger, "My Preset");
    EXPECT_FALSE((bool) other[IDs::uiViewShowId(7)]);
    EXPECT_TRUE((bool) other[IDs::uiViewShowId(6)]);
}

TEST_F(ValueTreePresetManagerTest, StoredCurrentPresetIdMarksThePresetWithoutLoadingIt)
{
    auto preset = mainLogTree();
    preset.setProperty(IDs::uiViewShowId(0), false, nullptr);
    const auto file = writePreset(presets().getChildFile("Stored.amx2p"), preset);

    auto tree = mainLogTree();
    tree.setProperty("currentLoadedPresetId", file.getFullPathName(), nullptr);
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");
    EXPECT_EQ(manager.getCurrentPreset(), file);
    EXPECT_TRUE((bool) tree[IDs::uiViewShowId(0)]);
}

TEST_F(ValueTreePresetManagerTest, ComboBoxFollowsTheFolderAndLoadsWhatIsPicked)
{
    writePreset(presets().getChildFile("01 Everything.amx2p"), mainLogTree());
    presets().getChildFile("Empty Group").createDirectory();
    auto grouped = mainLogTree();
    grouped.setProperty(IDs::uiViewShowId(5), false, nullptr);
    const auto groupedFile = writePreset(presets().getChildFile("Broadcast/EBU R128.amx2p"), grouped);

    auto tree = mainLogTree();
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");
    juce::ComboBox comboBox;
    ValueTreePresetManager::ComboBoxAttachment attachment(manager, comboBox);

    const auto itemTexts = [&]
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it(*comboBox.getRootMenu(), true); it.next();)
            if (it.getItem().subMenu == nullptr)
                texts.add(it.getItem().text);
        return texts;
    };
    const auto topLevelTexts = [&]
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it(*comboBox.getRootMenu()); it.next();)
            texts.add(it.getItem().text);
        return texts;
    };
    ASSERT_TRUE(runUntil([&] { return itemTexts().size() == 2; })) << itemTexts().joinIntoString(", ");
    EXPECT_TRUE(topLevelTexts().contains("Broadcast"));
    EXPECT_FALSE(topLevelTexts().contains("Empty Group")); // a group without presets is left out

    // Another program copies a preset into the folder: it appears without any action here.
    writePreset(presets().getChildFile("02 Copied In.amx2p"), mainLogTree());
    ASSERT_TRUE(runUntil([&] { return itemTexts().contains("02 Copied In"); })) << itemTexts().joinIntoString(", ");

    // The same for a preset added to a group.
    writePreset(presets().getChildFile("Broadcast/ATSC A85.amx2p"), mainLogTree());
    ASSERT_TRUE(runUntil([&] { return itemTexts().contains("ATSC A85"); })) << itemTexts().joinIntoString(", ");

    // Picking the grouped preset loads it by id, through its group.
    comboBox.setSelectedId(ValueTreePresetManager::presetId(groupedFile), juce::sendNotificationSync);
    EXPECT_FALSE((bool) tree[IDs::uiViewShowId(5)]);
    EXPECT_EQ(manager.getCurrentPreset(), groupedFile);
    EXPECT_EQ(comboBox.getSelectedId(), ValueTreePresetManager::presetId(groupedFile));

    // And removed again: it disappears.
    presets().getChildFile("02 Copied In.amx2p").deleteFile();
    ASSERT_TRUE(runUntil([&] { return !itemTexts().contains("02 Copied In"); }));
}

TEST_F(ValueTreePresetManagerTest, FolderThatCannotBeCreatedOrWrittenIsReported)
{
    auto tree = mainLogTree();
    const juce::File impossible("/proc/ampliscan-presets");
    {
        ValueTreePresetManager manager(tree, impossible, extension, &logger, "");
        EXPECT_TRUE(
            logText().contains("ValueTreePresetManager: ERROR preset dir does not exist & could not be created: "
                               + impossible.getFullPathName()));
        EXPECT_FALSE(manager.makeCopyOfCurrentPresetAndSaveAs("Mine"));
        const auto failure = "makeCopyOfCurrentPresetAndSaveAs: ERROR failed to write to file "
                             + impossible.getChildFile("Mine.amx2p").getFullPathName() + ". dir has write access: ";
        EXPECT_TRUE(logText().contains(failure));
        // Root may write to the parent of a folder no one can create; anyone else may not.
        if (geteuid() != 0)
        {
            EXPECT_TRUE(logText().contains(failure + "no"));
        }
    }

    // A plain file where the folder should be: nothing to list, nothing loads, nothing breaks.
    const auto notAFolder = home.get().getChildFile("Presets.amx2p");
    notAFolder.replaceWithText("x");
    ValueTreePresetManager manager(tree, notAFolder, extension, &logger, "Anything");
    EXPECT_FALSE(manager.loadPresetByName("Anything"));
}

TEST_F(ValueTreePresetManagerTest, PresetWithThousandsOfAttributesLoads)
{
    juce::ValueTree huge(IDs::mainLogTree);
    for (int i = 0; i < 5000; ++i)
        huge.setProperty("attribute_" + juce::String(i), i, nullptr);
    const auto file = writePreset(presets().getChildFile("Huge.amx2p"), huge);
    auto tree = mainLogTree();
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");
    EXPECT_TRUE(manager.loadPreset(file));
    EXPECT_EQ(tree.getNumProperties(), 5001); // and the current preset's path
}
