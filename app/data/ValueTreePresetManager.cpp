/*
 * Binds a ValueTree to preset XML files in a factory folder and an optional user folder, whose
 * groups are listed one level deep. Two directory listings supply the entries: a low-priority
 * thread scans them, and they are refreshed whenever the folder watcher reports a change. Loading
 * checks a file, copies its properties only when the root types match, and stores the file's path
 * in the tree's currentLoadedPresetId property. A path set there from outside is resolved to an
 * installed file. ComboBoxAttachment rebuilds a combo box menu from the listings on every change
 * and loads the chosen item by its path-hash id.
 */
#include "ValueTreePresetManager.h"

#include <VornLogger.h>

namespace
{
void replayProperties(juce::ValueTree& tree, juce::ValueTree::Listener& listener)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        listener.valueTreePropertyChanged(tree, tree.getPropertyName(i));
    for (auto child : tree)
        replayProperties(child, listener);
}
} // namespace

// The order matters. Folders are created before they are listed, and the listings exist before the
// initial preset loads. The state is listened to only after that load, then every property is
// replayed so that a path already stored in the tree is resolved.
ValueTreePresetManager::ValueTreePresetManager(juce::ValueTree stateToManage, const juce::File& folder,
                                               const juce::String& extension, VornLogger* diagnosticLogger,
                                               const juce::String& initialPresetName, const juce::File& userFolder)
    : state(std::move(stateToManage)), fileExtension(extension), logger(diagnosticLogger),
      scanThread("Ampliscan ZuDE: Preset Manager File Scanning"), fileFilter("*" + extension, "*", "Preset Files"),
      presetList(&fileFilter, scanThread), userPresetList(&fileFilter, scanThread), presetFolder(folder),
      userPresetFolder(userFolder)
{
    log("ctor");
    // Missing folders are created and an unset folder is skipped. A failure is only logged, after
    // which the isDirectory checks leave that folder out.
    for (const auto& f : { presetFolder, userPresetFolder })
        if (f != juce::File() && !f.exists())
            if (const auto result = f.createDirectory(); result.failed())
                log("ERROR preset dir does not exist & could not be created: " + f.getFullPathName() + ": "
                    + result.getErrorMessage());

    // Without either folder there is no watching and no scan thread. setDirectory's two true flags
    // list both the subfolders (the groups) and the files.
    if (presetFolder.isDirectory() || userPresetFolder.isDirectory())
    {
        watchFolderAndGroups();
        watcher.addListener(this);
        if (presetFolder.isDirectory())
            presetList.setDirectory(presetFolder, true, true);
        if (userPresetFolder.isDirectory())
            userPresetList.setDirectory(userPresetFolder, true, true);
        scanThread.startThread(juce::Thread::Priority::low);
    }

    // The initial name is looked up only at the top of the factory folder. A failure goes through
    // onError, which is called only if it is already set.
    if (initialPresetName.isNotEmpty())
        loadPreset(presetFolder.getChildFile(initialPresetName + fileExtension));

    state.addListener(this);
    replayProperties(state, *this);
    log("ctor end");
}

ValueTreePresetManager::~ValueTreePresetManager()
{
    log("dtor");
    watcher.removeListener(this);
    state.removeListener(this);
    scanThread.stopThread(5000);
    log("dtor end");
}

void ValueTreePresetManager::log(const juce::String& message) const
{
    if (logger != nullptr)
        logger->logMessage("ValueTreePresetManager: " + message);
}

// A case-insensitive path hash, so one file spelled with different case gets the same id. This id
// is both the combo box item id and what loadPresetById looks for.
int ValueTreePresetManager::presetId(const juce::File& file)
{
    return file.getFullPathName().toLowerCase().hashCode();
}

void ValueTreePresetManager::fail(const juce::String& logLine, const juce::String& message)
{
    log(logLine);
    if (onError != nullptr)
        onError(message);
}

juce::String ValueTreePresetManager::kindName() const
{
    return presetFolder.getFileName();
}

juce::File ValueTreePresetManager::getSaveFolder() const
{
    return userPresetFolder != juce::File() ? userPresetFolder : presetFolder;
}

