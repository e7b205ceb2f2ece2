#include "AMX2Data.h"

#include "AppFolders.h"
#include "IDs.h"
#include "ValueCatalogue.h"

#include "AmpliscanFonts.h"

#include <VornLogger.h>

namespace
{
const juce::String productName = "Ampliscan ZuDE";
const juce::String settingsKey = "propId";
const juce::String presetExtension = AMX2Data::presetFileExtension;

AMX2Data* instance = nullptr;

// Settings are a few kilobytes; anything far larger or nested far deeper is damage, and the XML
// parser would follow deep nesting until the stack runs out.
constexpr juce::int64 largestSettingsFile = 16 * 1024 * 1024;
constexpr int deepestSettingsNesting = 256;

int xmlNestingDepth(const juce::String& text)
{
    int depth = 0, deepest = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p == '<')
        {
            const auto next = *(p + 1);
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = std::max(deepest, ++depth);
        }
        else if (*p == '/' && *(p + 1) == '>')
            --depth;
    }
    return deepest;
}

// A settings file the properties file must not read is moved aside, so that the user's old
// settings are kept for a look and the program starts with factory values.
void setAsideIfDamaged(const juce::File& file)
{
    if (!file.existsAsFile())
        return;
    juce::String problem;
    if (file.getSize() > largestSettingsFile)
        problem = "is larger than " + juce::String(largestSettingsFile) + " bytes";
    else if (xmlNestingDepth(file.loadFileAsString()) > deepestSettingsNesting)
        problem = "is nested deeper than " + juce::String(deepestSettingsNesting) + " levels";
    if (problem.isEmpty())
        return;

    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    aside.deleteFile();
    file.moveFileTo(aside);
    juce::Logger::writeToLog("AMX2Data: ERROR settings file " + problem + "; moved to " + aside.getFullPathName());
}

juce::Typeface::Ptr embeddedTypeface(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, (size_t) size);
}
} // namespace

void mergeValueTree(juce::ValueTree& destination, const juce::ValueTree& source, juce::UndoManager* undo)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName(i);
        destination.setProperty(name, source[name], undo);
    }

    // Moving a child out of the source shortens it: walk a copy of the list.
    std::vector<juce::ValueTree> children;
    for (const auto& child : source)
        children.push_back(child);
    for (auto& child : children)
    {
        auto counterpart = destination.getChildWithName(child.getType());
        if (counterpart.isValid())
            mergeValueTree(counterpart, child, nullptr);
        else
        {
            child.getParent().removeChild(child, nullptr);
            destination.appendChild(child, undo);
        }
    }
}

AMX2Data* AMX2Data::getInstance()
{
    if (instance == nullptr)
        instance = new AMX2Data();
    return instance;
}

juce::File AMX2Data::getMainLogPresetFolder()
{
    return getInstallFolder(productName).getChildFile("Presets").getChildFile("Main Log");
}

juce::File AMX2Data::getTableLayoutPresetFolder()
{
    return getInstallFolder(productName).getChildFile("Presets").getChildFile("Folder Log");
}

juce::File AMX2Data::getUserMainLogPresetFolder()
{
    return getUserDataFolder(productName).getChildFile("Presets").getChildFile("Main Log");
}

juce::File AMX2Data::getUserTableLayoutPresetFolder()
{
    return getUserDataFolder(productName).getChildFile("Presets").getChildFile("Folder Log");
}

juce::File AMX2Data::getSettingsFileLocation()
{
    return getAppDataFolder(productName).getChildFile("Settings").getChildFile(productName + ".settings");
}

AMX2Data::AMX2Data()
{
    const auto file = getSettingsFileLocation();
    setAsideIfDamaged(file);
    settingsFile = std::make_unique<juce::PropertiesFile>(file, juce::PropertiesFile::Options());
    if (file.getSize() > 0 && !settingsFile->containsKey(settingsKey))
        juce::Logger::writeToLog("AMX2Data: ERROR settings file could not be read: " + file.getFullPathName());

    appDataTree = juce::ValueTree(IDs::appDataTree);
    globalTree = juce::ValueTree(IDs::globalTree);
    mainLogTree = juce::ValueTree(IDs::mainLogTree);
    tableTree = juce::ValueTree(IDs::tableTree);
    commandTree = juce::ValueTree(IDs::commandTree);
    appDataTree.appendChild(globalTree, undoManager);
    appDataTree.appendChild(mainLogTree, undoManager);
    appDataTree.appendChild(tableTree, undoManager);

    buildValueColumns();
    auto* logger = dynamic_cast<VornLogger*>(juce::Logger::getCurrentLogger());
    mainLogPresetManager = std::make_unique<ValueTreePresetManager>(
        mainLogTree, getMainLogPresetFolder(), presetExtension, logger, "", getUserMainLogPresetFolder());
    tableLayoutPresetManager = std::make_unique<ValueTreePresetManager>(
        tableTree, getTableLayoutPresetFolder(), presetExtension, logger, "", getUserTableLayoutPresetFolder());
    setDefaults();
    loadSettings();
    appDataTree.addListener(this);

    mediumTypeface = embeddedTypeface(AmpliscanFonts::RobotoMedium_ttf, AmpliscanFonts::RobotoMedium_ttfSize);
    boldTypeface = embeddedTypeface(AmpliscanFonts::RobotoBold_ttf, AmpliscanFonts::RobotoBold_ttfSize);
    monoTypeface = embeddedTypeface(AmpliscanFonts::DejaVuSansMono_ttf, AmpliscanFonts::DejaVuSansMono_ttfSize);
}

