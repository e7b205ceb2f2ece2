// Presets: named copies of one settings tree's properties, stored as XML files in a preset
// folder (sub-folders act as groups). The manager loads and saves them, watches the folder so
// that presets added or removed by other programs appear at once, remembers the current preset
// on the tree itself, and keeps a combo box listing them.
//
// Besides the installed (factory) folder, which most users may not write to, a manager may have
// a folder of the user's own: it is listed after the factory presets with groups of the same name
// merged, and presets are saved into it.
#pragma once

#include "FolderWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VornLogger;

namespace ValueTreeHelpers
{
// A tree listener whose callbacks do nothing unless overridden.
struct PropertyChangeListener : juce::ValueTree::Listener
{
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}
};

// Tells the listener of every property of the tree and of its descendants, as if each had just
// changed: how controls take the stored state when they are built.
inline void replayProperties(juce::ValueTree::Listener& listener, juce::ValueTree tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        listener.valueTreePropertyChanged(tree, tree.getPropertyName(i));
    for (auto child : tree)
        replayProperties(listener, child);
}
} // namespace ValueTreeHelpers

class ValueTreePresetManager : public juce::ChangeBroadcaster,
                               private ValueTreeHelpers::PropertyChangeListener,
                               private FolderWatcher::Listener
{
public:
    ValueTreePresetManager(juce::ValueTree state, const juce::File& presetFolder, const juce::String& fileExtension,
                           VornLogger* logger, const juce::String& initialPresetName,
                           const juce::File& userPresetFolder = {});
    ~ValueTreePresetManager() override;

    bool loadPreset(const juce::File& file);
    bool loadPresetByName(const juce::String& name);
    // The tree a preset file holds; an invalid tree when it cannot be read.
    static juce::ValueTree readPresetFile(const juce::File& file);
    bool loadPresetById(int id);
    // Saves the tree's properties as a preset; an empty name asks the user for a file.
    bool makeCopyOfCurrentPresetAndSaveAs(const juce::String& name);
    bool showLoadPresetDialog();
    void setCurrentPreset(const juce::File& file);

    // What the "Save Preset" and "Load Preset" dialogs ask; flags are juce::FileBrowserComponent's.
    struct FileDialogRequest
    {
        juce::String title;
        juce::File initialFileOrFolder;
        juce::String filePatterns;
        int flags = 0;
    };
    // Returns the chosen file, or an empty File when the user cancels.
    using FileDialog = std::function<juce::File(const FileDialogRequest&)>;
    // Replaces the native file chooser, e.g. where no one can answer it; an empty function
    // restores it.
    void setFileDialog(FileDialog dialog);
    static juce::File showNativeFileDialog(const FileDialogRequest& request);

    juce::File getCurrentPreset() const { return currentPreset; }
    juce::File getPresetFolder() const { return presetFolder; }
    // Where presets are saved: the user's folder when there is one.
    juce::File getSaveFolder() const;

    // Told, besides the diagnostic log, when a preset could not be loaded or saved: the text is
    // for the user. Not told of a dialog that was cancelled.
    std::function<void(const juce::String& message)> onError;

    // A preset by its file name (and group) in this installation's folders, for a path that was
    // stored by another one; the path itself when it exists or nothing matches.
    juce::File findInstalledCounterpart(const juce::File& storedPath) const;

    // The hash of the lower-cased full path: the preset's combo box item id.
    static int presetId(const juce::File& file);

    // Keeps a combo box listing the presets (groups as sub-menus) and loads the one picked.
    class ComboBoxAttachment : private juce::ChangeListener, private juce::ComboBox::Listener
    {
    public:
        ComboBoxAttachment(ValueTreePresetManager& manager, juce::ComboBox& comboBox);
        ~ComboBoxAttachment() override;

    private:
        void changeListenerCallback(juce::ChangeBroadcaster*) override;
        void comboBoxChanged(juce::ComboBox*) override;

        ValueTreePresetManager& manager;
        juce::ComboBox& comboBox;
    };

private:
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void folderChanged(const juce::File&) override;
    void watchFolderAndGroups();
    void log(const juce::String& message) const;
    void fail(const juce::String& logLine, const juce::String& message);
    // The kind of preset, as the folder is named: "Main Log", "Folder Log".
    juce::String kindName() const;
    // Top-level entries of the factory listing, then those of the user's.
    juce::Array<juce::File> listedEntries() const;
    juce::Array<juce::File> presetFilesIn(const juce::File& groupFolder) const;
    juce::File dialogStartFolder() const;

    juce::ValueTree state;
    const juce::Identifier currentLoadedPresetId { "currentLoadedPresetId" };
    FolderWatcher watcher;
    juce::String fileExtension;
    VornLogger* logger = nullptr;
    juce::TimeSliceThread scanThread;
    juce::WildcardFileFilter fileFilter;
    juce::DirectoryContentsList presetList;
    juce::DirectoryContentsList userPresetList;
    juce::File presetFolder;
    juce::File userPresetFolder;
    juce::File currentPreset;
    FileDialog fileDialog { showNativeFileDialog };
};