void ValueTreePresetManager::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only a non-empty path matters. It is mapped to an installed file and made current without
    // loading its settings. setCurrentPreset writes the property while excluding this listener, so
    // this does not recurse.
    if (property == currentLoadedPresetId && tree[property].toString().isNotEmpty())
        setCurrentPreset(findInstalledCounterpart(juce::File(tree[property].toString())));
}

juce::File ValueTreePresetManager::findInstalledCounterpart(const juce::File& stored) const
{
    if (stored.existsAsFile())
        return stored;
    // Take a stored .../Mastering/Loud.ext that no longer exists, giving the group "Mastering".
    // The factory folder's Mastering/Loud.ext and then its top-level Loud.ext are tried. Failing
    // both, the first Loud.ext found anywhere below is remembered. The user folder's direct checks
    // still win over that name-only match, and the stored path is returned when nothing is found.
    const auto group = stored.getParentDirectory().getFileName();
    juce::File sameName;
    for (const auto& folder : { presetFolder, userPresetFolder })
    {
        if (!folder.isDirectory())
            continue;
        // In the same group first (or at the top when it was at the top of its folder).
        for (const auto& candidate : { folder.getChildFile(group).getChildFile(stored.getFileName()),
                                       folder.getChildFile(stored.getFileName()) })
            if (candidate.existsAsFile() && (candidate.getParentDirectory() == folder || group.isNotEmpty()))
                return candidate;
        if (sameName == juce::File())
            for (const auto& entry :
                 juce::RangedDirectoryIterator(folder, true, stored.getFileName(), juce::File::findFiles))
            {
                sameName = entry.getFile();
                break;
            }
    }
    return sameName != juce::File() ? sameName : stored;
}

