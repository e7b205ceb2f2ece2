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
// Drives ValueTreePresetManager against real folders in a temporary home: loading and refusing
// files, merging a factory folder with the user's own, saving through an injectable file dialog,
// resolving a stored preset path and keeping an attached combo box in step with the folder. Each
// test builds a state tree, points a manager at a preset folder, then reads back the tree, the
// current preset, the messages passed to onError and the lines in the log file. The combo box menu
// is built on the message loop, so menu checks poll with runUntil until it has caught up. Every
// preset written here uses this extension.
const juce::String extension = ".amx2p";

// A main log state with all ten row show flags on; tests turn single flags off to tell a loaded
// preset from the tree it replaced.
juce::ValueTree mainLogTree()
{
    juce::ValueTree tree(IDs::mainLogTree);
    for (int type = 0; type < 10; ++type)
        tree.setProperty(IDs::uiViewShowId(type), true, nullptr);
    return tree;
}

// Creates the parent folder first, so group subfolders need no setup, and returns the file for use
// in expectations.
juce::File writePreset(const juce::File& file, const juce::ValueTree& tree)
{
    file.getParentDirectory().createDirectory();
    tree.createXml()->writeTo(file);
    return file;
}

class ValueTreePresetManagerTest : public ::testing::Test
{
protected:
    // Reads the whole log written so far, so a check passes if the line appears anywhere in it.
    juce::String logText() const { return VornLogger::getLogFile("Preset Test").loadFileAsString(); }
    juce::File presets() const { return home.get().getChildFile("Presets"); }

    // Declared before the logger, so the temporary home is constructed first and destroyed after
    // the logger.
    ScopedTemporaryHome home;
    VornLogger logger { "Preset Test", "1" };
};
} // namespace

// Each refused load returns false, logs its reason and leaves every property of the tree as it
// was.
TEST_F(ValueTreePresetManagerTest, RefusedFilesLeaveTheTreeAsItWasAndSayWhy)
{
    auto tree = mainLogTree();
    // The empty last argument names no preset, so nothing is loaded at construction.
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");
    const auto before = tree.createCopy();

    presets().getChildFile("garbage.amx2p").replaceWithText("this is no XML");
    // An empty file fails the XML parse just like text that is no XML.
    presets().getChildFile("empty.amx2p").create();
    writePreset(presets().getChildFile("a.xml"), mainLogTree());
    struct Case
    {
        const char* file;
        const char* line;
    };
    // The file named a.xml holds valid XML yet gets the extension error, so the extension is
    // checked before the content is parsed.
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
    // A folder is not a file, so it is refused too.
    EXPECT_FALSE(manager.loadPreset(presets()));
}

// A preset whose root type differs from the state tree is refused, logged with both types and
// reported to the user.
TEST_F(ValueTreePresetManagerTest, PresetOfTheOtherKindIsRefusedAndTheUserToldWhy)
{
    auto mainLogPreset = mainLogTree();
    mainLogPreset.setProperty(IDs::uiViewShowId(2), false, nullptr);
    const auto file = writePreset(home.get().getChildFile("Folder Log/Rows.amx2p"), mainLogPreset);

    juce::ValueTree table(IDs::tableTree, { { IDs::tableListLayout, "<TABLELAYOUT/>" } });
    const auto before = table.createCopy();
    // The user message names the kind after this folder, Folder Log, as the expected text below
    // shows.
    ValueTreePresetManager manager(table, home.get().getChildFile("Folder Log"), extension, &logger, "");
    juce::StringArray told;
    manager.onError = [&](const juce::String& message) { told.add(message); };
    EXPECT_FALSE(manager.loadPreset(file));
    EXPECT_TRUE(logText().contains("loadPreset: ERROR ValueTree does not have same type as state tree. Our tree: "
                                   "tableTree theirTree: mainLogTree"));
    EXPECT_TRUE(table.isEquivalentTo(before));
    // A refused load leaves no current preset.
    EXPECT_EQ(manager.getCurrentPreset(), juce::File());
    EXPECT_EQ(told, juce::StringArray("The preset " + file.getFullPathName()
                                      + " could not be loaded: it is not a Folder Log preset."));
}

