/*
 * Loads, guards and saves the application's settings tree. The constructor refuses a settings path
 * that is not a regular file and sets aside a file that is oversized or nested too deep. It then
 * opens a PropertiesFile on the path, builds appDataTree with its three children, applies factory
 * values and default presets, and merges what was stored on top before it starts listening. Each
 * later change to the tree is recorded as a Change keyed by its path of types. The 3000 ms timer
 * and the destructor call saveSettings, which rereads the file under a folder lock and writes only
 * those recorded changes into it.
 */
#include "AMX2Data.h"

#include "AppFolders.h"
#include "IDs.h"
#include "ValueCatalogue.h"

#include "analysis/AudioFileDiscovery.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"

#include "AmpliscanFonts.h"

#include <VornLogger.h>

#include <set>

namespace
{
// Used as the folder name below the app-data, user-data and install folders, and as the settings
// file's base name.
const juce::String productName = "Ampliscan ZuDE";
// The single PropertiesFile key under which the whole appDataTree is stored as XML; a file without
// it is treated as holding nothing.
const juce::String settingsKey = "propId";
const juce::String presetExtension = AMX2Data::presetFileExtension;

// Set by getInstance on the first call, and cleared by the destructor only when it points at the
// object being destroyed.
AMX2Data* instance = nullptr;

// Settings are a few kilobytes; anything far larger or nested far deeper is damage, and the XML
// parser would follow deep nesting until the stack runs out.
constexpr juce::int64 largestSettingsFile = 16 * 1024 * 1024;
constexpr int deepestSettingsNesting = 256;

// Counts depth by scanning characters, without parsing: each '<' not followed by '/', '?' or '!'
// opens a level, and each "</" or "/>" closes one. For "<a><b/></a>" the depth goes 1, 2, 1, 0, so
// the result is 2.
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

// Why the properties file must not read this settings file (far too large, nested too deep for
// the XML parser), or nothing.
juce::String damageOf(const juce::File& file)
{
    // Size is checked first, so an oversized file is never loaded into a string for the depth
    // scan.
    if (file.getSize() > largestSettingsFile)
        return "is larger than " + juce::String(largestSettingsFile) + " bytes";
    if (xmlNestingDepth(file.loadFileAsString()) > deepestSettingsNesting)
        return "is nested deeper than " + juce::String(deepestSettingsNesting) + " levels";
    return {};
}

// A device or a pipe (or a link to one) in place of the settings file would be read for ever
// or block the start.
bool isRefusedSettingsPath(const juce::File& file)
{
    // Only a missing file or a regular file is accepted; any other kind the platform reports is
    // refused.
    const auto kind = Platform::stateOf(file).kind;
    return kind != Platform::FileKind::missing && kind != Platform::FileKind::regularFile;
}

// At most one entry per column the program knows: a stored layout of thousands of columns would
// make the table build them all.
void capTableLayout(juce::ValueTree& tableTree)
{
    const auto text = tableTree[IDs::tableListLayout].toString();
    auto layout = juce::parseXML(text);
    // A layout that does not parse, is not a TABLELAYOUT, or has no more children than numColumns
    // is left untouched.
    if (layout == nullptr || !layout->hasTagName("TABLELAYOUT") || layout->getNumChildElements() <= numColumns)
        return;
    std::set<int> seen;
    // The next entry is fetched before removal because removing an entry deletes it. With
    // numColumns 3 and ids 1, 2, 2, 4, 5, the duplicate 2 and then 5 (three already kept) are
    // removed, leaving 1, 2, 4.
    for (auto* entry = layout->getFirstChildElement(); entry != nullptr;)
    {
        auto* next = entry->getNextElement();
        if ((int) seen.size() >= numColumns || !entry->hasTagName("COLUMN")
            || !seen.insert(entry->getIntAttribute("id")).second)
            layout->removeChildElement(entry, true);
        entry = next;
    }
    juce::Logger::writeToLog("AMX2Data: the stored column layout was cut to " + juce::String(numColumns) + " columns");
    // When called from the constructor the listener is not attached yet, so this rewrite is not
    // recorded as a change.
    tableTree.setProperty(IDs::tableListLayout, layout->toString(juce::XmlElement::TextFormat().singleLine()), nullptr);
}

// Follows the path of child types from tree, taking the first child of each type. With create,
// missing steps are appended without undo; otherwise a missing step gives an invalid tree. An
// empty path returns tree itself.
juce::ValueTree childOnPath(juce::ValueTree tree, const juce::Array<juce::Identifier>& path, bool create)
{
    for (const auto& type : path)
    {
        auto child = tree.getChildWithName(type);
        if (!child.isValid())
        {
            if (!create)
                return {};
            child = juce::ValueTree(type);
            tree.appendChild(child, nullptr);
        }
        tree = child;
    }
    return tree;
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
            // Detached first because a ValueTree is appended only when it has no parent; the
            // source loses the child even though it is passed as const, since ValueTrees share
            // their data.
            child.getParent().removeChild(child, nullptr);
            destination.appendChild(child, undo);
        }
    }
}

