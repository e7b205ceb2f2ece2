// The folder table: which columns a folder report shows in which order, how its rows are sorted,
// and the cell texts of a set of results laid out that way. The window's column table edits the
// layout; the folder report, the album view and the command line print what it gives.
#pragma once

#include "analysis/AlbumFigures.h"
#include "analysis/AnalysisResult.h"

#include <optional>
#include <vector>

struct TableLayout
{
    struct Column
    {
        int id = 0;
        bool visible = true;
    };
    // Every column of the catalogue exactly once, in table order.
    std::vector<Column> columns;
    int sortColumnId = 0; // 0: the results' own order
    bool sortForwards = true;

    // The catalogue's columns, those visible by default shown, unsorted.
    static TableLayout catalogueOrder();

    // A stored layout, as the column table's header writes it (a TABLELAYOUT element): the
    // columns it names take its order and visibility, the others follow in catalogue order. An
    // empty or unreadable text gives the catalogue order.
    static TableLayout fromText(const juce::String& layoutText);

    bool isVisible(int columnId) const;
};

// The order of two cells of one column in an ascending sort, as strcmp gives it: numbers by
// value (a text that starts with one, such as "-21.94", "+0.62", "44.1k" or "24 (float)"), then
// texts in natural order, ignoring case; empty cells come last in either direction.
int compareCells(const juce::String& a, const juce::String& b, bool forwards);

struct FolderTable
{
    struct Column
    {
        int id = 0;
        juce::String shortName;
        bool visible = true;
    };

    // A note on a row's result: what the "Notes:" lines after the table, and the album view's
    // marker and tooltip, say.
    struct Note
    {
        juce::String fileName; // with its extension
        juce::String text;
    };

    juce::String folderPath;                  // printed as "Folder Path:" when not empty
    std::vector<Column> columns;              // in table order, hidden ones included
    std::vector<juce::StringArray> rows;      // one per result, in sort order; one cell per column
    std::vector<size_t> rowResults;           // the index (in the results given) each row shows
    std::vector<std::vector<Note>> rowNotes;  // per row: the notes of the result it shows
    std::optional<int> albumDr;               // the "Official EP/Album DR" lines when set
    std::optional<AlbumFigures> albumFigures; // the album's loudness lines after those

    size_t getNumFiles() const { return rows.size(); }
};

// The cell texts of the results, one row each, sorted by the layout's sort column with a stable
// sort (rows of equal cells keep the results' order).
FolderTable buildFolderTable(const std::vector<AnalysisResult>& results, const TableLayout& layout);
