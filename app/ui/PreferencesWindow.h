// The preferences: four tabbed pages whose controls are bound straight to the settings, so every
// change takes effect and is saved at once. There is no OK or Cancel; closing only hides the
// window, and it reopens as it was.
#pragma once

#include "data/ValueTreePresetManager.h"
#include "ui/EditorDialogs.h"
#include "ui/SeparatorLine.h"
#include "ui/WindowSizing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace GUI
{
class Table;
class ValueTreePresetSelector;

// Contact data for the logs, the alternate log folder, the log format and the folder search.
class GlobalPreferences : public juce::Component,
                          public juce::Button::Listener,
                          public ValueTreeHelpers::PropertyChangeListener
{
public:
    explicit GlobalPreferences(EditorDialogs& dialogs);
    ~GlobalPreferences() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void addButton(juce::Button& button, const juce::String& text);
    void addPlainLabel(juce::Label& label, const juce::String& text, juce::Justification justification);
    void makeEditableField(juce::Label& label, const juce::Identifier& property);

    EditorDialogs& dialogs;
    juce::Label studioCaption, engineerCaption, emailCaption, phoneCaption, folderCaption, formatCaption,
        searchLevelCaption;
    juce::Label folderField, studioField, engineerField, emailField, phoneField;
    juce::TextButton browseButton;
    juce::ToggleButton autoAnalyzeToggle, recursiveToggle;
    juce::ComboBox searchLevelBox;
    std::array<juce::TextButton, 2> formatButtons;
    std::array<std::unique_ptr<SeparatorLine>, 4> separators;
    juce::ValueTree globalTree;
};

// Which measured values the single-file report lists, with presets.
class MainLogPreferences : public juce::Component
{
public:
    explicit MainLogPreferences(EditorDialogs* dialogs = nullptr);
    ~MainLogPreferences() override;

    void resized() override;

private:
    std::unique_ptr<ValueTreePresetSelector> presetSelector;
    std::array<juce::ToggleButton, 10> toggles;
    std::unique_ptr<SeparatorLine> separator;
};

// The folder report's column table, with presets.
class TablePreferences : public juce::Component
{
public:
    explicit TablePreferences(EditorDialogs* dialogs = nullptr);
    ~TablePreferences() override;

    void resized() override;

private:
    std::unique_ptr<ValueTreePresetSelector> presetSelector;
    std::unique_ptr<Table> table;
    std::unique_ptr<SeparatorLine> separator;
};

// The manual, the program's page, the factory reset, credits and version.
class InfoPreferences : public juce::Component, public juce::Button::Listener
{
public:
    explicit InfoPreferences(EditorDialogs& dialogs);
    ~InfoPreferences() override;

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    static juce::File userManualFile();
    static juce::File aboutPageFile();

private:
    EditorDialogs& dialogs;
    juce::TextButton manualButton, learnMoreButton, resetButton;
    juce::Label creditsLabel, versionLabel;
    std::array<std::unique_ptr<SeparatorLine>, 2> separators;
};

class PreferencesWindow : public juce::DocumentWindow
{
public:
    // Built hidden, and it stays unmapped until shown. The dialogs serve its file chooser and
    // questions.
    explicit PreferencesWindow(EditorDialogs& dialogs);
    ~PreferencesWindow() override;

    // Shows the window and brings it to the front with focus. The first time it goes where it
    // was last left, or centred on the given point when that place is on no screen.
    void show(juce::Point<int> centreForFirstShow);

    // Only hides the window: its pages and their state live on.
    void closeButtonPressed() override;
    void resized() override;
    void moved() override;

    juce::TabbedComponent& getTabs();

    // The tabs; its size is the one kept in the settings.
    class Content : public juce::Component, public ValueTreeHelpers::PropertyChangeListener
    {
    public:
        explicit Content(EditorDialogs& dialogs);
        ~Content() override;

        void resized() override;
        void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;

        // From now on every size is stored: the sizes the content passes through while it is
        // built must not replace the stored one.
        void keepSizeInSettings() { keepingSize = true; }

        class Tabs : public juce::TabbedComponent
        {
        public:
            Tabs() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop) {}
        };

        Tabs tabs;

    private:
        juce::ValueTree globalTree;
        bool updatingSize = false;
        bool keepingSize = false;
    };

    static constexpr int minimumWidth = 655;
    static constexpr int minimumHeight = 420;

private:
    ContentSizeLimits sizeLimits { *this, minimumWidth, minimumHeight };
    bool shownBefore = false;
};
} // namespace GUI
