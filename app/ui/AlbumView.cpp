/*
 * Shows one FolderTable at a time in a TableListBox, with a chooser to switch between tables when
 * there are several. setTables stores the tables and fills the chooser, then showTable rebuilds
 * the header, caption, album DR and album figures for the chosen table. Two index maps tie the
 * list to the data: visibleColumns turns a header column id into a column of the table, and
 * rowOrder turns a shown row into a row of the table. Sorting reorders only rowOrder. The cell,
 * note and result lookups, painting, tooltips and text export all read through these maps. Double
 * clicks, Return and popup clicks are passed out through onOpenResult and onContextMenu.
 */
#include "ui/AlbumView.h"

#include "data/Palette.h"
#include "data/ValueCatalogue.h"
#include "reports/ReportBuilder.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/FallbackFonts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace GUI
{
namespace
{
constexpr int rowHeight = 22;
constexpr int headerHeight = 26;
constexpr int noteMarkerWidth = 4;
constexpr int captionHeight = 30;
constexpr int figuresHeight = 24;
// The chooser entry and caption used for a table whose folder path is empty.
const juce::String looseFilesName = "Files named one by one";

// Names and formats read from the left; every other column holds numbers.
bool isTextColumn(int columnId)
{
    // An id missing from the catalogue gives null and is treated as a number column, so it is
    // right-aligned.
    const auto* column = findCatalogueColumn(columnId);
    return column != nullptr && (column->infoIndex == 0 || column->infoIndex == 1);
}
} // namespace

AlbumView::AlbumView()
{
    setComponentID("albumView");
    tableChooser.setComponentID("albumChooser");
    tableChooser.addListener(this);
    // The chooser starts hidden; setTables shows it only when there is more than one table.
    addChildComponent(tableChooser);

    caption.setComponentID("albumCaption");
    caption.setColour(juce::Label::textColourId, juce::Colours::white);
    caption.setFont(juce::Font(14.0f));
    addAndMakeVisible(caption);
    albumDr.setComponentID("albumDr");
    albumDr.setColour(juce::Label::textColourId, juce::Colours::white);
    albumDr.setFont(juce::Font(14.0f));
    albumDr.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(albumDr);
    albumFigures.setComponentID("albumFigures");
    albumFigures.setColour(juce::Label::textColourId, juce::Colours::white);
    albumFigures.setFont(juce::Font(14.0f));
    // The figures label stays hidden until a table with album figures is shown.
    addChildComponent(albumFigures);

    list.setComponentID("albumTable");
    list.setModel(this);
    list.setRowHeight(rowHeight);
    list.setHeaderHeight(headerHeight);
    list.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xffe5e5e5));
    list.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    list.setOutlineThickness(1);
    // With stretching off, the header keeps the widths computed from the content in showTable.
    list.getHeader().setStretchToFitActive(false);
    addAndMakeVisible(list);
}

AlbumView::~AlbumView()
{
    // The listener is removed and the model cleared first, so that neither the chooser nor the
    // list calls back into this view while its members are being destroyed.
    tableChooser.removeListener(this);
    list.setModel(nullptr);
}

void AlbumView::setTables(std::vector<FolderTable> newTables, int sortColumnId, bool sortForwards)
{
    tables = std::move(newTables);
    initialSortColumnId = sortColumnId;
    initialSortForwards = sortForwards;

    // Without notifications, rebuilding the chooser cannot call comboBoxChanged and show a table
    // by a stale index.
    tableChooser.clear(juce::dontSendNotification);
    for (size_t i = 0; i < tables.size(); ++i)
    {
        const auto& folder = tables[i].folderPath;
        // Item ids are the index plus 1 because a ComboBox id of 0 means no selection;
        // comboBoxChanged subtracts the 1 again.
        tableChooser.addItem(folder.isNotEmpty() ? juce::File(folder).getFileName() : looseFilesName, (int) i + 1);
    }
    tableChooser.setVisible(tables.size() > 1);
    // shown is reset so that showTable starts fresh; with no tables, showTable(0) yields -1 and
    // "No results yet".
    shown = -1;
    showTable(0);
    // Needed even though showTable may lay out already: its empty-table path returns without
    // calling resized, and the chooser's visibility may have changed.
    resized();
}

