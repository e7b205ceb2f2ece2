/*
 * Builds the column table's header from the columns tree, gives each column a toggle button placed
 * in named groups, and keeps the header, the columns tree and the stored layout string in step.
 * Header changes reach syncColumnsTree through the listener calls; it reorders the tree at once
 * and leaves storing the layout and refreshing the toggles to handleAsyncUpdate. A preset change,
 * signalled by the preset manager, makes changeListenerCallback restore the header from the stored
 * layout. The destructor writes the layout one last time, as any pending update is cancelled
 * there.
 */
#include "Table.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "ui/AMX2LookAndFeel.h"

#include <cmath>

namespace GUI
{
namespace
{
// Every column can be dragged, sorted and listed on the header's menu; only visibility depends on
// the stored entry.
constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::draggable
                            | juce::TableHeaderComponent::appearsOnColumnMenu | juce::TableHeaderComponent::sortable;
constexpr int minColumnWidth = 50;
constexpr int maxColumnWidth = 400;
constexpr int buttonHeight = 22;

} // namespace

Table::ColButton::ColButton(int id, const juce::String& text) : columnId(id), button(text)
{
    addAndMakeVisible(button);
}

void Table::ColButton::resized()
{
    button.setBounds(getLocalBounds());
}

// The trees are JUCE ValueTree handles onto AMX2Data's data, so edits made here change the
// settings themselves.
Table::Table()
    : columnsTree(AMX2Data::getInstance()->getColumnsTree()), tableTree(AMX2Data::getInstance()->getTableTree()),
      tableLayoutPresetManager(AMX2Data::getInstance()->getTableLayoutPresetManager()),
      columnFont(AMX2Data::getInstance()->getColumnFont())
{
    box.setModel(this);
    box.setColour(juce::ListBox::outlineColourId, juce::Colour(0xFF808080));
    box.setOutlineThickness(1);
    addAndMakeVisible(box);

    auto& header = getHeader();
    for (const auto& column : columnsTree)
    {
        const int id = column[IDs::id];
        // The header refuses a second column with the same id, or id 0.
        if (id == 0 || header.getIndexOfColumnId(id, false) >= 0)
            continue;
        // A hidden entry still gets a column, so it can be switched on later.
        const auto flags =
            (bool) column[IDs::visible] ? columnFlags : columnFlags & ~juce::TableHeaderComponent::visible;
        // Stored widths are clamped to 50..400, so 0 becomes 50 and 900 becomes 400.
        header.addColumn(column[IDs::name].toString(), id,
                         juce::jlimit(minColumnWidth, maxColumnWidth, (int) column[IDs::width]), minColumnWidth,
                         maxColumnWidth, flags);
    }
    box.setAutoSizeMenuOptionShown(false);
    header.addListener(this);

    const std::pair<juce::GroupComponent*, const char*> groups[] = {
        { &infoGroup, "Info" },          { &drGroup, "DR" },     { &truePeakGroup, "True Peak Level" },
        { &oldSkoolGroup, "Old Skool" }, { &lufsGroup, "LUFS" }, { &channelLufsGroup, "Channel Specific LUFS" },
        { &ratiosGroup, "Ratios" },
    };
    for (const auto& [group, text] : groups)
    {
        group->setTextLabelPosition(juce::Justification::centred);
        addAndMakeVisible(*group);
        group->setText(text);
    }
    separator = std::make_unique<SeparatorLine>();
    addAndMakeVisible(*separator);

    for (auto* colButton : { &addAllButton, &removeAllButton })
    {
        colButton->button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF208FBE));
        addAndMakeVisible(*colButton);
        colButton->button.addListener(this);
    }

    // One toggle per header column, in the header's order at this point; ids skipped above get
    // none, so getColumnButton returns null for them.
    for (int i = 0; i < header.getNumColumns(false); ++i)
    {
        const int id = header.getColumnIdOfIndex(i, false);
        auto& colButton = *columnButtons.emplace_back(std::make_unique<ColButton>(id, header.getColumnName(id)));
        addAndMakeVisible(colButton);
        colButton.button.addListener(this);
        colButton.button.setClickingTogglesState(true);
    }

    tableLayoutPresetManager.addChangeListener(this);
    // Called once by hand so a stored layout applies at construction, not only after the first
    // preset change.
    changeListenerCallback(&tableLayoutPresetManager);

    // The toggles follow the header's visibility, which the restored layout may have changed.
    updateButtonStates();
}

Table::~Table()
{
    // A pending update is dropped, and its work is done directly below.
    cancelPendingUpdate();
    tableTree.setProperty(IDs::tableListLayout, getHeader().toString(), nullptr);
    updateButtonStates();
    getHeader().removeListener(this);
    tableLayoutPresetManager.removeChangeListener(this);
}