// With a user folder as last argument, presets directly in each folder come first, factory before
// user, then groups merged by name holding the presets of both folders.
TEST_F(ValueTreePresetManagerTest, TheUsersOwnPresetsAreListedAfterTheFactorysAndSavedThere)
{
    const auto factory = home.get().getChildFile("factory/Main Log");
    const auto own = home.get().getChildFile("own/Main Log");
    writePreset(factory.getChildFile("01 Everything.amx2p"), mainLogTree());
    writePreset(factory.getChildFile("Broadcast/EBU R128.amx2p"), mainLogTree());
    writePreset(own.getChildFile("My Rows.amx2p"), mainLogTree());
    writePreset(own.getChildFile("Broadcast/My Broadcast.amx2p"), mainLogTree());
    writePreset(own.getChildFile("Clients/Client A.amx2p"), mainLogTree());

    auto tree = mainLogTree();
    ValueTreePresetManager manager(tree, factory, extension, &logger, "", own);
    juce::ComboBox comboBox;
    ValueTreePresetManager::ComboBoxAttachment attachment(manager, comboBox);
    // Flattens the menu into one line, writing each submenu as its name followed by its items in
    // brackets.
    const auto menuText = [&]
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it(*comboBox.getRootMenu()); it.next();)
        {
            juce::String text = it.getItem().text;
            if (auto* sub = it.getItem().subMenu.get())
            {
                juce::StringArray inner;
                for (juce::PopupMenu::MenuItemIterator in(*sub); in.next();)
                    inner.add(in.getItem().text);
                text << " [" << inner.joinIntoString(", ") << "]";
            }
            texts.add(text);
        }
        return texts.joinIntoString(" | ");
    };
    const juce::String expected = "01 Everything | My Rows | Broadcast [EBU R128, My Broadcast] | Clients [Client A]";
    // Polls until the menu matches; streaming menuText shows the last menu seen if it never does.
    ASSERT_TRUE(runUntil([&] { return menuText() == expected; })) << menuText();

    // Saving writes into the user's folder, and its dialog opens there.
    ASSERT_TRUE(manager.loadPreset(factory.getChildFile("01 Everything.amx2p")));
    juce::File offered;
    // The injected dialog records the file it is offered and returns it as the user's choice.
    manager.setFileDialog(
        [&](const ValueTreePresetManager::FileDialogRequest& request)
        {
            offered = request.initialFileOrFolder;
            return offered;
        });
    // An empty name opens the dialog, which starts at the current preset's name inside the user's
    // folder, not the factory folder it was loaded from.
    ASSERT_TRUE(manager.makeCopyOfCurrentPresetAndSaveAs({}));
    EXPECT_EQ(offered, own.getChildFile("01 Everything.amx2p"));
    EXPECT_TRUE(offered.existsAsFile());
    // With a name given, the file is written into the user's folder and not the factory one.
    ASSERT_TRUE(manager.makeCopyOfCurrentPresetAndSaveAs("Named"));
    EXPECT_TRUE(own.getChildFile("Named.amx2p").existsAsFile());
    EXPECT_FALSE(factory.getChildFile("Named.amx2p").exists());
    // The new preset joins the menu once the box has been rebuilt.
    ASSERT_TRUE(runUntil([&] { return menuText().contains("Named"); })) << menuText();

    // A user preset picked from the list loads like a factory one.
    comboBox.setSelectedId(ValueTreePresetManager::presetId(own.getChildFile("Clients/Client A.amx2p")),
                           juce::sendNotificationSync);
    EXPECT_EQ(manager.getCurrentPreset(), own.getChildFile("Clients/Client A.amx2p"));
}

