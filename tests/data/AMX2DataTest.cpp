// The settings: factory values, what a stored file changes, when it is written, and what a
// damaged file does.
#include "CapturingLogger.h"
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// A fresh settings object in a fresh home folder for each test.
class AMX2DataTest : public ::testing::Test
{
protected:
    // Deleting the singleton saves any pending change, and the next getInstance call builds a new
    // one that reads the file again; the destructor body runs before the member home is destroyed,
    // so that save still lands in the temporary home.
    ~AMX2DataTest() override { delete AMX2Data::getInstance(); }

    // The instance reads the settings file when it is first created, so a test writes the file
    // before its first call here to make that file what gets loaded.
    AMX2Data& data() { return *AMX2Data::getInstance(); }

    // Stores a tree the way the settings are kept, as parsed XML under the key "propId" of a juce
    // PropertiesFile; the settings folder is created first so the write can succeed, and setValue
    // marks the file changed so saveIfNeeded writes it.
    static void writeStoredTree(const juce::String& xmlText)
    {
        const auto file = AMX2Data::getSettingsFileLocation();
        file.getParentDirectory().createDirectory();
        juce::PropertiesFile properties(file, {});
        properties.setValue("propId", juce::parseXML(xmlText).get());
        properties.saveIfNeeded();
    }

    // Raw text of the file on disk, so assertions can search for an attribute together with its
    // quoted value.
    static juce::String storedText() { return AMX2Data::getSettingsFileLocation().loadFileAsString(); }

    // Delayed saves only run while JUCE's message loop is dispatching, so a test that waits for
    // one must pump the loop for that long.
    static void runMessageLoop(int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    }

    ScopedTemporaryHome home;
};
} // namespace

TEST_F(AMX2DataTest, WithoutAStoredFileEverySettingHasItsFactoryValue)
{
    auto& g = data().getGlobalTree();
    // The app tree starts with three children, and the global tree is one of them rather than a
    // detached copy.
    EXPECT_EQ(data().getAppDataTree().getNumChildren(), 3);
    EXPECT_EQ(g.getParent(), data().getAppDataTree());
    EXPECT_TRUE((bool) g[IDs::createLogFileAutomatically]);
    EXPECT_TRUE((bool) g[IDs::openLogFileAfterAnalysis]);
    EXPECT_FALSE((bool) g[IDs::writeLogFileToExternalFolder]);
    EXPECT_FALSE((bool) g[IDs::searchFoldersRecursively]);
    EXPECT_TRUE((bool) g[IDs::dragNdropAutoAnalyze]);
    EXPECT_TRUE((bool) g[IDs::analyzeFile]);
    EXPECT_EQ((int) g[IDs::searchLevel], 3);
    EXPECT_EQ((int) g[IDs::exportFormat], 0);
    EXPECT_EQ((int) g[IDs::editorWidth], 816);
    EXPECT_EQ((int) g[IDs::editorHeight], 588);
    EXPECT_EQ((int) g[IDs::prefWindowWidth], 655);
    EXPECT_EQ((int) g[IDs::prefWindowHeight], 420);
    EXPECT_EQ((int) g[IDs::listViewWindowWidth], 830);
    EXPECT_EQ((int) g[IDs::listViewWindowHeight], 358);
    // This home has no desktop or documents folder: the logs' place is one that exists.
    EXPECT_EQ(g[IDs::loadedAlternateLogFolder].toString(), home.get().getFullPathName());
    EXPECT_TRUE(g[IDs::loadedAudioFile].isString());
    EXPECT_EQ(g[IDs::studioName].toString(), "");
    // View types 0 to 9 are all shown by default.
    for (int type = 0; type < 10; ++type)
        EXPECT_TRUE((bool) data().getMainLogTree()[IDs::uiViewShowId(type)]);
    // The factory presets: every report row, and the ten columns a mastering engineer checks first.
    const auto layout = data().getTableTree()[IDs::tableListLayout].toString();
    EXPECT_TRUE(layout.startsWith("<TABLELAYOUT"));
    // Counts visible columns: each visible="1" becomes a "|", and n separators split the text into
    // n+1 tokens, so "a|b|c" gives 3 tokens and a count of 2; ten visible columns need 11 tokens.
    EXPECT_EQ(juce::StringArray::fromTokens(layout.replace("visible=\"1\"", "|"), "|", "").size() - 1, 10);
    // Each tree records the file its preset was loaded from; only the file name is compared, not
    // the folder.
    EXPECT_EQ(juce::File(data().getTableTree()["currentLoadedPresetId"].toString()).getFileName(),
              "01 Modern Mastering Essentials (default).amx2p");
    EXPECT_EQ(juce::File(data().getMainLogTree()["currentLoadedPresetId"].toString()).getFileName(),
              "01 Everything (default).amx2p");
    // The columns tree holds one child per column counted by numColumns.
    EXPECT_EQ(data().getColumnsTree().getNumChildren(), numColumns);
}