Table::ColButton* Table::getColumnButton(int columnId) const
{
    // Add All and Remove All are not in columnButtons, and no column has id 0, so id 0 gives null.
    for (const auto& colButton : columnButtons)
        if (colButton->columnId == columnId)
            return colButton.get();
    return nullptr;
}

void Table::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &tableLayoutPresetManager)
        return;

    const auto layout = tableTree[IDs::tableListLayout].toString();
    // An empty layout, as before anything is stored, leaves the header as built from the columns
    // tree.
    if (layout.isEmpty())
        return;

    auto& header = getHeader();
    header.restoreFromString(layout);
    // Stored widths may come from another font; each column is as wide as its name here.
    for (int i = 0; i < header.getNumColumns(false); ++i)
    {
        const int id = header.getColumnIdOfIndex(i, false);
        // A name 84.3 pixels wide in the column font gives ceil 85 + 16 = 101.
        header.setColumnWidth(id, (int) std::ceil(columnFont.getStringWidthFloat(header.getColumnName(id))) + 16);
    }
}

void Table::buttonClicked(juce::Button* button)
{
    auto& header = getHeader();
    if (button == &addAllButton.button || button == &removeAllButton.button)
    {
        // Add All shows every column and Remove All hides every one, column by column through the
        // header.
        const bool visible = button == &addAllButton.button;
        for (int i = 0; i < header.getNumColumns(false); ++i)
            header.setColumnVisible(header.getColumnIdOfIndex(i, false), visible);
        return;
    }

    for (const auto& colButton : columnButtons)
    {
        if (button != &colButton->button)
            continue;
        // Clicking has already toggled the button, so its state is the new visibility.
        const bool visible = button->getToggleState();
        // Once shown, the column is counted by getNumColumns(true), so with five showing it moves
        // to visible index 4, the last.
        header.setColumnVisible(colButton->columnId, visible);
        // A column switched on joins the end of the report.
        if (visible)
            header.moveColumn(colButton->columnId, header.getNumColumns(true) - 1);
        return;
    }
}

void Table::syncColumnsTree()
{
    auto& header = getHeader();
    // Entries are taken out in the header's order into a scratch tree, then appended back, so the
    // tree ends in header order; entries with no header column stay in front in their old order.
    juce::ValueTree reordered(columnsTree.getType());
    for (int i = 0; i < header.getNumColumns(false); ++i)
    {
        const int id = header.getColumnIdOfIndex(i, false);
        auto entry = columnsTree.getChildWithProperty(IDs::id, id);
        // Ids with no entry in the tree are skipped.
        if (!entry.isValid())
            continue;
        entry.setProperty(IDs::visible, header.isColumnVisible(id), nullptr);
        columnsTree.removeChild(entry, nullptr);
        reordered.appendChild(entry, nullptr);
    }
    // Children are moved back one by one rather than the tree being replaced, so columnsTree stays
    // the same shared tree.
    while (reordered.getNumChildren() > 0)
    {
        auto entry = reordered.getChild(0);
        reordered.removeChild(0, nullptr);
        columnsTree.appendChild(entry, nullptr);
    }
    // Storing the layout and refreshing the toggles are coalesced, so a burst of header notices
    // writes the layout once.
    triggerAsyncUpdate();
}

void Table::handleAsyncUpdate()
{
    tableTree.setProperty(IDs::tableListLayout, getHeader().toString(), nullptr);
    updateButtonStates();
}

void Table::updateButtonStates()
{
    auto& header = getHeader();
    for (int i = 0; i < header.getNumColumns(false); ++i)
    {
        const int id = header.getColumnIdOfIndex(i, false);
        if (auto* colButton = getColumnButton(id))
            colButton->button.setToggleState(header.isColumnVisible(id), juce::dontSendNotification);
    }
}

// The sort column is part of the stored layout; the reports sort their rows by it.
void Table::sortOrderChanged(int, bool)
{
    triggerAsyncUpdate();
}

