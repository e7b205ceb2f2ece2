/*
 * Builds the table of analysis results for a folder: a saved layout is merged into the catalogue's
 * column order, every cell's text is made once, and rows are sorted by one column, with numbers
 * compared by value before any text.
 */
#include "FolderTable.h"

#include "data/ValueCatalogue.h"

#include <algorithm>
#include <numeric>

namespace
{
// The number a cell starts with ("-21.94", "+0.62", "44.1k", "24 (float)") and what follows it.
struct LeadingNumber
{
    bool found = false;
    double value = 0.0;
    juce::String rest;
};

// An optional sign, at least one digit, then a fraction only when a digit follows the point: "1."
// gives 1 with rest ".", and "+k" gives nothing.
LeadingNumber leadingNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto start = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (juce::CharacterFunctions::isDigit(*p))
        ++p, ++digits;
    if (digits == 0)
        return {};
    if (*p == '.' && juce::CharacterFunctions::isDigit(*(p + 1)))
        for (++p; juce::CharacterFunctions::isDigit(*p);)
            ++p;

    const auto length = (int) (p - start);
    LeadingNumber number;
    number.found = true;
    // "44.1k" gives 44.1 and rest "k"; "24 (float)" gives 24 and rest " (float)".
    number.value = text.substring(0, length).getDoubleValue();
    number.rest = text.substring(length);
    return number;
}

// Numbers before texts before empty cells, whichever the direction.
int rankOf(const juce::String& text, const LeadingNumber& number)
{
    // 0 for numbers, 1 for texts, 2 for empty cells.
    return text.isEmpty() ? 2 : number.found ? 0 : 1;
}
} // namespace

TableLayout TableLayout::catalogueOrder()
{
    TableLayout layout;
    for (const auto& column : catalogueColumns())
        layout.columns.push_back({ column.id, column.visibleByDefault });
    return layout;
}

TableLayout TableLayout::fromText(const juce::String& layoutText)
{
    auto layout = catalogueOrder();
    const auto xml = juce::parseXML(layoutText);
    if (xml == nullptr || !xml->hasTagName("TABLELAYOUT"))
        return layout;

    // Each listed column is moved to the next position; the search starts there, so an id already
    // placed or unknown is skipped. With catalogue 1,2,3 and listed 3,1 the order becomes 3,1,2.
    size_t position = 0;
    for (const auto* entry : xml->getChildWithTagNameIterator("COLUMN"))
    {
        const int id = entry->getIntAttribute("id");
        const auto found = std::find_if(layout.columns.begin() + (std::ptrdiff_t) position, layout.columns.end(),
                                        [id](const Column& column) { return column.id == id; });
        if (found == layout.columns.end())
            continue;
        auto column = *found;
        column.visible = entry->getBoolAttribute("visible", true);
        layout.columns.erase(found);
        layout.columns.insert(layout.columns.begin() + (std::ptrdiff_t) position++, column);
    }

    const int sortColumnId = xml->getIntAttribute("sortedCol");
    // The sort column is kept only when the catalogue knows it.
    if (findCatalogueColumn(sortColumnId) != nullptr)
        layout.sortColumnId = sortColumnId;
    layout.sortForwards = xml->getBoolAttribute("sortForwards", true);
    return layout;
}

bool TableLayout::isVisible(int columnId) const
{
    for (const auto& column : columns)
        if (column.id == columnId)
            return column.visible;
    // Ids not in the layout count as hidden.
    return false;
}

int compareCells(const juce::String& a, const juce::String& b, bool forwards)
{
    const auto numberA = leadingNumber(a), numberB = leadingNumber(b);
    const int rankA = rankOf(a, numberA), rankB = rankOf(b, numberB);
    // Rank differences ignore forwards, so empty cells stay last in either direction.
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;

    int order = 0;
    // Equal numbers fall back to what follows them: "24 (float)" sorts before "24 (int)" by
    // natural order.
    if (rankA == 0)
        order = numberA.value < numberB.value   ? -1
                : numberA.value > numberB.value ? 1
                                                : numberA.rest.compareNatural(numberB.rest);
    else if (rankA == 1)
        order = a.compareNatural(b);
    return forwards ? order : -order;
}

FolderTable buildFolderTable(const std::vector<AnalysisResult>& results, const TableLayout& layout)
{
    FolderTable table;
    std::vector<const CatalogueColumn*> columns;
    for (const auto& entry : layout.columns)
        if (const auto* column = findCatalogueColumn(entry.id))
        {
            columns.push_back(column);
            table.columns.push_back({ column->id, column->shortName, entry.visible });
        }

    std::vector<juce::StringArray> cells;
    for (const auto& result : results)
    {
        juce::StringArray row;
        for (const auto* column : columns)
            row.add(cellText(*column, result));
        cells.push_back(row);
    }

    table.rowResults.resize(results.size());
    std::iota(table.rowResults.begin(), table.rowResults.end(), size_t { 0 });
    const auto sortColumn = std::find_if(table.columns.begin(), table.columns.end(),
                                         [&](const FolderTable::Column& c) { return c.id == layout.sortColumnId; });
    if (layout.sortColumnId != 0 && sortColumn != table.columns.end())
    {
        // k is the column's index in table.columns, which matches the cell's index in each row
        // because both are filled in the same order from columns.
        const int k = (int) (sortColumn - table.columns.begin());
        // stable_sort keeps results with equal cells in their given order; rowResults maps each
        // sorted row back to its result.
        std::stable_sort(table.rowResults.begin(), table.rowResults.end(),
                         [&](size_t a, size_t b)
                         { return compareCells(cells[a][k], cells[b][k], layout.sortForwards) < 0; });
    }
    for (const auto index : table.rowResults)
    {
        table.rows.push_back(cells[index]);
        std::vector<FolderTable::Note> notes;
        // Each note carries the result's file name so that the row it belongs to can be named.
        for (const auto& note : results[index].notes)
            notes.push_back({ results[index].file.getFileName(), note.text });
        table.rowNotes.push_back(std::move(notes));
    }
    return table;
}