// A failed save calls onError once with the target path; a cancelled dialog returns false without
// calling it.
TEST_F(ValueTreePresetManagerTest, AFailedSaveIsToldToTheUser)
{
    auto tree = mainLogTree();
    const auto own = home.get().getChildFile("own");
    ValueTreePresetManager manager(tree, home.get().getChildFile("factory"), extension, &logger, "", own);
    juce::StringArray told;
    manager.onError = [&](const juce::String& message) { told.add(message); };

    // A folder with files in it where the preset file should go (root may write anywhere else).
    own.getChildFile("Taken.amx2p/inside").create();
    EXPECT_FALSE(manager.makeCopyOfCurrentPresetAndSaveAs("Taken"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told[0].startsWith("The preset could not be saved as " + own.getChildFile("Taken.amx2p").getFullPathName()))
        << told[0];

    // A dialog the user cancels is no failure.
    manager.setFileDialog([](const ValueTreePresetManager::FileDialogRequest&) { return juce::File(); });
    EXPECT_FALSE(manager.makeCopyOfCurrentPresetAndSaveAs({}));
    EXPECT_EQ(told.size(), 1);
}

// A stored path from another installation is matched by its part below the folder named like the
// preset folder, first in the factory folder, then in the user's; when neither holds it, the
// stored path is kept as it is.
TEST_F(ValueTreePresetManagerTest, AStoredPresetOfAnotherInstallationIsFoundByName)
{
    const auto factory = home.get().getChildFile("here/Main Log");
    const auto grouped = writePreset(factory.getChildFile("Broadcast/EBU R128.amx2p"), mainLogTree());
    const auto own = home.get().getChildFile("own/Main Log");
    const auto mine = writePreset(own.getChildFile("Mine.amx2p"), mainLogTree());

    const struct
    {
        juce::String stored;
        juce::File found;
    } cases[] = {
        { "/opt/elsewhere/share/Vorn/Ampliscan ZuDE/Presets/Main Log/Broadcast/EBU R128.amx2p", grouped },
        { "/home/someone/.local/share/Vorn/Ampliscan ZuDE/Presets/Main Log/Mine.amx2p", mine },
        { "/opt/elsewhere/Presets/Main Log/Gone.amx2p", juce::File("/opt/elsewhere/Presets/Main Log/Gone.amx2p") },
    };
    for (const auto& c : cases)
    {
        auto tree = mainLogTree();
        // Set before the manager is built, since the manager reads it at construction.
        tree.setProperty("currentLoadedPresetId", c.stored, nullptr);
        ValueTreePresetManager manager(tree, factory, extension, &logger, "", own);
        EXPECT_EQ(manager.getCurrentPreset(), c.found) << c.stored;
    }
}

// Whatever extension the given name has is replaced with the preset one, the saved XML leaves out
// the current preset property, and the state tree gets the saved file's path.
TEST_F(ValueTreePresetManagerTest, SavedPresetGetsTheExtensionAndNeverTheCurrentPresetId)
{
    auto tree = mainLogTree();
    tree.setProperty("currentLoadedPresetId", "/somewhere/else.amx2p", nullptr);
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");

    // One flag off, so the saved file can be told from a default tree.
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
    // The name passed at construction loads that preset from the folder into the fresh tree, which
    // had all flags on.
    ValueTreePresetManager reader(other, presets(), extension, &logger, "My Preset");
    EXPECT_FALSE((bool) other[IDs::uiViewShowId(7)]);
    EXPECT_TRUE((bool) other[IDs::uiViewShowId(6)]);
}

// A stored current preset id only selects the file: the tree keeps its own flags, so flag 0 stays
// on though the file has it off.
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
    // One top-level preset, one empty group and one group with one preset.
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
        // The true argument makes the iterator walk into submenus; keeping only items without a
        // submenu leaves the preset names alone.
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
    // Two presets: the top-level one and the grouped one.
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
    // Flag 5 is off only in the grouped preset, so this shows the load took place.
    EXPECT_FALSE((bool) tree[IDs::uiViewShowId(5)]);
    EXPECT_EQ(manager.getCurrentPreset(), groupedFile);
    // The box keeps the picked id selected after the load.
    EXPECT_EQ(comboBox.getSelectedId(), ValueTreePresetManager::presetId(groupedFile));

    // And removed again: it disappears.
    presets().getChildFile("02 Copied In.amx2p").deleteFile();
    ASSERT_TRUE(runUntil([&] { return !itemTexts().contains("02 Copied In"); }));
}

// Unusable preset folders are logged at construction and make saves fail, without exceptions or
// crashes.
TEST_F(ValueTreePresetManagerTest, FolderThatCannotBeCreatedOrWrittenIsReported)
{
    auto tree = mainLogTree();
    // A path under /proc, where no folder can be created.
    const juce::File impossible("/proc/ampliscan-presets");
    {
        ValueTreePresetManager manager(tree, impossible, extension, &logger, "");
        EXPECT_TRUE(
            logText().contains("ValueTreePresetManager: ERROR preset dir does not exist & could not be created: "
                               + impossible.getFullPathName()));
        EXPECT_FALSE(manager.makeCopyOfCurrentPresetAndSaveAs("Mine"));
        // The log line ends with whether the folder is writable; only the part before that answer
        // is checked for every user.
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
    // The name given at construction is tried against the plain file and loads nothing; loading by
    // that name afterwards fails as well.
    ValueTreePresetManager manager(tree, notAFolder, extension, &logger, "Anything");
    EXPECT_FALSE(manager.loadPresetByName("Anything"));
}

// Loading takes over every attribute of a large preset.
TEST_F(ValueTreePresetManagerTest, PresetWithThousandsOfAttributesLoads)
{
    juce::ValueTree huge(IDs::mainLogTree);
    for (int i = 0; i < 5000; ++i)
        huge.setProperty("attribute_" + juce::String(i), i, nullptr);
    const auto file = writePreset(presets().getChildFile("Huge.amx2p"), huge);
    // 5000 attributes plus the path make 5001, so this tree's ten flags are gone after the load:
    // properties are replaced, not merged.
    auto tree = mainLogTree();
    ValueTreePresetManager manager(tree, presets(), extension, &logger, "");
    EXPECT_TRUE(manager.loadPreset(file));
    EXPECT_EQ(tree.getNumProperties(), 5001); // and the current preset's path
}