void Table::resized()
{
    for (auto& colButton : columnButtons)
        colButton->setSize(fittedWidth(colButton->button, buttonHeight), buttonHeight);

    const int width = getWidth(), height = getHeight();
    // The list box shows only the header, at most 39 pixels tall.
    box.setBounds(0, 0, width, juce::jmin(height, 39));

    // Below the header a 34-pixel band holds the two action buttons, 3 pixels down, and the
    // separator on its last pixel.
    const int bandTop = box.getBottom() + 4;
    const int bandHeight = 34;
    // Both action buttons take the wider one's width so they match.
    const int actionWidth =
        juce::jmax(fittedWidth(addAllButton.button, buttonHeight), fittedWidth(removeAllButton.button, buttonHeight));
    addAllButton.setBounds(14, bandTop + 3, actionWidth, buttonHeight);
    removeAllButton.setBounds(addAllButton.getRight() + 3, bandTop + 3, actionWidth, buttonHeight);
    separator->setBounds(0, bandTop + bandHeight - 1, width, 1);

    struct Placement
    {
        juce::GroupComponent& group;
        int width;
        std::vector<std::vector<int>> buttonRows;
    };
    const auto mom = maxMomentaryLoudness;
    const auto shortTerm = maxShortTermLoudness;
    // Three rows of groups, each with a fixed width and two rows of column ids; layoutGroup skips
    // ids that have no button.
    const std::vector<std::vector<Placement>> rows = {
        {
            { infoGroup,
              284,
              { { infoColumnId(0), infoColumnId(1), infoColumnId(2) },
                { infoColumnId(3), infoColumnId(4), infoColumnId(5) } } },
            { truePeakGroup,
              344,
              { { columnId(truePeakLevel, joint) },
                { columnId(truePeakLevel, left), columnId(truePeakLevel, right) } } },
        },
        {
            { lufsGroup,
              284,
              { { columnId(loudnessRange, joint), columnId(integratedLoudness, joint) },
                { columnId(mom, joint), columnId(shortTerm, joint) } } },
            { drGroup,
              172,
              { { columnId(dynamicRange, joint) }, { columnId(dynamicRange, left), columnId(dynamicRange, right) } } },
            { ratiosGroup, 172, { { columnId(plr, joint) }, { columnId(minPsr, joint) } } },
        },
        {
            { channelLufsGroup,
              284,
              { { columnId(mom, left), columnId(mom, right) },
                { columnId(shortTerm, left), columnId(shortTerm, right) } } },
            { oldSkoolGroup,
              344,
              { { columnId(samplePeakLevel, joint), columnId(samplePeakLevel, left), columnId(samplePeakLevel, right) },
                { columnId(rms, left), columnId(rms, right) } } },
        },
    };

    const int rowHeight = 77;
    int y = separator->getBottom() + 6;
    for (const auto& row : rows)
    {
        // Rows shrink, down to nothing, when the page is short: with the full header the rows
        // start at 83, 164 and 245, and in a 200-pixel page the second row gets 36 and the third
        // none.
        const int h = juce::jlimit(0, rowHeight, height - y);
        int x = 0;
        for (const auto& placement : row)
        {
            // Groups sit left to right and are cut at the right edge: on a 600-wide page the true
            // peak group gets 600 - 284 = 316 of its 344.
            const int w = juce::jlimit(0, placement.width, width - x);
            placement.group.setBounds(x, y, w, h);
            layoutGroup(placement.group, placement.buttonRows, w);
            x += w;
        }
        y += h + 4;
    }
}

// Places each row of buttons centred within the group's 12-pixel side margins, row r at 18 + 25r
// below the group's top.
void Table::layoutGroup(const juce::GroupComponent& group, const std::vector<std::vector<int>>& buttonRows, int width)
{
    for (size_t r = 0; r < buttonRows.size(); ++r)
    {
        std::vector<ColButton*> buttons;
        for (int id : buttonRows[r])
            if (auto* colButton = getColumnButton(id))
                buttons.push_back(colButton);
        if (buttons.empty())
            continue;

        // Buttons are 3 pixels apart.
        const int gaps = 3 * ((int) buttons.size() - 1);
        int total = gaps;
        for (auto* colButton : buttons)
            total += colButton->getWidth();

        // Buttons wider than their box are narrowed to fit it (their text is squeezed a little)
        // rather than spilling over its frame and the page's edge.
        if (width > 24 && total > width - 24)
        {
            // Only the button widths are scaled, not the gaps: in a 172-wide group two 90-wide
            // buttons (total 183) get scale (148 - 3) / 180 ≈ 0.806 and become 72 each.
            const double scale = (double) (width - 24 - gaps) / (double) (total - gaps);
            total = gaps;
            for (auto* colButton : buttons)
            {
                // Each width is truncated, so the row can end a few pixels under the target but
                // never over it.
                colButton->setSize(juce::jmax(0, (int) (colButton->getWidth() * scale)), colButton->getHeight());
                total += colButton->getWidth();
            }
        }

        // With 24 or fewer pixels there is no inner width, and the row is centred on the left
        // margin instead.
        int x = group.getX() + 12 + (width > 24 ? (width - 24 - total) / 2 : -total / 2);
        const int y = group.getY() + 18 + 25 * (int) r;
        for (auto* colButton : buttons)
        {
            colButton->setTopLeftPosition(x, y);
            x += colButton->getWidth() + 3;
        }
    }
}
} // namespace GUI