// Groups are listed with their presets, so a change inside a group matters as much as one in the
// folder itself; groups made later are watched from their first change on.
void ValueTreePresetManager::watchFolderAndGroups()
{
    // This runs again on every change so that new groups join the watch. Only the folders and
    // their direct subfolders are watched.
    for (const auto& folder : { presetFolder, userPresetFolder })
    {
        if (!folder.isDirectory())
            continue;
        watcher.addFolder(folder);
        for (const auto& group :
             folder.findChildFiles(juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
            watcher.addFolder(group);
    }
}

void ValueTreePresetManager::folderChanged(const juce::File&)
{
    watchFolderAndGroups();
    // Both listings are rescanned, whichever folder changed.
    presetList.refresh();
    userPresetList.refresh();
    // A list whose folder is gone is emptied without a word from the list itself; its combo
    // boxes would go on offering presets that no longer exist.
    if (!presetFolder.isDirectory())
        presetList.sendChangeMessage();
    if (userPresetFolder != juce::File() && !userPresetFolder.isDirectory())
        userPresetList.sendChangeMessage();
}

void ValueTreePresetManager::setCurrentPreset(const juce::File& file)
{
    currentPreset = file;
    // A file with no name, such as an unset File, leaves the stored path alone. Listeners still
    // hear of the change synchronously, so combo boxes reselect before this returns.
    if (file.getFileNameWithoutExtension().isNotEmpty())
        state.setPropertyExcludingListener(this, currentLoadedPresetId, file.getFullPathName(), nullptr);
    sendSynchronousChangeMessage();
}

bool ValueTreePresetManager::loadPreset(const juce::File& file)
{
    log("loadPreset: " + file.getFullPathName());
    const auto cannotLoad = "The preset " + file.getFullPathName() + " could not be loaded: ";
    // The checks run in order: existence, the exact case-sensitive extension, XML, tree, root
    // type. Each failure logs, reports and returns false with the tree untouched.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        fail("loadPreset: ERROR does not exist as file", cannotLoad + "it does not exist.");
        return false;
    }
    if (file.getFileExtension() != fileExtension)
    {
        fail("loadPreset: ERROR does not have correct extension (" + fileExtension + ")",
             cannotLoad + "presets end in " + fileExtension + ".");
        return false;
    }
    const auto xml = juce::parseXML(file);
    if (xml == nullptr)
    {
        fail("loadPreset: ERROR could not parse XML", cannotLoad + "it is no preset file.");
        return false;
    }
    const auto loaded = juce::ValueTree::fromXml(*xml);
    if (!loaded.isValid())
    {
        fail("loadPreset: ERROR could not parse ValueTree from XML", cannotLoad + "it is no preset file.");
        return false;
    }
    // A preset of the other kind would replace every setting of this tree with foreign ones.
    if (loaded.getType() != state.getType())
    {
        fail("loadPreset: ERROR ValueTree does not have same type as state tree. Our tree: "
                 + state.getType().toString() + " theirTree: " + loaded.getType().toString(),
             cannotLoad + "it is not a " + kindName() + " preset.");
        return false;
    }

    // This replaces all top-level properties, removing those the preset lacks, and leaves child
    // trees as they are. A file saved by this class has no currentLoadedPresetId, so
    // setCurrentPreset then writes the new path.
    state.copyPropertiesFrom(loaded, nullptr);
    setCurrentPreset(file);
    return true;
}

juce::ValueTree ValueTreePresetManager::readPresetFile(const juce::File& file)
{
    // Reads any preset file into a tree without the type check; a missing or unparseable file
    // gives an invalid tree.
    if (!file.existsAsFile())
        return {};
    const auto xml = juce::parseXML(file);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

bool ValueTreePresetManager::loadPresetByName(const juce::String& name)
{
    // Looks only at the top of the factory folder, not in groups or the user folder.
    return loadPreset(presetFolder.getChildFile(name + fileExtension));
}

juce::Array<juce::File> ValueTreePresetManager::presetFilesIn(const juce::File& groupFolder) const
{
    auto files =
        groupFolder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*" + fileExtension);
    files.sort();
    return files;
}

juce::Array<juce::File> ValueTreePresetManager::listedEntries() const
{
    // Factory entries come before the user's, and a group present in both appears twice.
    juce::Array<juce::File> entries;
    // The listings guard each entry themselves: the scan thread may be refilling them.
    for (const auto* list : { &presetList, &userPresetList })
        for (int i = 0; i < list->getNumFiles(); ++i)
            entries.add(list->getFile(i));
    return entries;
}

bool ValueTreePresetManager::loadPresetById(int id)
{
    // Searches top-level files and one level into each group, factory first. The first id match is
    // loaded, and an id with no match returns false.
    for (const auto& entry : listedEntries())
    {
        if (entry.isDirectory())
        {
            for (const auto& file : presetFilesIn(entry))
                if (presetId(file) == id)
                    return loadPreset(file);
        }
        else if (presetId(entry) == id)
            return loadPreset(entry);
    }
    return false;
}

// The folder of the current preset when it is one of the user's; else the user's folder, where
// saving goes.
juce::File ValueTreePresetManager::dialogStartFolder() const
{
    const auto saveFolder = getSaveFolder();
    if (currentPreset == juce::File() || currentPreset.isDirectory())
        return saveFolder;
    // When no user folder is set, the current preset's own folder is used, whether it is a factory
    // folder or not.
    if (userPresetFolder != juce::File() && !currentPreset.isAChildOf(userPresetFolder))
        return saveFolder;
    return currentPreset.getParentDirectory();
}

bool ValueTreePresetManager::makeCopyOfCurrentPresetAndSaveAs(const juce::String& name)
{
    log("makeCopyOfCurrentPresetAndSaveAs: " + name);
    auto xml = state.createXml();
    if (xml == nullptr)
    {
        fail("makeCopyOfCurrentPresetAndSaveAs: ERROR could not create xml from state tree",
             "The preset could not be saved.");
        return false;
    }
    // The path attribute is dropped so that the file holds only settings; loading it sets the path
    // anew.
    xml->removeAttribute(currentLoadedPresetId);

    const auto saveFolder = getSaveFolder();
    // A failed createDirectory is not checked here; it shows up as a write failure below.
    if (!saveFolder.isDirectory())
        saveFolder.createDirectory();
    juce::File target;
    // A given name skips the dialog and may replace an existing file without asking.
    if (name.isNotEmpty())
        target = saveFolder.getChildFile(name);
    else
    {
        const auto startFolder = dialogStartFolder();
        // The dialog suggests the current preset's name, or "New Preset". getNonexistentChildFile
        // makes it unique with a bracketed number, such as "Loud (2)".
        const auto baseName = currentPreset == juce::File() || currentPreset.isDirectory()
                                  ? juce::String("New Preset")
                                  : currentPreset.getFileNameWithoutExtension();
        target = fileDialog({ "Save Preset", startFolder.getNonexistentChildFile(baseName, fileExtension, true),
                              "*" + fileExtension,
                              juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting });
        if (target == juce::File())
            return false;
    }

    // Whatever extension was typed is replaced: "Warm" and "Warm.xml" both become Warm plus
    // fileExtension.
    target = target.getParentDirectory().getChildFile(target.getFileNameWithoutExtension() + fileExtension);
    if (xml->writeTo(target))
    {
        setCurrentPreset(target);
        return true;
    }
    const bool writable = target.getParentDirectory().hasWriteAccess();
    fail("makeCopyOfCurrentPresetAndSaveAs: ERROR failed to write to file " + target.getFullPathName()
             + ". dir has write access: " + (writable ? "yes" : "no"),
         "The preset could not be saved as " + target.getFullPathName()
             + (writable ? "." : ": the folder may not be written to."));
    return false;
}

bool ValueTreePresetManager::showLoadPresetDialog()
{
    const auto file = fileDialog({ "Load Preset", dialogStartFolder(), "*" + fileExtension,
                                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles });
    if (file == juce::File())
        return false;
    return loadPreset(file);
}

void ValueTreePresetManager::setFileDialog(FileDialog dialog)
{
    // Any callable that returns a File can stand in for the native chooser; a null one restores
    // the native chooser.
    fileDialog = dialog != nullptr ? std::move(dialog) : FileDialog(showNativeFileDialog);
}

juce::File ValueTreePresetManager::showNativeFileDialog(const FileDialogRequest& request)
{
    juce::FileChooser chooser(request.title, request.initialFileOrFolder, request.filePatterns);
    return chooser.showDialog(request.flags, nullptr) ? chooser.getResult() : juce::File();
}

//==============================================================================
ValueTreePresetManager::ComboBoxAttachment::ComboBoxAttachment(ValueTreePresetManager& m, juce::ComboBox& box)
    : manager(m), comboBox(box)
{
    // The manager's messages change the selection and the listings' messages change the menu; both
    // rebuild it.
    manager.addChangeListener(this);
    manager.presetList.addChangeListener(this);
    manager.userPresetList.addChangeListener(this);
    comboBox.addListener(this);
    changeListenerCallback(nullptr);
}

ValueTreePresetManager::ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener(this);
    manager.userPresetList.removeChangeListener(this);
    manager.presetList.removeChangeListener(this);
    manager.removeChangeListener(this);
}

void ValueTreePresetManager::ComboBoxAttachment::changeListenerCallback(juce::ChangeBroadcaster*)
{
    auto* menu = comboBox.getRootMenu();
    menu->clear();

    // Files at the top in listing order, the factory's first; a group of one name is one sub-menu
    // holding the factory's presets, then the user's.
    const auto entries = manager.listedEntries();
    // Suppose the factory lists A.ext and a group Drums, and the user lists B.ext and a group
    // Drums. The top shows A then B, and one Drums sub-menu holds the factory's Drums presets,
    // then the user's. A group with no preset files gets no sub-menu.
    juce::StringArray groupNames;
    for (const auto& entry : entries)
        if (entry.isDirectory())
            groupNames.addIfNotAlreadyThere(entry.getFileName());
    for (const auto& entry : entries)
        if (!entry.isDirectory())
            menu->addItem(presetId(entry), entry.getFileNameWithoutExtension(), true, false);
    for (const auto& groupName : groupNames)
    {
        juce::PopupMenu group;
        for (const auto& entry : entries)
            if (entry.isDirectory() && entry.getFileName() == groupName)
                for (const auto& file : manager.presetFilesIn(entry))
                    group.addItem(presetId(file), file.getFileNameWithoutExtension(), true, false);
        if (group.getNumItems() > 0)
            menu->addSubMenu(groupName, group);
    }
    // The selection is made without notification so that comboBoxChanged does not load the preset
    // again.
    comboBox.setSelectedId(presetId(manager.currentPreset), juce::dontSendNotification);
}

void ValueTreePresetManager::ComboBoxAttachment::comboBoxChanged(juce::ComboBox*)
{
    // Choosing an item loads the file whose path hash matches the item's id.
    manager.loadPresetById(comboBox.getSelectedId());
}
