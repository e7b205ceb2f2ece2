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

ValueTreePresetManager::ValueTreePresetManager(juce::ValueTree stateToManage, const juce::File& folder,
                                               const juce::String& extension, VornLogger* diagnosticLogger,
                                               const juce::String& initialPresetName)
    : state(std::move(stateToManage)), fileExtension(extension), logger(diagnosticLogger),
      scanThread("Ampliscan ZuDE: Preset Manager File Scanning"), fileFilter("*" + extension, "*", "Preset Files"),
      presetList(&fileFilter, scanThread), presetFolder(folder)
{
    log("ctor");
    if (!presetFolder.exists())
        if (const auto result = presetFolder.createDirectory(); result.failed())
            log("ERROR preset dir does not exist & could not be created: " + presetFolder.getFullPathName() + ": "
                + result.getErrorMessage());

    if (presetFolder.isDirectory())
    {
        watchFolderAndGroups();
        watcher.addListener(this);
        presetList.setDirectory(presetFolder, true, true);
        scanThread.startThread(juce::Thread::Priority::low);
    }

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

int ValueTreePresetManager::presetId(const juce::File& file)
{
    return file.getFullPathName().toLowerCase().hashCode();
}

void ValueTreePresetManager::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == currentLoadedPresetId && tree[property].toString().isNotEmpty())
        setCurrentPreset(juce::File(tree[property].toString()));
}

// Groups are listed with their presets, so a change inside a group matters as much as one in the
// folder itself; groups made later are watched from their first change on.
void ValueTreePresetManager::watchFolderAndGroups()
{
    watcher.addFolder(presetFolder);
    for (const auto& group :
         presetFolder.findChildFiles(juce::File::findDirectories | juce::File::ignoreHiddenFiles, false))
        watcher.addFolder(group);
}

void ValueTreePresetManager::folderChanged(const juce::File&)
{
    watchFolderAndGroups();
    presetList.refresh();
    // A list whose folder is gone is emptied without a word from the list itself; its combo
    // boxes would go on offering presets that no longer exist.
    if (!presetFolder.isDirectory())
        presetList.sendChangeMessage();
}

void ValueTreePresetManager::setCurrentPreset(const juce::File& file)
{
    currentPreset = file;
    if (file.getFileNameWithoutExtension().isNotEmpty())
        state.setPropertyExcludingListener(this, currentLoadedPresetId, file.getFullPathName(), nullptr);
    sendSynchronousChangeMessage();
}

bool ValueTreePresetManager::loadPreset(const juce::File& file)
{
    log("loadPreset: " + file.getFullPathName());
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
    {
        log("loadPreset: ERROR does not exist as file");
        return false;
    }
    if (file.getFileExtension() != fileExtension)
    {
        log("loadPreset: ERROR does not have correct extension (" + fileExtension + ")");
        return false;
    }
    const auto xml = juce::parseXML(file);
    if (xml == nullptr)
    {
        log("loadPreset: ERROR could not parse XML");
        return false;
    }
    const auto loaded = juce::ValueTree::fromXml(*xml);
    if (!loaded.isValid())
    {
        log("loadPreset: ERROR could not parse ValueTree from XML");
        return false;
    }
    if (loaded.getType() != state.getType())
        log("loadPreset: WARNING ValueTree does not have same type as state tree. Our tree: "
            + state.getType().toString() + " theirTree: " + loaded.getType().toString());

    state.copyPropertiesFrom(loaded, nullptr);
    setCurrentPreset(file);
    return true;
}

juce::ValueTree ValueTreePresetManager::readPresetFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return {};
    const auto xml = juce::parseXML(file);
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

bool ValueTreePresetManager::loadPresetByName(const juce::String& name)
{
    return loadPreset(presetFolder.getChildFile(name + fileExtension));
}

juce::Array<juce::File> ValueTreePresetManager::presetFilesIn(const juce::File& groupFolder) const
{
    auto files =
        groupFolder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*" + fileExtension);
    files.sort();
    return files;
}

bool ValueTreePresetManager::loadPresetById(int id)
{
    for (int i = 0;; ++i)
    {
        // The listing guards each entry itself: the scan thread may be refilling it.
        if (i >= presetList.getNumFiles())
            break;
        const auto entry = presetList.getFile(i);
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

juce::File ValueTreePresetManager::dialogStartFolder() const
{
    return currentPreset == juce::File() || currentPreset.isDirectory() ? presetFolder
                                                                        : currentPreset.getParentDirectory();
}

bool ValueTreePresetManager::makeCopyOfCurrentPresetAndSaveAs(const juce::String& name)
{
    log("makeCopyOfCurrentPresetAndSaveAs: " + name);
    auto xml = state.createXml();
    if (xml == nullptr)
    {
        log("makeCopyOfCurrentPresetAndSaveAs: ERROR could not create xml from state tree");
        return false;
    }
    xml->removeAttribute(currentLoadedPresetId);

    juce::File target;
    if (name.isNotEmpty())
        target = presetFolder.getChildFile(name);
    else
    {
        const auto startFolder = dialogStartFolder();
        const auto baseName =
            startFolder == presetFolder && (currentPreset == juce::File() || currentPreset.isDirectory())
                ? juce::String("New Preset")
                : currentPreset.getFileNameWithoutExtension();
        target = fileDialog({ "Save Preset", startFolder.getNonexistentChildFile(baseName, fileExtension, true),
                              "*" + fileExtension,
                              juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting });
        if (target == juce::File())
            return false;
    }

    target = target.getParentDirectory().getChildFile(target.getFileNameWithoutExtension() + fileExtension);
    if (xml->writeTo(target))
    {
        setCurrentPreset(target);
        return true;
    }
    log("makeCopyOfCurrentPresetAndSaveAs: ERROR failed to write to file " + target.getFullPathName()
        + ". dir has write access: " + (target.getParentDirectory().hasWriteAccess() ? "yes" : "no"));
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
    manager.addChangeListener(this);
    manager.presetList.addChangeListener(this);
    comboBox.addListener(this);
    changeListenerCallback(nullptr);
}

ValueTreePresetManager::ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener(this);
    manager.presetList.removeChangeListener(this);
    manager.removeChangeListener(this);
}

void ValueTreePresetManager::ComboBoxAttachment::changeListenerCallback(juce::ChangeBroadcaster*)
{
    auto* menu = comboBox.getRootMenu();
    menu->clear();
    for (int i = 0;; ++i)
    {
        if (i >= manager.presetList.getNumFiles())
            break;
        const auto entry = manager.presetList.getFile(i);
        if (entry.isDirectory())
        {
            juce::PopupMenu group;
            for (const auto& file : manager.presetFilesIn(entry))
                group.addItem(presetId(file), file.getFileNameWithoutExtension(), true, false);
            if (group.getNumItems() > 0)
                menu->addSubMenu(entry.getFileName(), group);
        }
        else
            menu->addItem(presetId(entry), entry.getFileNameWithoutExtension(), true, false);
    }
    comboBox.setSelectedId(presetId(manager.currentPreset), juce::dontSendNotification);
}

void ValueTreePresetManager::ComboBoxAttachment::comboBoxChanged(juce::ComboBox*)
{
    manager.loadPresetById(comboBox.getSelectedId());
}