TEST_F(AMX2DataTest, StoredValuesGoOverTheFactoryValuesAndUnknownChildrenAreKept)
{
    // The stored tree sets only some properties and adds nodes absent from the factory tree,
    // futureTree at the top and futureRows inside the main log tree, to show that both are merged
    // in and kept.
    writeStoredTree("<appDataTree><globalTree exportFormat=\"1\" studioName=\"Studio B\"/>"
                    "<mainLogTree uiViewShow_3=\"0\"><futureRows kept=\"1\"/></mainLogTree>"
                    "<futureTree answer=\"42\"/></appDataTree>");

    auto& g = data().getGlobalTree();
    EXPECT_EQ((int) g[IDs::exportFormat], 1);
    EXPECT_EQ(g[IDs::studioName].toString(), "Studio B");
    EXPECT_EQ((int) g[IDs::searchLevel], 3); // not stored: the factory value stays
    // uiViewShow_3="0" hides only view 3; view 4 keeps its factory value.
    EXPECT_FALSE((bool) data().getMainLogTree()[IDs::uiViewShowId(3)]);
    EXPECT_TRUE((bool) data().getMainLogTree()[IDs::uiViewShowId(4)]);
    EXPECT_EQ((int) data().getAppDataTree().getChildWithName("futureTree")["answer"], 42);
    EXPECT_TRUE(data().getMainLogTree().getChildWithName("futureRows").isValid());

    // Written back with the next save.
    g.setProperty(IDs::phone, "123", nullptr);
    // Deleting the instance writes pending changes at once, so the file can be checked straight
    // after.
    delete AMX2Data::getInstance();
    EXPECT_TRUE(storedText().contains("futureTree"));
    EXPECT_TRUE(storedText().contains("futureRows"));
    EXPECT_TRUE(storedText().contains("phone=\"123\""));
}

TEST_F(AMX2DataTest, OneChangeIsWrittenOnceWithinThreeSecondsOrAtExit)
{
    data().getGlobalTree().setProperty(IDs::engineerName, "Ann", nullptr);
    // The change is only marked pending; the file does not hold it yet.
    EXPECT_TRUE(data().hasUnsavedChanges());
    EXPECT_FALSE(storedText().contains("Ann"));

    // 3300 ms is the three-second save delay plus a margin for the timer to fire.
    runMessageLoop(3300);
    EXPECT_FALSE(data().hasUnsavedChanges());
    EXPECT_TRUE(storedText().contains("engineerName=\"Ann\""));
    // The write time is kept to prove that the next wait writes nothing.
    const auto written = AMX2Data::getSettingsFileLocation().getLastModificationTime();

    // Nothing changed since: nothing more is written.
    runMessageLoop(3300);
    EXPECT_EQ(AMX2Data::getSettingsFileLocation().getLastModificationTime(), written);

    // A change just before exit is not lost.
    data().getGlobalTree().setProperty(IDs::engineerName, "Bo", nullptr);
    // Deleting flushes the pending change without waiting out the delay.
    delete AMX2Data::getInstance();
    EXPECT_TRUE(storedText().contains("engineerName=\"Bo\""));
}

