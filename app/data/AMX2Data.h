// The application's settings: one tree of value trees, persisted as XML in a properties file,
// with factory values underneath whatever was stored; the columns tree of the folder table; the
// queue of paths the command pipe hands over; and the fonts of the reports and the look and
// feel. One object per process, used on the message thread only.
#pragma once

#include "CommandQueue.h"
#include "ValueTreePresetManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

// Copies the source's properties over the destination's (those the source lacks keep their
// value), merges children of the same type recursively and moves the source's other children
// into the destination.
void mergeValueTree(juce::ValueTree& destination, const juce::ValueTree& source, juce::UndoManager* undo);

// Settings are written 3000 ms after the last change and at exit, and only what this instance
// changed: the file is read again just before, under a lock, and this instance's changes are
// merged into it, so two windows never write back each other's stale values. A damaged file is
// kept beside as "<name>.damaged"; a settings path that is no regular file is neither read nor
// written. What the user must know of this waits in takeMessagesForTheUser().
class AMX2Data : public juce::ValueTree::Listener, private juce::Timer
{
public:
    // Created on the first call; the application deletes it at shut-down.
    static AMX2Data* getInstance();
    ~AMX2Data() override;

    // <user application data>/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings
    static juce::File getSettingsFileLocation();

    // Writes this instance's changes now (merged into the file as it is on disk).
    void saveSettings();
    // True while changes wait to be written.
    bool hasUnsavedChanges() const { return !changes.empty(); }
    // What the user should be told about the settings (a damaged file kept aside, a file that
    // cannot be written); each message is handed out once.
    juce::StringArray takeMessagesForTheUser();
    // False when nothing usable was stored.
    bool loadSettings();
    void setDefaults();

    // The factory values of the global, main log and table trees, without presets.
    static void applyFactoryValues(juce::ValueTree& appDataTree, juce::UndoManager* undo);
    // A new settings tree as a first start gives it: the factory values and the default presets.
    static juce::ValueTree createFactorySettings();
    static constexpr const char* defaultMainLogPreset = "01 Everything (default)";
    static constexpr const char* defaultTableLayoutPreset = "01 Modern Mastering Essentials (default)";
    static constexpr const char* presetFileExtension = ".amx2p";
    // Deletes the settings file, then applies the factory values to everything but the studio
    // block, the alternate log folder and the file and folder paths; presets stay as they are.
    void resetToFactorySettings();
    void buildValueColumns();

    // The monospaced report font, 13 high.
    juce::Font getLogFont() const;

    juce::ValueTree& getAppDataTree() { return appDataTree; }
    juce::ValueTree& getGlobalTree() { return globalTree; }
    juce::ValueTree& getMainLogTree() { return mainLogTree; }
    juce::ValueTree& getTableTree() { return tableTree; }
    juce::ValueTree& getColumnsTree() { return columnsTree; }
    // Every path the command pipe delivered, in order, until the window takes it.
    CommandQueue& getCommandQueue() { return commandQueue; }
    const juce::Font& getColumnFont() const { return columnFont; }
    juce::PropertiesFile& getSettingsFile() { return *settingsFile; }
    ValueTreePresetManager& getMainLogPresetManager() { return *mainLogPresetManager; }
    ValueTreePresetManager& getTableLayoutPresetManager() { return *tableLayoutPresetManager; }

    // <install folder>/Presets/Main Log and .../Folder Log: the factory presets
    static juce::File getMainLogPresetFolder();
    static juce::File getTableLayoutPresetFolder();
    // <user data folder>/Presets/Main Log and .../Folder Log: the user's own, where saving goes
    static juce::File getUserMainLogPresetFolder();
    static juce::File getUserTableLayoutPresetFolder();

    juce::Typeface::Ptr getMediumTypeface() const { return mediumTypeface; }
    juce::Typeface::Ptr getBoldTypeface() const { return boldTypeface; }
    juce::Typeface::Ptr getMonoTypeface() const { return monoTypeface; }

private:
    AMX2Data();

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged(juce::ValueTree& tree) override;
    void timerCallback() override;

    // A changed property, or (with an empty name) a tree whose children changed; the tree is
    // named by the types on the way down from appDataTree.
    struct Change
    {
        juce::Array<juce::Identifier> path;
        juce::Identifier property;
        bool operator<(const Change& other) const;
    };
    void noteChange(const juce::ValueTree& tree, const juce::Identifier& property);
    void applyChangesTo(juce::ValueTree& stored) const;
    void setAsideDamagedFile(const juce::String& why);
    void tell(const juce::String& message);

    juce::UndoManager* undoManager = nullptr;
    bool persistent = true; // false: the settings path was refused
    bool storedTreeDamaged = false;
    bool toldWriteFailure = false;
    std::set<Change> changes;
    juce::StringArray messagesForTheUser;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    juce::ValueTree appDataTree, globalTree, mainLogTree;
    std::unique_ptr<ValueTreePresetManager> mainLogPresetManager;
    juce::ValueTree tableTree;
    std::unique_ptr<ValueTreePresetManager> tableLayoutPresetManager;
    juce::ValueTree columnsTree;
    juce::Font columnFont;
    CommandQueue commandQueue;
    juce::Typeface::Ptr mediumTypeface, boldTypeface, monoTypeface;
};