void AlbumView::showTable(int index)
{
    auto& header = list.getHeader();
    header.removeAllColumns();
    visibleColumns.clear();
    rowOrder.clear();
    // The index is clamped. For example, 5 with three tables shows table 2, and an empty list
    // gives -1.
    shown = tables.empty() ? -1 : juce::jlimit(0, (int) tables.size() - 1, index);
    // With shown at -1 the id becomes 0, which clears the selection; no notification is sent, to
    // avoid re-entering showTable.
    tableChooser.setSelectedId(shown + 1, juce::dontSendNotification);

    // The DR and figures labels are cleared first so that a table without them never keeps the
    // previous table's text.
    albumDr.setText({}, juce::dontSendNotification);
    albumFigures.setText({}, juce::dontSendNotification);
    albumFigures.setVisible(false);
    if (shown < 0)
    {
        caption.setText("No results yet", juce::dontSendNotification);
        list.updateContent();
        return;
    }

    const auto& table = tables[(size_t) shown];
    caption.setText(table.folderPath.isNotEmpty() ? table.folderPath : looseFilesName, juce::dontSendNotification);
    if (table.albumDr.has_value())
        albumDr.setText("Official EP/Album DR: " + juce::String(*table.albumDr), juce::dontSendNotification);
    if (table.albumFigures.has_value())
    {
        juce::StringArray parts;
        for (const auto& line : albumFigureLines(*table.albumFigures))
            parts.add(line.label.fromFirstOccurrenceOf("EP/Album ", false, false) + " " + line.value + " " + line.unit);
        albumFigures.setText("Album  " + parts.joinIntoString("     "), juce::dontSendNotification);
        // The tooltip repeats the whole line in case the label is too narrow to show it.
        albumFigures.setTooltip(albumFigures.getText());
        albumFigures.setVisible(true);
    }
    // Laid out before the columns are built, so the figures row and the DR label width follow the
    // new texts.
    resized();

    rowOrder.resize(table.rows.size());
    // The starting order is the identity: shown row i is table row i.
    std::iota(rowOrder.begin(), rowOrder.end(), size_t { 0 });

    // Each column as wide as its name or its widest cell.
    const auto font = cellFont();
    const juce::Font headerFont((float) headerHeight * 0.5f, juce::Font::bold);
    int sortId = 0;
    for (size_t c = 0; c < table.columns.size(); ++c)
    {
        const auto& column = table.columns[c];
        if (!column.visible)
            continue;
        // The header name is measured with the bold half-height font that drawTableHeaderColumn
        // uses, plus half the header height for the sort arrow strip.
        float width = headerFont.getStringWidthFloat(column.shortName) + (float) headerHeight / 2.0f;
        for (const auto& row : table.rows)
            width = juce::jmax(width, font.getStringWidthFloat(row[(int) c]));
        visibleColumns.push_back(c);
        // Header ids are 1-based positions in visibleColumns, because a TableHeaderComponent
        // column id cannot be 0.
        const int id = (int) visibleColumns.size();
        // The extra 16 px matches the 8 px inset that paintCell leaves on each side. Widths may
        // range from 40 to 1000.
        header.addColumn(column.shortName, id, (int) std::ceil(width) + 16, 40, 1000,
                         juce::TableHeaderComponent::visible | juce::TableHeaderComponent::sortable);
        // The match is on the catalogue id; if the sort column is hidden, sortId stays 0 and no
        // column is marked.
        if (column.id == initialSortColumnId)
            sortId = id;
    }
    // The rows come sorted already; the header only shows by what.
    if (sortId != 0)
        header.setSortColumnId(sortId, initialSortForwards);
    list.updateContent();
    list.repaint();
}