TEST_F(AMX2DataTest, ResetDeletesTheFileAndRestoresFactoryValues)
{
    // The studio block, the alternate log folder and both paths are the user's data: kept.
    const std::pair<juce::Identifier, juce::String> kept[] = {
        { IDs::studioName, "Room 5" },
        { IDs::engineerName, "Ann" },
        { IDs::email, "ann@example.org" },
        { IDs::phone, "+49 30 123" },
        { IDs::loadedAlternateLogFolder, "/srv/logs" },
        { IDs::loadedAudioFile, "/music/Song.wav" },
        { IDs::loadedAudioFolder, "/music/Album" },
    };
    // The user's own values are set alongside three ordinary settings, so reset can be seen to
    // restore the latter and keep the former.
    for (const auto& [property, value] : kept)
        data().getGlobalTree().setProperty(property, value, nullptr);
    data().getGlobalTree().setProperty(IDs::exportFormat, 1, nullptr);
    data().getGlobalTree().setProperty(IDs::createLogFileAutomatically, false, nullptr);
    data().getGlobalTree().setProperty(IDs::searchLevel, 1, nullptr);
    // Both calls run so the file surely exists on disk before reset, as the assertion confirms;
    // reset then has a file to delete.
    data().saveSettings();
    data().getSettingsFile().saveIfNeeded();
    ASSERT_TRUE(AMX2Data::getSettingsFileLocation().existsAsFile());

    // Presets in both folders are counted recursively to check later that reset leaves them alone;
    // requiring more than zero keeps that check from passing on empty folders.
    const auto presetsBefore =
        AMX2Data::getMainLogPresetFolder().findChildFiles(juce::File::findFiles, true).size()
        + AMX2Data::getTableLayoutPresetFolder().findChildFiles(juce::File::findFiles, true).size();
    ASSERT_GT(presetsBefore, 0);

    // Reset deletes the file yet puts the kept values back into the tree.
    data().resetToFactorySettings();
    EXPECT_FALSE(AMX2Data::getSettingsFileLocation().existsAsFile());
    EXPECT_EQ((int) data().getGlobalTree()[IDs::searchLevel], 3);
    EXPECT_EQ((int) data().getGlobalTree()[IDs::exportFormat], 0);
    EXPECT_TRUE((bool) data().getGlobalTree()[IDs::createLogFileAutomatically]);
    for (const auto& [property, value] : kept)
        EXPECT_EQ(data().getGlobalTree()[property].toString(), value) << property.toString();
    // And they are what the next start reads.
    delete AMX2Data::getInstance();
    for (const auto& [property, value] : kept)
        EXPECT_EQ(data().getGlobalTree()[property].toString(), value) << property.toString();
    EXPECT_EQ((int) data().getGlobalTree()[IDs::exportFormat], 0);
    EXPECT_EQ(AMX2Data::getMainLogPresetFolder().findChildFiles(juce::File::findFiles, true).size()
                  + AMX2Data::getTableLayoutPresetFolder().findChildFiles(juce::File::findFiles, true).size(),
              presetsBefore);
}

TEST_F(AMX2DataTest, ReportFontIsMonospacedAndThirteenHigh)
{
    const auto font = data().getLogFont();
    EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
    // Six narrow and six wide letters measure the same only when every glyph has the same advance,
    // which is what makes the font monospaced.
    EXPECT_FLOAT_EQ(font.getStringWidthFloat("iiiiii"), font.getStringWidthFloat("WWWWWW"));
    // Each of the three typefaces must have loaded.
    for (const auto& typeface : { data().getMediumTypeface(), data().getBoldTypeface(), data().getMonoTypeface() })
        EXPECT_NE(typeface, nullptr);
}