AMX2Data* AMX2Data::getInstance()
{
    // The first call constructs the object, which loads the settings; later calls return the same
    // pointer.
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
    // A refused path leaves persistent false: the PropertiesFile gets an empty File, so nothing is
    // read, and saveSettings returns at once.
    persistent = !isRefusedSettingsPath(file);
    if (!persistent)
    {
        juce::Logger::writeToLog("AMX2Data: ERROR settings file is not a regular file: " + file.getFullPathName());
        tell("The settings file " + file.getFullPathName()
             + " is not a regular file (a device, a pipe or a link to one). The factory settings are used, and "
               "changes are not saved.");
    }
    else if (file.existsAsFile())
    {
        // Damaged files are moved aside before the PropertiesFile opens, so its parser never reads
        // them.
        if (const auto damage = damageOf(file); damage.isNotEmpty())
        {
            juce::Logger::writeToLog("AMX2Data: ERROR settings file " + damage);
            setAsideDamagedFile(damage);
        }
    }
    settingsFile =
        std::make_unique<juce::PropertiesFile>(persistent ? file : juce::File(), juce::PropertiesFile::Options());
    // A non-empty file without the key is moved aside only when the PropertiesFile reports it
    // invalid; otherwise it stays in place.
    if (persistent && file.getSize() > 0 && !settingsFile->containsKey(settingsKey))
    {
        juce::Logger::writeToLog("AMX2Data: ERROR settings file could not be read: " + file.getFullPathName());
        if (!settingsFile->isValidFile())
            setAsideDamagedFile("could not be read");
    }

    // The children are attached before defaults are applied, because applyFactoryValues looks them
    // up with getOrCreateChildWithName and so fills these same objects.
    appDataTree = juce::ValueTree(IDs::appDataTree);
    globalTree = juce::ValueTree(IDs::globalTree);
    mainLogTree = juce::ValueTree(IDs::mainLogTree);
    tableTree = juce::ValueTree(IDs::tableTree);
    appDataTree.appendChild(globalTree, undoManager);
    appDataTree.appendChild(mainLogTree, undoManager);
    appDataTree.appendChild(tableTree, undoManager);

    buildValueColumns();
    auto* logger = dynamic_cast<VornLogger*>(juce::Logger::getCurrentLogger());
    mainLogPresetManager = std::make_unique<ValueTreePresetManager>(
        mainLogTree, getMainLogPresetFolder(), presetExtension, logger, "", getUserMainLogPresetFolder());
    tableLayoutPresetManager = std::make_unique<ValueTreePresetManager>(
        tableTree, getTableLayoutPresetFolder(), presetExtension, logger, "", getUserTableLayoutPresetFolder());
    // Factory values come first, then the default presets over them, and the stored settings merge
    // last so that they win over both.
    setDefaults();
    // A missing key returns false without storedTreeDamaged; only a key whose tree is unusable
    // sends the file aside.
    if (!loadSettings() && storedTreeDamaged)
        setAsideDamagedFile("holds no settings");
    // Added only after loading, so the defaults, presets and merge above are not recorded as
    // changes and do not start a save.
    appDataTree.addListener(this);

    mediumTypeface = embeddedTypeface(AmpliscanFonts::RobotoMedium_ttf, AmpliscanFonts::RobotoMedium_ttfSize);
    boldTypeface = embeddedTypeface(AmpliscanFonts::RobotoBold_ttf, AmpliscanFonts::RobotoBold_ttfSize);
    monoTypeface = embeddedTypeface(AmpliscanFonts::DejaVuSansMono_ttf, AmpliscanFonts::DejaVuSansMono_ttfSize);
}

AMX2Data::~AMX2Data()
{
    // Cancels the pending delayed save; the direct save below writes the same changes.
    stopTimer();
    saveSettings();
    appDataTree.removeListener(this);
    settingsFile.reset(); // writes what is pending
    if (instance == this)
        instance = nullptr;
}

void AMX2Data::tell(const juce::String& message)
{
    messagesForTheUser.add(message);
}

juce::StringArray AMX2Data::takeMessagesForTheUser()
{
    // Hands out the queued messages and leaves the list empty, so each message is returned once.
    return std::exchange(messagesForTheUser, {});
}

