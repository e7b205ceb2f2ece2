// The folder report's column table: a table header without rows whose columns the user drags into
// order, sorts by a click and shows or hides with toggle buttons grouped by kind. Every change goes
// straight into the columns tree, and the header's state (order, visibility, sort column) is
// stored as the table layout that the folder-log presets save and load and the reports follow.
#pragma once

#include "data/ValueTreePresetManager.h"
#include "ui/SeparatorLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace GUI
{
class Table : public juce::Component,
              public juce::TableListBoxModel,
              public juce::TableHeaderComponent::Listener,
              public juce::AsyncUpdater,
              public juce::ChangeListener,
              public juce::Button::Listener
{
public:
    // A text button that knows which column it stands for (0 for "Add All" and "Remove All").
    class ColButton : public juce::Component
    {
    public:
        ColButton(int columnId, const juce::String& text);

        void resized() override;

        const int columnId;
        juce::TextButton button;
    };

    // Works on the columns tree, the stored layout, the layout presets and the column font of
    // AMX2Data.
    Table();
    ~Table() override;

    void resized() override;

    // The header alone is shown: the list never has rows.
    int getNumRows() override { return 0; }
    void paintRowBackground(juce::Graphics&, int, int, int, bool) override {}
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    // The header keeps the sort column; this stores it with the layout.
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;

    void tableColumnsChanged(juce::TableHeaderComponent*) override { syncColumnsTree(); }
    void tableColumnsResized(juce::TableHeaderComponent*) override { syncColumnsTree(); }
    void tableSortOrderChanged(juce::TableHeaderComponent*) override { syncColumnsTree(); }

    void handleAsyncUpdate() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buttonClicked(juce::Button* button) override;

    // Puts the column entries into the header's order with its visibility.
    void syncColumnsTree();
    void updateButtonStates();

    juce::TableHeaderComponent& getHeader() { return box.getHeader(); }
    juce::TableListBox& getListBox() { return box; }
    // The toggle of a column; null for an unknown id.
    ColButton* getColumnButton(int columnId) const;

private:
    void layoutGroup(const juce::GroupComponent& group, const std::vector<std::vector<int>>& buttonRows, int width);

    juce::ValueTree columnsTree;
    juce::ValueTree tableTree;
    ValueTreePresetManager& tableLayoutPresetManager;
    const juce::Font columnFont;

    juce::TableListBox box;
    ColButton addAllButton { 0, "Add All" };
    ColButton removeAllButton { 0, "Remove All" };
    juce::GroupComponent infoGroup, drGroup, truePeakGroup, oldSkoolGroup, lufsGroup, channelLufsGroup, ratiosGroup;
    std::vector<std::unique_ptr<ColButton>> columnButtons;
    std::unique_ptr<SeparatorLine> separator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Table)
};
} // namespace GUI
