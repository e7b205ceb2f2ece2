// The application's settings: one tree of value trees, persisted as XML in a properties file,
// with factory values underneath whatever was stored; the columns tree of the folder report; the
// command tree the pipe writes to; and the fonts of the reports and the look and feel.
// One object per process, used on the message thread only.
#pragma once

#include "ValueTreePresetManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

// Copies the source's properties over the destination's (those the source lacks keep their
// value), merges children of the same type recursively and moves the source's other children
// into the destination.
void mergeValueTree(juce::ValueTree& destination, const juce::ValueTree& source, juce::UndoManager* undo);

class AMX2Data : public juce::ValueTree::Listener
{
public:
    // Created on the first call; the application deletes it at shut-down.
    static AMX2Data* getInstance();
    ~AMX2Data() override;

    // <user application data>/Vorn/Ampliscan ZuDE/Settings/Ampliscan ZuDE.settings
    static juce::File getSettingsFileLocation();

    void saveSettings();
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
    // Deletes the settings file, then applies the factory values; presets stay as they are.
    void resetToFactorySettings();
    void buildValueColumns();

    // The monospaced report font, 13 high.
    juce::Font getLogFont() const;

    juce::ValueTree& getAppDataTree() { return appDataTree; }
    juce::ValueTree& getGlobalTree() { return globalTree; }
    juce::ValueTree& getMainLogTree() { return mainLogTree; }
    juce::ValueTree& getTableTree() { return tableTree; }
    juce::ValueTree& getColumnsTree() { return columnsTree; }
    juce::ValueTree& getCommandTree() { return commandTree; }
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

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { saveSettings(); }
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override { saveSettings(); }
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override { saveSettings(); }
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override { saveSettings(); }
    void valueTreeParentChanged(juce::ValueTree&) override { saveSettings(); }

    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    juce::ValueTree appDataTree, globalTree, mainLogTree;
    std::unique_ptr<ValueTreePresetManager> mainLogPresetManager;
    juce::ValueTree tableTree;
    std::unique_ptr<ValueTreePresetManager> tableLayoutPresetManager;
    juce::ValueTree columnsTree;
    juce::Font columnFont;
    juce::ValueTree commandTree;
    juce::Typeface::Ptr mediumTypeface, boldTypeface, monoTypeface;
};
