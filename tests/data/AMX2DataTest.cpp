// The settings: factory values, what a stored file changes, when it is written, and what a
// damaged file does.
#include "CapturingLogger.h"
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{

// A fresh settings object in a fresh home folder for each test.
class AMX2DataTest : public ::testing::Test
{
protected:
    ~AMX2DataTest() override { delete AMX2Data::getInstance(); }

    AMX2Data& data() { return *AMX2Data::getInstance(); }

    static void writeStoredTree(const juce::String& xmlText)
    {
        const auto file = AMX2Data::getSettingsFileLocation();
        file.getParentDirectory().createDirectory();
        juce::PropertiesFile properties(file, {});
        properties.setValue("propId", juce::parseXML(xmlText).get());
        properties.saveIfNeeded();
    }

    static juce::String storedText() { return AMX2Data::getSettingsFileLocation().loadFileAsString(); }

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
    EXPECT_EQ(g[IDs::loadedAlternateLogFolder].toString(),
              juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getFullPathName());
    EXPECT_TRUE(g[IDs::loadedAudioFile].isString());
    EXPECT_EQ(g[IDs::studioName].toString(), "");
    for (int type = 0; type < 10; ++type)
        EXPECT_TRUE((bool) data().getMainLogTree()[IDs::uiViewShowId(type)]);
    // The factory presets: every report row, and the ten columns a mastering engineer checks first.
    const auto layout = data().getTableTree()[IDs::tableListLayout].toString();
    EXPECT_TRUE(layout.startsWith("<TABLELAYOUT"));
    EXPECT_EQ(juce::StringArray::fromTokens(layout.replace("visible=\"1\"", "|"), "|", "").size() - 1, 10);
    EXPECT_EQ(juce::File(data().getTableTree()["currentLoadedPresetId"].toString()).getFileName(),
              "01 Modern Mastering Essentials (default).amx2p");
    EXPECT_EQ(juce::File(data().getMainLogTree()["currentLoadedPresetId"].toString()).getFileName(),
              "01 Everything (default).amx2p");
    EXPECT_EQ(data().getColumnsTree().getNumChildren(), 26);
    EXPECT_EQ(data().getCommandTree().getType(), IDs::commandTree);
}

TEST_F(AMX2DataTest, StoredValuesGoOverTheFactoryValuesAndUnknownChildrenAreKept)
{
    writeStoredTree("<appDataTree><globalTree exportFormat=\"1\" studioName=\"Studio B\"/>"
                    "<mainLogTree uiViewShow_3=\"0\"><futureRows kept=\"1\"/></mainLogTree>"
                    "<futureTree answer=\"42\"/></appDataTree>");

    auto& g = data().getGlobalTree();
    EXPECT_EQ((int) g[IDs::exportFormat], 1);
    EXPECT_EQ(g[IDs::studioName].toString(), "Studio B");
    EXPECT_EQ((int) g[IDs::searchLevel], 3); // not stored: the factory value stays
    EXPECT_FALSE((bool) data().getMainLogTree()[IDs::uiViewShowId(3)]);
    EXPECT_TRUE((bool) data().getMainLogTree()[IDs::uiViewShowId(4)]);
    EXPECT_EQ((int) data().getAppDataTree().getChildWithName("futureTree")["answer"], 42);
    EXPECT_TRUE(data().getMainLogTree().getChildWithName("futureRows").isValid());

    // Written back with the next save.
    g.setProperty(IDs::phone, "123", nullptr);
    delete AMX2Data::getInstance();
    EXPECT_TRUE(storedText().contains("futureTree"));
    EXPECT_TRUE(storedText().contains("futureRows"));
    EXPECT_TRUE(storedText().contains("phone=\"123\""));
}

TEST_F(AMX2DataTest, OneChangeIsWrittenOnceWithinThreeSecondsOrAtExit)
{
    data().getGlobalTree().setProperty(IDs::engineerName, "Ann", nullptr);
    EXPECT_TRUE(data().getSettingsFile().needsToBeSaved());
    EXPECT_FALSE(storedText().contains("Ann"));

    runMessageLoop(3300);
    EXPECT_FALSE(data().getSettingsFile().needsToBeSaved());
    EXPECT_TRUE(storedText().contains("engineerName=\"Ann\""));
    const auto written = AMX2Data::getSettingsFileLocation().getLastModificationTime();

    // Nothing changed since: nothing more is written.
    runMessageLoop(3300);
    EXPECT_EQ(AMX2Data::getSettingsFileLocation().getLastModificationTime(), written);

    // A change just before exit is not lost.
    data().getGlobalTree().setProperty(IDs::engineerName, "Bo", nullptr);
    delete AMX2Data::getInstance();
    EXPECT_TRUE(storedText().contains("engineerName=\"Bo\""));
}

TEST_F(AMX2DataTest, ResetDeletesTheFileAndRestoresFactoryValues)
{
    data().getGlobalTree().setProperty(IDs::searchLevel, 1, nullptr);
    data().saveSettings();
    data().getSettingsFile().saveIfNeeded();
    ASSERT_TRUE(AMX2Data::getSettingsFileLocation().existsAsFile());

    const auto presetsBefore =
        AMX2Data::getMainLogPresetFolder().findChildFiles(juce::File::findFiles, true).size()
        + AMX2Data::getTableLayoutPresetFolder().findChildFiles(juce::File::findFiles, true).size();
    ASSERT_GT(presetsBefore, 0);

    data().resetToFactorySettings();
    EXPECT_FALSE(AMX2Data::getSettingsFileLocation().existsAsFile());
    EXPECT_EQ((int) data().getGlobalTree()[IDs::searchLevel], 3);
    EXPECT_EQ(AMX2Data::getMainLogPresetFolder().findChildFiles(juce::File::findFiles, true).size()
                  + AMX2Data::getTableLayoutPresetFolder().findChildFiles(juce::File::findFiles, true).size(),
              presetsBefore);
}

TEST_F(AMX2DataTest, ReportFontIsMonospacedAndThirteenHigh)
{
    const auto font = data().getLogFont();
    EXPECT_FLOAT_EQ(font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(font.getStringWidthFloat("iiiiii"), font.getStringWidthFloat("WWWWWW"));
    for (const auto& typeface : { data().getMediumTypeface(), data().getBoldTypeface(), data().getMonoTypeface() })
        EXPECT_NE(typeface, nullptr);
}

TEST_F(AMX2DataTest, DamagedSettingsFilesLeaveFactoryValuesAndSaySo)
{
    struct Case
    {
        const char* name;
        std::function<void()> write;
        const char* logLine;
    };
    const auto file = AMX2Data::getSettingsFileLocation();
    const auto writeRaw = [file](const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    };
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";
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
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.write();
        CapturingLogger logger;
        EXPECT_EQ((int) data().getGlobalTree()[IDs::searchLevel], 3);
        EXPECT_EQ((int) data().getGlobalTree()[IDs::editorWidth], 816);
        EXPECT_TRUE(logger.lines.joinIntoString("\n").contains(c.logLine)) << logger.lines.joinIntoString("\n");
        delete AMX2Data::getInstance();
        file.deleteFile();
    }
}

TEST(MergeValueTree, PropertiesGoOverChildrenMergeAndNewChildrenMoveIn)
{
    juce::ValueTree destination("root", { { "a", 1 }, { "keep", "yes" } },
                                { juce::ValueTree("child", { { "x", 1 }, { "y", 2 } }) });
    juce::ValueTree source("root", { { "a", 5 }, { "b", 6 } },
                           { juce::ValueTree("child", { { "x", 9 } }, { juce::ValueTree("grandchild") }),
                             juce::ValueTree("extra", { { "z", 3 } }) });

    mergeValueTree(destination, source, nullptr);
    EXPECT_EQ((int) destination["a"], 5);
    EXPECT_EQ((int) destination["b"], 6);
    EXPECT_EQ(destination["keep"].toString(), "yes");
    const auto child = destination.getChildWithName("child");
    EXPECT_EQ((int) child["x"], 9);
    EXPECT_EQ((int) child["y"], 2);
    EXPECT_TRUE(child.getChildWithName("grandchild").isValid());
    EXPECT_EQ((int) destination.getChildWithName("extra")["z"], 3);
    EXPECT_EQ(destination.getNumChildren(), 2);
    // A tree has one parent: what moved in left the source.
    EXPECT_FALSE(source.getChildWithName("extra").isValid());
}