// The user's settings are kept for a look, and the program starts with factory values.
void AMX2Data::setAsideDamagedFile(const juce::String& why)
{
    const auto file = getSettingsFileLocation();
    // Returns quietly when there is no file to move, so a second call neither logs nor tells the
    // user again.
    if (!file.existsAsFile())
        return;
    const auto aside = file.getSiblingFile(file.getFileName() + ".damaged");
    // Any earlier .damaged copy is deleted, so only the most recent damaged file is kept.
    aside.deleteFile();
    file.moveFileTo(aside);
    juce::Logger::writeToLog("AMX2Data: ERROR settings file " + why + "; moved to " + aside.getFullPathName());
    tell("The settings file was damaged and could not be read; it was kept as " + aside.getFullPathName()
         + ". The factory settings are used.");
}

bool AMX2Data::Change::operator<(const Change& other) const
{
    // Orders by path length, then type names, then property name. Equal path and property compare
    // equal, so the set records repeated edits of one property once.
    if (path.size() != other.path.size())
        return path.size() < other.path.size();
    for (int i = 0; i < path.size(); ++i)
        if (path[i] != other.path[i])
            return path[i].toString() < other.path[i].toString();
    return property.toString() < other.property.toString();
}

void AMX2Data::noteChange(const juce::ValueTree& tree, const juce::Identifier& property)
{
    Change change;
    // Walks up to appDataTree, prepending each type; a change in globalTree gets the path
    // {globalTree}.
    for (auto t = tree; t.isValid() && t != appDataTree; t = t.getParent())
        change.path.insert(0, t.getType());
    change.property = property;
    changes.insert(change);
    // Every change restarts the countdown, so a burst of changes is saved once, 3000 ms after the
    // last one.
    startTimer(3000);
}

void AMX2Data::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    noteChange(tree, property);
}

void AMX2Data::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&)
{
    // Child changes are recorded on the parent with an empty property, which makes saving copy its
    // whole content.
    noteChange(parent, {});
}

void AMX2Data::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int)
{
    noteChange(parent, {});
}

void AMX2Data::valueTreeChildOrderChanged(juce::ValueTree& parent, int, int)
{
    noteChange(parent, {});
}

void AMX2Data::valueTreeParentChanged(juce::ValueTree& tree)
{
    // A tree that has just lost its parent is skipped, as there is no parent left to name.
    if (tree.getParent().isValid())
        noteChange(tree.getParent(), {});
}

void AMX2Data::timerCallback()
{
    stopTimer();
    saveSettings();
}

void AMX2Data::applyChangesTo(juce::ValueTree& stored) const
{
    for (const auto& change : changes)
    {
        const auto ours = childOnPath(appDataTree, change.path, false);
        // Missing trees are created in the stored copy, so a change to a tree written by another
        // instance still lands.
        auto theirs = childOnPath(stored, change.path, true);
        // An empty property replaces the stored tree's properties and children with a copy of
        // ours, or empties it when ours no longer exists. Otherwise one property is set, or
        // removed when we removed it.
        if (change.property.isNull())
            theirs.copyPropertiesAndChildrenFrom(ours.isValid() ? ours.createCopy() : juce::ValueTree(theirs.getType()),
                                                 nullptr);
        else if (ours.hasProperty(change.property))
            theirs.setProperty(change.property, ours[change.property], nullptr);
        else
            theirs.removeProperty(change.property, nullptr);
    }
}

void AMX2Data::saveSettings()
{
    // Nothing is written when the path was refused or nothing has changed since the last
    // successful save.
    if (!persistent || changes.empty())
        return;

    const auto file = settingsFile->getFile();
    // Another instance saving at the same moment waits, so that neither loses the other's changes.
    const Platform::FolderLock lock(file.getParentDirectory());

    // What another instance wrote meanwhile stays; only this instance's changes go over it.
    juce::ValueTree stored;
    // A file that grew too large or too deep is not reread; stored then stays invalid, and the
    // whole current tree is written.
    if (file.existsAsFile() && damageOf(file).isEmpty())
    {
        // The in-memory properties are cleared before the reload, so they hold only what the file
        // holds now.
        settingsFile->getAllProperties().clear();
        settingsFile->reload();
        if (const auto xml = settingsFile->getXmlValue(settingsKey))
            stored = juce::ValueTree::fromXml(*xml);
    }
    if (stored.isValid() && stored.getType() == IDs::appDataTree)
        applyChangesTo(stored);
    else
        stored = appDataTree.createCopy();

    if (const auto xml = stored.createXml())
        settingsFile->setValue(settingsKey, xml.get());
    // Changes are cleared only on success, so after a failed write the same changes are tried
    // again at the next save.
    if (settingsFile->saveIfNeeded())
    {
        changes.clear();
        return;
    }
    juce::Logger::writeToLog("AMX2Data: ERROR settings could not be written to " + file.getFullPathName());
    // The user is told only of the first failure; later failures are only logged.
    if (!std::exchange(toldWriteFailure, true))
        tell("The settings could not be saved to " + file.getFullPathName()
             + " (is the folder read-only or the disk full?). Changes made now are lost when the program "
               "closes.");
}