AMX2Data::~AMX2Data()
{
    saveSettings();
    appDataTree.removeListener(this);
    settingsFile.reset(); // writes what is pending
    if (instance == this)
        instance = nullptr;
}

void AMX2Data::saveSettings()
{
    if (const auto xml = appDataTree.createXml())
        settingsFile->setValue(settingsKey, xml.get());
}

bool AMX2Data::loadSettings()
{
    if (!settingsFile->containsKey(settingsKey))
        return false;

    const auto xml = settingsFile->getXmlValue(settingsKey);
    if (xml == nullptr)
    {
        juce::Logger::writeToLog("AMX2Data: ERROR loading xml from PropertiesFile");
        return false;
    }
    const auto loaded = juce::ValueTree::fromXml(*xml);
    if (!loaded.isValid() || loaded.getType() != IDs::appDataTree)
    {
        juce::Logger::writeToLog("AMX2Data :: ERROR loaded ValueTree is invalid");
        return false;
    }
    mergeValueTree(appDataTree, loaded, undoManager);
    return true;
}

void AMX2Data::applyFactoryValues(juce::ValueTree& appData, juce::UndoManager* undo)
{
    auto g = appData.getOrCreateChildWithName(IDs::globalTree, undo);
    g.setProperty(IDs::dragNdropAutoAnalyze, true, undo);
    g.setProperty(IDs::searchFoldersRecursively, false, undo);
    g.setProperty(IDs::searchLevel, 3, undo);
    g.setProperty(IDs::exportFormat, 0, undo);
    g.setProperty(IDs::createLogFileAutomatically, true, undo);
    g.setProperty(IDs::openLogFileAfterAnalysis, true, undo);
    g.setProperty(IDs::writeLogFileToExternalFolder, false, undo);
    g.setProperty(IDs::analyzeFile, true, undo);
    g.setProperty(IDs::editorWidth, 816, undo);
    g.setProperty(IDs::editorHeight, 588, undo);
    g.setProperty(IDs::prefWindowWidth, 655, undo);
    g.setProperty(IDs::prefWindowHeight, 420, undo);
    g.setProperty(IDs::listViewWindowWidth, 830, undo);
    g.setProperty(IDs::listViewWindowHeight, 358, undo);
    g.setProperty(IDs::loadedAlternateLogFolder,
                  juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getFullPathName(), undo);
    g.setProperty(IDs::loadedAudioFolder, juce::String(), undo);
    g.setProperty(IDs::loadedAudioFile, juce::String(), undo);
    g.setProperty(IDs::studioName, juce::String(), undo);
    g.setProperty(IDs::engineerName, juce::String(), undo);
    g.setProperty(IDs::email, juce::String(), undo);
    g.setProperty(IDs::phone, juce::String(), undo);

    auto mainLog = appData.getOrCreateChildWithName(IDs::mainLogTree, undo);
    for (int type = 0; type < numMeasurementTypes; ++type)
        mainLog.setProperty(IDs::uiViewShowId(type), true, undo);
    appData.getOrCreateChildWithName(IDs::tableTree, undo).setProperty(IDs::tableListLayout, juce::String(), undo);
}

juce::ValueTree AMX2Data::createFactorySettings()
{
    juce::ValueTree appData(IDs::appDataTree);
    applyFactoryValues(appData, nullptr);
    for (auto [tree, preset] :
         { std::pair { IDs::mainLogTree,
                       getMainLogPresetFolder().getChildFile(juce::String(defaultMainLogPreset) + presetExtension) },
           std::pair { IDs::tableTree, getTableLayoutPresetFolder().getChildFile(juce::String(defaultTableLayoutPreset)
                                                                                 + presetExtension) } })
    {
        const auto stored = ValueTreePresetManager::readPresetFile(preset);
        if (stored.isValid())
            appData.getChildWithName(tree).copyPropertiesFrom(stored, nullptr);
    }
    return appData;
}

void AMX2Data::setDefaults()
{
    applyFactoryValues(appDataTree, undoManager);
    mainLogPresetManager->loadPresetByName(defaultMainLogPreset);
    tableLayoutPresetManager->loadPresetByName(defaultTableLayoutPreset);
}

void AMX2Data::resetToFactorySettings()
{
    settingsFile->getFile().deleteFile();
    setDefaults();
}

void AMX2Data::buildValueColumns()
{
    columnFont = juce::Font(12.0f, juce::Font::plain);
    columnsTree = buildValueColumnsTree(columnFont);
}

juce::Font AMX2Data::getLogFont() const
{
    return juce::Font(monoTypeface).withHeight(13.0f).withExtraKerningFactor(0.0f);
}