TEST_F(AMX2DataTest, DamagedSettingsFilesLeaveFactoryValuesAndSaySo)
{
    // Each case pairs a way to damage the file with a line the loader must log for it.
    struct Case
    {
        const char* name;
        std::function<void()> write;
        const char* logLine;
    };
    const auto file = AMX2Data::getSettingsFileLocation();
    // Writes the text directly, without PropertiesFile, so malformed content reaches the disk
    // exactly as given.
    const auto writeRaw = [file](const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    };
    // 100000 opening tags with no closing ones, far past the 256-level limit named in the expected
    // log line.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
    // 4096 random bytes from a fixed seed, so every run sees the same garbage.
    juce::MemoryBlock garbage(4096);
    juce::Random random(3);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt(256);

    const Case cases[] = {
        { "value is no XML",
          [&] {
              writeRaw(
                  "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"propId\" val=\"not xml at all\"/></PROPERTIES>");
          },
          "AMX2Data: ERROR loading xml from PropertiesFile" },
        { "root of another type", [&] { writeStoredTree("<somethingElse searchLevel=\"1\"/>"); },
          "AMX2Data :: ERROR loaded ValueTree is invalid" },
        { "truncated", [&] { writeRaw("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"propId\"><appDataTr"); },
          "AMX2Data: ERROR settings file could not be read" },
        { "binary garbage",
          [&]
          {
              file.getParentDirectory().createDirectory();
              file.replaceWithData(garbage.getData(), garbage.getSize());
          },
          "AMX2Data: ERROR settings file could not be read" },
        { "nested 100000 deep", [&] { writeRaw("<PROPERTIES><VALUE name=\"propId\">" + deep); },
          "AMX2Data: ERROR settings file is nested deeper than 256 levels" },
    };
    // The loader keeps the damaged bytes here, beside the settings file with ".damaged" appended
    // to its name.
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.write();
        // The damaged bytes are read before the instance exists, because creating it sets the file
        // aside.
        juce::MemoryBlock damaged;
        file.loadFileAsData(damaged);
        // The logger must be in place before the first data() call below, since that call creates
        // the instance and the load logs then.
        CapturingLogger logger;
        EXPECT_EQ((int) data().getGlobalTree()[IDs::searchLevel], 3);
        EXPECT_EQ((int) data().getGlobalTree()[IDs::editorWidth], 816);
        EXPECT_TRUE(logger.lines.joinIntoString("\n").contains(c.logLine)) << logger.lines.joinIntoString("\n");

        // The damaged file is kept beside, and the user is told once.
        juce::MemoryBlock kept;
        aside.loadFileAsData(kept);
        EXPECT_EQ(kept, damaged);
        // takeMessagesForTheUser drains the queue, so a second call returns nothing; that is how
        // being told once is checked.
        const auto messages = data().takeMessagesForTheUser();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(aside.getFullPathName())) << messages[0];
        EXPECT_TRUE(data().takeMessagesForTheUser().isEmpty());

        // The next change writes a sound file; the damaged one stays.
        data().getGlobalTree().setProperty(IDs::studioName, "Studio C", nullptr);
        // Deleting writes a fresh file holding the factory values plus the change, as the two
        // checks show, while the copy beside it stays.
        delete AMX2Data::getInstance();
        EXPECT_TRUE(storedText().contains("studioName=\"Studio C\""));
        EXPECT_TRUE(storedText().contains("editorWidth=\"816\""));
        EXPECT_TRUE(aside.existsAsFile());
        // Both files are removed so the next case starts with no settings file and no earlier
        // copy.
        file.deleteFile();
        aside.deleteFile();
    }
}

