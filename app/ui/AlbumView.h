// The analysed files of a run side by side, as the folder table shows them: one table at a time
// (an album's, or that of the files named one by one) with its album DR and loudness, the columns the Folder
// Log layout shows. A header click sorts the rows, numbers by value; a double click on a row opens
// that file's report.
#pragma once

#include "reports/FolderTable.h"
#include "ui/PathLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace GUI
{
class AlbumView : public juce::Component, private juce::TableListBoxModel, private juce::ComboBox::Listener
{
public:
    AlbumView();
    ~AlbumView() override;

    // The tables to offer, the first one shown, sorted as the layout's sort column says. A table
    // without a folder path holds the files named one by one.
    void setTables(std::vector<FolderTable> tables, int sortColumnId, bool sortForwards);
    void showTable(int index);
    int getShownTable() const { return shown; }
    int getNumTables() const { return (int) tables.size(); }

    // The shown table as tab-delimited text: the column names, then a line per file in the shown
    // order, then the notes of its files ("Notes:", a line per note).
    juce::String getTableAsText() const;
    // The caption above the table: the folder and the album DR, and on a second line the album's
    // loudness and peaks.
    juce::String getCaption() const;

    // The result a row shows, in the shown order.
    size_t getResultOfRow(int row) const;
    juce::TableListBox& getListBox() { return list; }

    std::function<void(size_t resultIndex)> onOpenResult;
    std::function<void(const juce::MouseEvent&)> onContextMenu;

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent&) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent&) override;
    void backgroundClicked(const juce::MouseEvent&) override;
    void returnKeyPressed(int lastRowSelected) override;
    juce::String getCellTooltip(int row, int columnId) override;
    void comboBoxChanged(juce::ComboBox*) override;

    const juce::String& cell(int row, int columnId) const;
    const std::vector<FolderTable::Note>& notesOfRow(int row) const;
    juce::Font cellFont() const;

    juce::ComboBox tableChooser;
    PathLabel caption;
    juce::Label albumDr;
    juce::Label albumFigures; // the album's loudness and peaks, under the caption
    juce::TableListBox list;
    std::vector<FolderTable> tables;
    int shown = -1;
    int initialSortColumnId = 0;
    bool initialSortForwards = true;
    std::vector<size_t> visibleColumns; // per header column (id - 1): the index into the table's columns
    std::vector<size_t> rowOrder;       // per shown row: the index into the table's rows
};
} // namespace GUI