bool AMX2Data::loadSettings()
{
    if (!settingsFile->containsKey(settingsKey))
        return false;

    const auto xml = settingsFile->getXmlValue(settingsKey);
    if (xml == nullptr)
    {
        juce::Logger::writeToLog("AMX2Data: ERROR loading xml from PropertiesFile");
        storedTreeDamaged = true;
        return false;
    }
    const auto loaded = juce::ValueTree::fromXml(*xml);
    if (!loaded.isValid() || loaded.getType() != IDs::appDataTree)
    {
        juce::Logger::writeToLog("AMX2Data :: ERROR loaded ValueTree is invalid");
        storedTreeDamaged = true;
        return false;
    }
    mergeValueTree(appDataTree, loaded, undoManager);

    // Capped as read: the window offers four levels, and a huge level is damage.
    const int level = globalTree[IDs::searchLevel];
    const auto deepest = AudioFileDiscovery::windowSearchDepthLimit;
    if (level < 0 || level > deepest)
        globalTree.setProperty(IDs::searchLevel, juce::jlimit(0, deepest, level), undoManager);
    capTableLayout(tableTree);
    return true;
}

void AMX2Data::applyFactoryValues(juce::ValueTree& appData, juce::UndoManager* undo)
{
    // getOrCreateChildWithName fills existing children, or adds them to a bare tree such as
    // createFactorySettings passes.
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
    // Looks at the disk on each call, so the factory folder is whichever of desktop, documents or
    // home exists then.
    g.setProperty(IDs::loadedAlternateLogFolder, getDefaultLogFolder().getFullPathName(), undo);
    g.setProperty(IDs::loadedAudioFolder, juce::String(), undo);
    g.setProperty(IDs::loadedAudioFile, juce::String(), undo);
    g.setProperty(IDs::studioName, juce::String(), undo);
    g.setProperty(IDs::engineerName, juce::String(), undo);
    g.setProperty(IDs::email, juce::String(), undo);
    g.setProperty(IDs::phone, juce::String(), undo);

    auto mainLog = appData.getOrCreateChildWithName(IDs::mainLogTree, undo);
    for (int type = 0; type < numMeasurementTypes; ++type)
        mainLog.setProperty(IDs::uiViewShowId(type), true, undo);
    // The empty layout does not parse, so capTableLayout leaves it alone.
    appData.getOrCreateChildWithName(IDs::tableTree, undo).setProperty(IDs::tableListLayout, juce::String(), undo);
}

juce::ValueTree AMX2Data::createFactorySettings()
{
    juce::ValueTree appData(IDs::appDataTree);
    applyFactoryValues(appData, nullptr);
    // Presets are read from the install folder only; when readPresetFile gives an invalid tree,
    // that tree keeps its factory values.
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
    // The studio block heads every log, and the folders and paths name the user's own places:
    // they are the user's data, not preferences.
    const juce::Identifier keptProperties[] = {
        IDs::studioName,      IDs::engineerName,     IDs::email, IDs::phone, IDs::loadedAlternateLogFolder,
        IDs::loadedAudioFile, IDs::loadedAudioFolder
    };
    // Only properties present now are kept, so one that was never set is not written back as
    // empty.
    juce::NamedValueSet kept;
    for (const auto& property : keptProperties)
        if (globalTree.hasProperty(property))
            kept.set(property, globalTree[property]);

    // With the file gone, the next save finds nothing to merge into and writes the whole current
    // tree.
    settingsFile->getFile().deleteFile();
    setDefaults();
    // Set back after setDefaults, which blanks these properties.
    for (const auto& entry : kept)
        globalTree.setProperty(entry.name, entry.value, undoManager);
}

void AMX2Data::buildValueColumns()
{
    columnFont = juce::Font(12.0f, juce::Font::plain);
    columnsTree = buildValueColumnsTree(columnFont);
}

juce::Font AMX2Data::getLogFont() const
{
    // The monospaced embedded face, with kerning reset to zero.
    return juce::Font(monoTypeface).withHeight(13.0f).withExtraKerningFactor(0.0f);
}