TEST_F(AMX2DataTest, ASettingsPathThatIsNoRegularFileIsNeitherReadNorWritten)
{
    const auto file = AMX2Data::getSettingsFileLocation();
    file.getParentDirectory().createDirectory();
    // A second FIFO beside the settings path serves as the target of the link case.
    const auto fifo = file.getSiblingFile("fifo");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const struct
    {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        { "a FIFO", [&] { ASSERT_EQ(mkfifo(file.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", file.getFullPathName().toRawUTF8()), 0); } },
        { "a link to a FIFO",
          [&] { ASSERT_EQ(symlink(fifo.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0); } },
        { "a folder", [&] { ASSERT_TRUE(file.createDirectory()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.make();
        // Should a reader open a FIFO after all, a writer lets it go after a few seconds.
        std::atomic<bool> done { false };
        std::thread unblock(
            [&]
            {
                // Waits in 10 ms steps until done is set or 3000 ms pass; O_NONBLOCK makes the
                // open fail at once when no reader holds the FIFO, so this thread never blocks,
                // and for the /dev/zero link or the folder the open is closed at once or fails,
                // neither of which is checked.
                for (int waited = 0; waited < 3000 && !done; waited += 10)
                    juce::Thread::sleep(10);
                const int fd = open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    close(fd);
            });
        // A loader stuck reading the path would not finish before the helper thread's open near
        // three seconds, so returning in under two seconds shows it did not wait on the path.
        const auto started = juce::Time::getMillisecondCounter();
        EXPECT_EQ((int) data().getGlobalTree()[IDs::searchLevel], 3);
        EXPECT_LT(juce::Time::getMillisecondCounter() - started, 2000u);
        const auto messages = data().takeMessagesForTheUser();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("is not a regular file")) << messages[0];

        data().getGlobalTree().setProperty(IDs::studioName, "Studio D", nullptr);
        // An explicit save before deletion makes the write attempts happen here, so the check
        // below sees that neither one produced a regular file.
        data().saveSettings();
        delete AMX2Data::getInstance();
        // Setting done ends the helper's wait early, and the join must finish before the next case
        // reuses the path.
        done = true;
        unblock.join();
        struct stat info;
        // lstat examines a link itself, not its target, so a link replaced by a written file would
        // show as regular.
        ASSERT_EQ(lstat(file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "replaced by a file";
        // deleteRecursively clears the folder case and unlink clears the FIFO or link; one of the
        // two applies in each case.
        file.deleteRecursively();
        unlink(file.getFullPathName().toRawUTF8());
    }
}

TEST_F(AMX2DataTest, SettingsThatCannotBeWrittenAreToldOnce)
{
    // A file where the settings folder should be: nothing can be written below it, even by root.
    const auto folder = AMX2Data::getSettingsFileLocation().getParentDirectory();
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE(folder.replaceWithText("not a folder"));

    data().getGlobalTree().setProperty(IDs::studioName, "Studio E", nullptr);
    // The failed save leaves exactly one message and keeps the change pending.
    data().saveSettings();
    auto messages = data().takeMessagesForTheUser();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("could not be saved")) << messages[0];
    EXPECT_TRUE(data().hasUnsavedChanges());

    // A second failed save adds no message, so the user is told only once.
    data().getGlobalTree().setProperty(IDs::studioName, "Studio F", nullptr);
    data().saveSettings();
    EXPECT_TRUE(data().takeMessagesForTheUser().isEmpty());
    // The instance is deleted while the blocking file still stands, so its save at exit meets the
    // same obstacle; the blocker is removed afterwards.
    delete AMX2Data::getInstance();
    folder.deleteFile();
}

TEST_F(AMX2DataTest, OnlyWhatThisInstanceChangedIsWrittenOverTheFileOnDisk)
{
    writeStoredTree("<appDataTree><globalTree studioName=\"Studio A\" phone=\"111\"/></appDataTree>");
    EXPECT_EQ(data().getGlobalTree()[IDs::studioName].toString(), "Studio A");

    // Another window saves its studio name meanwhile; this one changes the phone number.
    writeStoredTree("<appDataTree><globalTree studioName=\"Studio B\" phone=\"111\"/>"
                    "<mainLogTree uiViewShow_2=\"0\"/></appDataTree>");
    // The disk now differs from what this instance loaded in two places it never touched.
    data().getGlobalTree().setProperty(IDs::phone, "222", nullptr);
    // The save merges this instance's single change into the file as it now stands, so the other
    // window's studio name and hidden view survive.
    delete AMX2Data::getInstance();

    EXPECT_TRUE(storedText().contains("studioName=\"Studio B\"")) << storedText();
    EXPECT_TRUE(storedText().contains("phone=\"222\"")) << storedText();
    EXPECT_TRUE(storedText().contains("uiViewShow_2=\"0\"")) << storedText();

    // Nothing changed: nothing is written, not even the factory values.
    const auto before = storedText();
    // Only creates the instance, which loads the file and changes nothing.
    data().getGlobalTree();
    delete AMX2Data::getInstance();
    EXPECT_EQ(storedText(), before);
}

TEST_F(AMX2DataTest, OutlandishStoredValuesAreCappedAsTheyAreRead)
{
    juce::String layout = "<TABLELAYOUT sortedCol=\"0\" sortForwards=\"1\">";
    // Builds a layout of 5000 column entries whose ids repeat 0 to 39.
    for (int i = 0; i < 5000; ++i)
        layout << "<COLUMN id=\"" << (i % 40) << "\" visible=\"1\" width=\"50\"/>";
    layout << "</TABLELAYOUT>";
    juce::ValueTree stored(IDs::appDataTree);
    stored.appendChild(juce::ValueTree(IDs::globalTree, { { IDs::searchLevel, 1000000 } }), nullptr);
    stored.appendChild(juce::ValueTree(IDs::tableTree, { { IDs::tableListLayout, layout } }), nullptr);
    writeStoredTree(stored.toXmlString());

    // A searchLevel of 1000000 is capped to 4 as it is read.
    EXPECT_EQ((int) data().getGlobalTree()[IDs::searchLevel], 4);
    // The capped layout must still parse, and only numColumns of the 5000 entries remain.
    const auto kept = juce::parseXML(data().getTableTree()[IDs::tableListLayout].toString());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getNumChildElements(), numColumns);
}

TEST(MergeValueTree, PropertiesGoOverChildrenMergeAndNewChildrenMoveIn)
{
    juce::ValueTree destination("root", { { "a", 1 }, { "keep", "yes" } },
                                { juce::ValueTree("child", { { "x", 1 }, { "y", 2 } }) });
    juce::ValueTree source("root", { { "a", 5 }, { "b", 6 } },
                           { juce::ValueTree("child", { { "x", 9 } }, { juce::ValueTree("grandchild") }),
                             juce::ValueTree("extra", { { "z", 3 } }) });

    // Source properties overwrite ("a" from 1 to 5) or add ("b"), destination-only ones stay
    // ("keep"), a child of the same name merges recursively (x from 1 to 9, y kept, grandchild
    // added), and an unmatched child ("extra") moves in.
    mergeValueTree(destination, source, nullptr);
    EXPECT_EQ((int) destination["a"], 5);
    EXPECT_EQ((int) destination["b"], 6);
    EXPECT_EQ(destination["keep"].toString(), "yes");
    const auto child = destination.getChildWithName("child");
    EXPECT_EQ((int) child["x"], 9);
    EXPECT_EQ((int) child["y"], 2);
    EXPECT_TRUE(child.getChildWithName("grandchild").isValid());
    EXPECT_EQ((int) destination.getChildWithName("extra")["z"], 3);
    // Matching by name gives two children, not a second "child".
    EXPECT_EQ(destination.getNumChildren(), 2);
    // A tree has one parent: what moved in left the source.
    EXPECT_FALSE(source.getChildWithName("extra").isValid());
}