size_t AlbumView::getResultOfRow(int row) const
{
    // Out-of-range rows give 0, which is indistinguishable from the first result, so callers check
    // the row first.
    if (shown < 0 || row < 0 || row >= (int) rowOrder.size())
        return 0;
    // The shown row goes through rowOrder to a table row, then through rowResults to the result
    // index.
    return tables[(size_t) shown].rowResults[rowOrder[(size_t) row]];
}

const juce::String& AlbumView::cell(int row, int columnId) const
{
    // The static empty string lets out-of-range requests still return a reference.
    static const juce::String none;
    if (shown < 0 || row < 0 || row >= (int) rowOrder.size() || columnId < 1 || columnId > (int) visibleColumns.size())
        return none;
    // The cell comes out by reference, with the header id turned into a table column through
    // visibleColumns[id - 1].
    return tables[(size_t) shown].rows[rowOrder[(size_t) row]].getReference(
        (int) visibleColumns[(size_t) columnId - 1]);
}

juce::String AlbumView::getTableAsText() const
{
    if (shown < 0)
        return {};
    const auto& table = tables[(size_t) shown];
    juce::StringArray lines;
    juce::StringArray names;
    // Only visible columns are exported, in the order they were added to the header.
    for (const auto c : visibleColumns)
        names.add(table.columns[c].shortName);
    lines.add(names.joinIntoString("\t"));
    juce::StringArray notes;
    // Rows follow rowOrder, so the export keeps the current sort.
    for (int row = 0; row < (int) rowOrder.size(); ++row)
    {
        juce::StringArray cells;
        for (int id = 1; id <= (int) visibleColumns.size(); ++id)
            cells.add(cell(row, id));
        lines.add(cells.joinIntoString("\t"));
        for (const auto& note : notesOfRow(row))
            notes.add(note.fileName + "\t" + note.text);
    }
    // As the folder report gives them: after the rows.
    if (!notes.isEmpty())
    {
        lines.add("");
        lines.add("Notes:");
        lines.addArray(notes);
    }
    // Every line, the last one included, ends with a newline.
    return lines.joinIntoString("\n") + "\n";
}

juce::Font AlbumView::cellFont() const
{
    // The same font is used to measure columns in showTable and to paint cells, so measured widths
    // fit the drawn text.
    return AMX2LookAndFeel::mediumFont(13.0f);
}

int AlbumView::getNumRows()
{
    return (int) rowOrder.size();
}

const std::vector<FolderTable::Note>& AlbumView::notesOfRow(int row) const
{
    static const std::vector<FolderTable::Note> none;
    if (shown < 0 || row < 0 || row >= (int) rowOrder.size())
        return none;
    const auto& table = tables[(size_t) shown];
    const auto index = rowOrder[(size_t) row];
    // rowNotes may be shorter than rows; a row without an entry has no notes.
    return index < table.rowNotes.size() ? table.rowNotes[index] : none;
}

// A row whose result carries a note (a file cut short, say) is tinted, with a red bar at its
// start: its values are not those of a whole file.
void AlbumView::paintRowBackground(juce::Graphics& g, int row, int, int height, bool selected)
{
    const bool noted = !notesOfRow(row).empty();
    // Selection wins over the note tint, and the note tint wins over the striping of odd rows. The
    // red bar below is drawn even on selected rows.
    if (selected)
        g.fillAll(juce::Colour(0xffb1e0f4));
    else if (noted)
        g.fillAll(juce::Colour(0xfff4d3d0));
    else if (row % 2 == 1)
        g.fillAll(juce::Colour(0xffd8d8d8));
    if (noted)
    {
        g.setColour(juce::Colour(Palette::warningRedOnLight));
        g.fillRect(0, 0, noteMarkerWidth, height);
    }
}

void AlbumView::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // Ids outside the header are ignored; cell() itself guards the row range.
    if (shown < 0 || columnId < 1 || columnId > (int) visibleColumns.size())
        return;
    const auto& column = tables[(size_t) shown].columns[visibleColumns[(size_t) columnId - 1]];
    // The 8 px inset on each side is what the +16 in showTable makes room for.
    drawTextWithFallback(g, cell(row, columnId), cellFont(), { 8, 0, width - 16, height },
                         isTextColumn(column.id) ? juce::Justification::centredLeft : juce::Justification::centredRight,
                         juce::Colours::black);
}

void AlbumView::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    if (shown < 0 || newSortColumnId < 1 || newSortColumnId > (int) visibleColumns.size())
        return;
    const auto& rows = tables[(size_t) shown].rows;
    // The header id is turned into the table's column index so the comparison reads the right
    // cells.
    const int k = (int) visibleColumns[(size_t) newSortColumnId - 1];
    // A stable sort keeps the previous order among equal cells, so an earlier sort acts as a
    // secondary key. compareCells gets the direction and returns a negative value when a comes
    // first.
    std::stable_sort(rowOrder.begin(), rowOrder.end(),
                     [&](size_t a, size_t b) { return compareCells(rows[a][k], rows[b][k], isForwards) < 0; });
    list.updateContent();
    list.repaint();
}

void AlbumView::cellClicked(int, int, const juce::MouseEvent& event)
{
    // Only popup clicks (a right click or its platform equivalent) are passed on; plain clicks are
    // left to the list's own selection handling.
    if (event.mods.isPopupMenu() && onContextMenu != nullptr)
        onContextMenu(event);
}

void AlbumView::backgroundClicked(const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu() && onContextMenu != nullptr)
        onContextMenu(event);
}

void AlbumView::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    // The row is checked here so that getResultOfRow's fallback of 0 is never opened.
    if (onOpenResult != nullptr && row >= 0 && row < (int) rowOrder.size())
        onOpenResult(getResultOfRow(row));
}

void AlbumView::returnKeyPressed(int lastRowSelected)
{
    if (onOpenResult != nullptr && lastRowSelected >= 0 && lastRowSelected < (int) rowOrder.size())
        onOpenResult(getResultOfRow(lastRowSelected));
}

juce::String AlbumView::getCellTooltip(int row, int columnId)
{
    // The cell text comes first, then each note on its own line. removeEmptyStrings drops an empty
    // cell, and a row with neither gives an empty tooltip.
    juce::StringArray lines { cell(row, columnId) };
    for (const auto& note : notesOfRow(row))
        lines.add(note.text);
    lines.removeEmptyStrings();
    return lines.joinIntoString("\n");
}

void AlbumView::comboBoxChanged(juce::ComboBox*)
{
    // With no selection the id is 0, so the index is -1, which showTable clamps to the first
    // table.
    showTable(tableChooser.getSelectedId() - 1);
}

void AlbumView::resized()
{
    auto area = getLocalBounds();
    // The 30 px top strip holds the chooser on the left (at most 260 px or a third of the width),
    // the DR label on the right sized to its text, and the caption in between.
    auto top = area.removeFromTop(captionHeight);
    if (tableChooser.isVisible())
        tableChooser.setBounds(top.removeFromLeft(juce::jmin(260, top.getWidth() / 3)).reduced(0, 4));
    const auto drText = albumDr.getText();
    // The width is measured in the font the look and feel gives this label, plus 12 px; with no
    // text it is 0 and the caption takes the whole strip.
    const int drWidth =
        drText.isEmpty() ? 0 : (int) std::ceil(getLookAndFeel().getLabelFont(albumDr).getStringWidthFloat(drText)) + 12;
    albumDr.setBounds(top.removeFromRight(drWidth));
    caption.setBounds(top);
    if (albumFigures.isVisible())
        albumFigures.setBounds(area.removeFromTop(figuresHeight).withTrimmedBottom(2));
    list.setBounds(area);
}

juce::String AlbumView::getCaption() const
{
    // The DR follows the folder after six spaces, and the figures, if any, go on a second line.
    auto text = albumDr.getText().isEmpty() ? caption.getText() : caption.getText() + "      " + albumDr.getText();
    if (albumFigures.getText().isNotEmpty())
        text << "\n" << albumFigures.getText();
    return text;
}

// The children cover the whole view, so nothing is painted here.
void AlbumView::paint(juce::Graphics&) {}
} // namespace GUI
