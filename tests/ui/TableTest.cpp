// The folder report's column table: header columns from the columns tree, toggles, stored
// layouts (good and bad), and the order and sort that the folder reports then follow.
#include "TestFolders.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "reports/FolderTable.h"
#include "reports/ReportBuilder.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using IdList = std::vector<int>;

// Four fixed column ids used across the tests; the layout and report tests refer to these by id
// rather than by position.
const int fileNameId = infoColumnId(0);
const int tplId = columnId(truePeakLevel, joint);
const int drId = columnId(dynamicRange, joint);
// Duration is the one column hidden when no layout is stored, so 26 of the 27 built columns show
// by default.
const int durationId = infoColumnId(5);

// Fixture: each test gets a ScopedTemporaryHome member and the program's look and feel as the
// default; the destructor deletes the AMX2Data singleton, so the next test's getInstance builds
// fresh data.
class TableTest : public ::testing::Test
{
protected:
    TableTest()
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        // The factory preset stores a layout; each test starts from none unless it sets one.
        data().getTableTree().setProperty(IDs::tableListLayout, juce::String(), nullptr);
    }

    ~TableTest() override
    {
        // Cleared in the destructor body, before the lookAndFeel member is destroyed, so the
        // default never points at a destroyed object.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        delete AMX2Data::getInstance();
    }

    static AMX2Data& data() { return *AMX2Data::getInstance(); }
    static juce::ValueTree& columns() { return data().getColumnsTree(); }
    static juce::String storedLayout() { return data().getTableTree()[IDs::tableListLayout].toString(); }
    static void setStoredLayout(const juce::String& text)
    {
        data().getTableTree().setProperty(IDs::tableListLayout, text, nullptr);
    }

    // The table handles some changes through the message loop; tests pump it for 30 ms before
    // checking what the table stored or reordered.
    static void runMessageLoop(int milliseconds = 30)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    }

    // With visibleOnly, hidden columns are skipped and the indices count visible positions only.
    static IdList headerIds(juce::TableHeaderComponent& header, bool visibleOnly)
    {
        IdList ids;
        for (int i = 0; i < header.getNumColumns(visibleOnly); ++i)
            ids.push_back(header.getColumnIdOfIndex(i, visibleOnly));
        return ids;
    }

    // The order of the columns tree's children, compared against the header's order to show the
    // two are kept in step.
    static IdList treeIds(bool visibleOnly)
    {
        IdList ids;
        for (const auto& column : columns())
            if (!visibleOnly || (bool) column[IDs::visible])
                ids.push_back(column[IDs::id]);
        return ids;
    }

    // The column order built fresh from the column font, independent of the current tree: the
    // reference order before any layout, toggle or drag.
    static IdList builtOrder()
    {
        IdList ids;
        for (const auto& column : buildValueColumnsTree(data().getColumnFont()))
            ids.push_back(column[IDs::id]);
        return ids;
    }

    static juce::String nameOf(int id) { return columns().getChildWithProperty(IDs::id, id)[IDs::name].toString(); }

    // Each column as wide as its name in the column font, within the header's limits.
    static int nameWidth(int id)
    {
        // Worked example: a name measuring 80.3 pixels gives ceil 81 plus 16, so 97; a name under
        // 34 pixels is raised to 50 and a very long one held at 400.
        return juce::jlimit(50, 400, (int) std::ceil(data().getColumnFont().getStringWidthFloat(nameOf(id))) + 16);
    }

    static void click(GUI::Table::ColButton* colButton)
    {
        // A fatal assertion in a void helper only returns from the helper, so the calling test
        // carries on after a null button.
        ASSERT_NE(colButton, nullptr);
        colButton->button.triggerClick();
        runMessageLoop();
    }

    // Action buttons are ColButtons with columnId 0, told apart only by their label.
    static GUI::Table::ColButton* actionButton(GUI::Table& table, const juce::String& text)
    {
        for (auto* child : table.getChildren())
            if (auto* colButton = dynamic_cast<GUI::Table::ColButton*>(child))
                if (colButton->columnId == 0 && colButton->button.getButtonText() == text)
                    return colButton;
        return nullptr;
    }

    static juce::GroupComponent* group(GUI::Table& table, const juce::String& text)
    {
        for (auto* child : table.getChildren())
            if (auto* box = dynamic_cast<juce::GroupComponent*>(child))
                if (box->getText() == text)
                    return box;
        return nullptr;
    }

    // A result in /Audio/Album carrying only the true peak and dynamic range values that the
    // folder report test sorts and prints; the format fields are fixed.
    static AnalysisResult result(const juce::String& name, float truePeak, float dr)
    {
        AnalysisResult r;
        r.file = juce::File("/Audio/Album").getChildFile(name + ".wav");
        r.sampleRate = 44100.0;
        r.bitsPerSample = 16;
        r.bitsUsed = 16;
        r.numChannels = 2;
        r.combinedValues[truePeakLevel] = truePeak;
        r.combinedValues[dynamicRange] = dr;
        return r;
    }

    // Builds layout XML in the header's stored form; a COLUMN gets visible 0 when its id appears
    // in hidden. For example, order {5}, no hidden, width 80, sortedCol 0, forwards gives one
    // COLUMN id 5 visible 1 width 80 inside TABLELAYOUT sortedCol 0 sortForwards 1.
    static juce::String layoutText(const IdList& order, const IdList& hidden, int width, int sortedCol, bool forwards)
    {
        juce::String text;
        text << "<TABLELAYOUT sortedCol=\"" << sortedCol << "\" sortForwards=\"" << (forwards ? 1 : 0) << "\">";
        for (int id : order)
            text << "<COLUMN id=\"" << id << "\" visible=\"" << (std::count(hidden.begin(), hidden.end(), id) ? 0 : 1)
                 << "\" width=\"" << width << "\"/>";
        return text + "</TABLELAYOUT>";
    }

    // Declared before lookAndFeel, so it is constructed first and destroyed last, after the
    // destructor body has deleted the data.
    ScopedTemporaryHome home;
    GUI::AMX2LookAndFeel lookAndFeel;
};
} // namespace

TEST_F(TableTest, BuildsTheHeaderFromTheTreeAndNeverHasRows)
{
    const auto built = builtOrder();
    // The built order holds each column once, numColumns of them.
    ASSERT_EQ(built.size(), (size_t) numColumns);
    // Every column shows but the one added after layouts were first stored.
    auto shown = built;
    shown.erase(std::find(shown.begin(), shown.end(), durationId));

    GUI::Table table;
    table.setSize(640, 330);
    auto& header = table.getHeader();
    EXPECT_EQ(headerIds(header, false), built);
    EXPECT_EQ(headerIds(header, true), shown);
    for (const auto& column : columns())
    {
        const int id = column[IDs::id];
        EXPECT_EQ(header.getColumnName(id), column[IDs::name].toString());
        // Header widths are the tree's stored width clamped to 50 through 400.
        EXPECT_EQ(header.getColumnWidth(id), juce::jlimit(50, 400, (int) column[IDs::width])) << nameOf(id);
        auto* colButton = table.getColumnButton(id);
        ASSERT_NE(colButton, nullptr) << nameOf(id);
        EXPECT_EQ(colButton->button.getButtonText(), column[IDs::name].toString());
        // Each button toggles on click and starts on exactly when its column is visible, which is
        // every column but Duration.
        EXPECT_EQ(colButton->button.getToggleState(), id != durationId);
        EXPECT_TRUE(colButton->button.getClickingTogglesState());
    }
    EXPECT_EQ(table.getColumnButton(12345), nullptr);
    ASSERT_NE(actionButton(table, "Add All"), nullptr);
    ASSERT_NE(actionButton(table, "Remove All"), nullptr);
    EXPECT_EQ(actionButton(table, "Add All")->button.findColour(juce::TextButton::buttonColourId).getARGB(),
              0xFF208FBEu);

    // The header keeps widths within 50 and 400.
    header.setColumnWidth(tplId, 10);
    EXPECT_EQ(header.getColumnWidth(tplId), 50);
    header.setColumnWidth(tplId, 1000);
    EXPECT_EQ(header.getColumnWidth(tplId), 400);

    runMessageLoop();
    // updateContent makes the list box ask the table for its row count, and it must stay 0: the
    // table shows only its header.
    table.getListBox().updateContent();
    EXPECT_EQ(table.getNumRows(), 0);
    EXPECT_EQ(table.getListBox().getNumRows(), 0);
    // A point below the header finds no row and yields -1.
    EXPECT_EQ(table.getListBox().getRowContainingPosition(10, 35), -1);
    EXPECT_EQ(treeIds(false), built);
    // What the header holds is stored once its changes have been handled.
    EXPECT_EQ(storedLayout(), header.toString());
}

TEST_F(TableTest, ASwitchedOnColumnBecomesTheLastVisibleOneAndASwitchedOffOneKeepsItsPlace)
{
    GUI::Table table;
    auto& header = table.getHeader();
    const auto built = builtOrder();
    // With 27 columns, built[3] is the fourth, and built[25] and built[26] the last two.
    const int third = built[3], last = built[26], secondLast = built[25];

    // The last two are switched off first so they form a hidden tail; then the fourth is switched
    // off.
    click(table.getColumnButton(last));
    click(table.getColumnButton(secondLast));
    click(table.getColumnButton(third));
    // Switching a column off leaves the full order of header and tree untouched.
    EXPECT_EQ(headerIds(header, false), built);
    EXPECT_EQ(treeIds(false), built);
    EXPECT_FALSE(header.isColumnVisible(third));
    EXPECT_FALSE((bool) columns().getChildWithProperty(IDs::id, third)[IDs::visible]);
    EXPECT_FALSE(table.getColumnButton(third)->button.getToggleState());

    // On again: after the last visible column, before the hidden ones.
    click(table.getColumnButton(third));
    // The fourth column moves to just before the two hidden ones: after erasing it 26 ids remain,
    // and inserting at end minus 2 puts it at index 24, right after built[24], the last visible
    // column.
    auto expected = built;
    expected.erase(expected.begin() + 3);
    expected.insert(expected.end() - 2, third);
    EXPECT_EQ(headerIds(header, false), expected);
    EXPECT_EQ(treeIds(false), expected);
    EXPECT_EQ(headerIds(header, true).back(), third);
    EXPECT_EQ(treeIds(true).back(), third);
    EXPECT_TRUE((bool) columns().getChildWithProperty(IDs::id, third)[IDs::visible]);

    // With every column hidden the one switched on is the only one.
    click(actionButton(table, "Remove All"));
    // With nothing visible, the column switched on becomes the only visible one, while the full
    // order stays as it was.
    click(table.getColumnButton(secondLast));
    EXPECT_EQ(headerIds(header, true), IdList { secondLast });
    EXPECT_EQ(treeIds(true), IdList { secondLast });
    EXPECT_EQ(headerIds(header, false), expected);
}

TEST_F(TableTest, RemoveAllAndAddAllSwitchEveryColumn)
{
    GUI::Table table;
    auto& header = table.getHeader();
    const auto built = builtOrder();

    // Remove All hides every column without moving any, so the tree keeps the built order and
    // every button reads off.
    click(actionButton(table, "Remove All"));
    EXPECT_EQ(header.getNumColumns(true), 0);
    EXPECT_EQ(treeIds(false), built);
    EXPECT_TRUE(treeIds(true).empty());
    for (int id : built)
        EXPECT_FALSE(table.getColumnButton(id)->button.getToggleState()) << nameOf(id);

    // Add All shows every column, Duration included, again in the built order.
    click(actionButton(table, "Add All"));
    EXPECT_EQ(headerIds(header, true), built);
    EXPECT_EQ(treeIds(true), built);
    for (int id : built)
        EXPECT_TRUE(table.getColumnButton(id)->button.getToggleState()) << nameOf(id);
}

TEST_F(TableTest, AStoredLayoutIsAppliedWithWidthsFromTheColumnNames)
{
    auto reversed = builtOrder();
    std::reverse(reversed.begin(), reversed.end());
    const IdList hidden { fileNameId, drId };
    // A reversed order with File Name and DR hidden, a width of 999 for each column, and DR as the
    // sort column, descending.
    setStoredLayout(layoutText(reversed, hidden, 999, drId, false));

    GUI::Table table;
    auto& header = table.getHeader();
    EXPECT_EQ(headerIds(header, false), reversed);
    EXPECT_EQ(header.getSortColumnId(), drId);
    EXPECT_FALSE(header.isSortedForwards());
    for (int id : reversed)
    {
        EXPECT_EQ(header.isColumnVisible(id), id != fileNameId && id != drId) << nameOf(id);
        // The stored width of 999 is not used; each width comes from the column's name.
        EXPECT_EQ(header.getColumnWidth(id), nameWidth(id)) << nameOf(id);
        EXPECT_EQ(table.getColumnButton(id)->button.getToggleState(), header.isColumnVisible(id)) << nameOf(id);
    }
    // Once the loop has run, the tree has taken the layout's order and visibility, and the stored
    // text has been rewritten in the header's own form.
    runMessageLoop();
    EXPECT_EQ(treeIds(false), reversed);
    EXPECT_FALSE((bool) columns().getChildWithProperty(IDs::id, drId)[IDs::visible]);
    EXPECT_EQ(storedLayout(), header.toString());

    // A preset loaded later is applied the same way.
    ScopedTemporaryFolder folder;
    const auto preset = folder.get().getChildFile("Mine.amx2p");
    // A preset file is a tableTree element holding only the layout property: built order, True
    // Peak hidden, width 7 and no sort column.
    juce::ValueTree presetTree(IDs::tableTree);
    presetTree.setProperty(IDs::tableListLayout, layoutText(builtOrder(), { tplId }, 7, 0, true), nullptr);
    ASSERT_TRUE(presetTree.createXml()->writeTo(preset));
    ASSERT_TRUE(data().getTableLayoutPresetManager().loadPreset(preset));
    EXPECT_EQ(headerIds(header, false), builtOrder());
    EXPECT_FALSE(header.isColumnVisible(tplId));
    // sortedCol 0 in the preset leaves the header with no sort column.
    EXPECT_EQ(header.getSortColumnId(), 0);
    for (int id : builtOrder())
        EXPECT_EQ(header.getColumnWidth(id), nameWidth(id)) << nameOf(id);
    runMessageLoop();
    EXPECT_EQ(treeIds(false), builtOrder());
    EXPECT_EQ(storedLayout(), header.toString());
}

TEST_F(TableTest, UnusableStoredLayoutsKeepEveryColumn)
{
    const auto built = builtOrder();
    // Unknown ids 12345, -7 and 0 and a duplicate of built[2] surround the full list of known ids.
    IdList withUnknown { 12345, built[2], -7 };
    withUnknown.insert(withUnknown.end(), built.begin(), built.end());
    withUnknown.push_back(0);

    struct Case
    {
        const char* what;
        juce::String layout;
        int visibleColumns;
    };
    // Unusable layouts fall back to the default 26 visible columns. With unknown ids among the
    // known only the known ones apply, so Duration shows and only built[6] and built[7] are
    // hidden: 27 minus 2 gives 25. Hiding every column is a usable layout and gives 0.
    const Case cases[] = {
        // Unusable: every column but Duration, as without a layout.
        { "not XML", "TABLELAYOUT sortedCol=1 <<", 26 },
        { "another element", "<COLUMNS><COLUMN id=\"628364975\" visible=\"0\" width=\"80\"/></COLUMNS>", 26 },
        { "cut short", layoutText(built, {}, 80, 0, true).substring(0, 200), 26 },
        { "unknown ids", layoutText({ 12345, -7 }, { 12345 }, 80, 12345, true), 26 },
        { "unknown ids among the known", layoutText(withUnknown, { built[6], built[7] }, 80, -7, false), 25 },
        { "every column hidden", layoutText(built, built, 80, 0, true), 0 },
        { "no columns", "<TABLELAYOUT sortedCol=\"0\" sortForwards=\"1\"/>", 26 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rebuilds the columns tree for each case, so one case's order or visibility does not
        // carry into the next.
        data().buildValueColumns();
        setStoredLayout(c.layout);
        {
            GUI::Table table;
            runMessageLoop();
            auto& header = table.getHeader();
            auto ids = headerIds(header, false);
            // Both lists are sorted, so order may differ, but each built id must appear exactly
            // once: no unknown id added, none dropped, none duplicated.
            std::sort(ids.begin(), ids.end());
            auto expected = built;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ids, expected);
            EXPECT_EQ(header.getNumColumns(true), c.visibleColumns);
            EXPECT_EQ((int) treeIds(true).size(), c.visibleColumns);
            EXPECT_EQ(columns().getNumChildren(), numColumns);
            EXPECT_EQ(treeIds(false), headerIds(header, false));
            for (int id : built)
                EXPECT_EQ(header.getColumnWidth(id), nameWidth(id)) << nameOf(id);
            EXPECT_EQ(storedLayout(), header.toString());
        }
        // Whatever the input was, the table leaves parseable XML stored.
        EXPECT_TRUE(juce::parseXML(storedLayout()) != nullptr);
    }
}

TEST_F(TableTest, DraggingAColumnReordersTheTreeAtOnceAndTheStoredLayoutAfterwards)
{
    // What the stored layout was whenever an entry of the columns tree was put in place.
    struct LayoutAtReorder : juce::ValueTree::Listener
    {
        // Records the stored layout each time a child is added to the columns tree while
        // listening; addIfNotAlreadyThere keeps one entry per distinct layout.
        void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override
        {
            seen.addIfNotAlreadyThere(storedLayout());
        }
        juce::StringArray seen;
    };

    GUI::Table table;
    auto& header = table.getHeader();
    runMessageLoop();
    const auto before = storedLayout();
    LayoutAtReorder watcher;
    columns().addListener(&watcher);

    // To the sixth visible place: the seventh of all, behind the hidden Duration column.
    header.moveColumn(fileNameId, 5);
    runMessageLoop();
    columns().removeListener(&watcher);

    // File Name is first in the built order; it is removed and placed at index 6.
    auto expected = builtOrder();
    expected.erase(expected.begin());
    expected.insert(expected.begin() + 6, fileNameId);
    EXPECT_EQ(treeIds(false), expected);
    // The tree was reordered while the old layout was still stored.
    EXPECT_EQ(watcher.seen, juce::StringArray(before));
    EXPECT_NE(storedLayout(), before);
    EXPECT_EQ(storedLayout(), header.toString());
    const auto stored = juce::parseXML(storedLayout());
    ASSERT_NE(stored, nullptr);
    // Child element 6 is the seventh COLUMN, matching the seventh place in the tree.
    EXPECT_EQ(stored->getChildElement(6)->getIntAttribute("id"), fileNameId);
}

TEST_F(TableTest, TheFolderReportFollowsTheHeaderOrderAndItsSortColumn)
{
    GUI::Table table;
    auto& header = table.getHeader();
    click(actionButton(table, "Remove All"));
    // Three columns end up visible in the click order File Name, DR, True Peak; True Peak is then
    // dragged to the front.
    for (int id : { fileNameId, drId, tplId })
        click(table.getColumnButton(id));
    header.moveColumn(tplId, 0); // dragged to the front
    runMessageLoop();
    EXPECT_EQ(treeIds(true), IdList({ tplId, fileNameId, drId }));

    header.columnClicked(drId, {}); // first click: ascending
    runMessageLoop();
    header.columnClicked(drId, {}); // second click: descending
    runMessageLoop();
    EXPECT_EQ(header.getSortColumnId(), drId);
    EXPECT_FALSE(header.isSortedForwards());
    // Sorting the header creates no rows; the table still shows only its header.
    EXPECT_EQ(table.getNumRows(), 0);

    // The stored layout is what a report run takes.
    auto folder = buildFolderTable({ result("A", -1.0f, 8.4f), result("B", -3.0f, 12.2f), result("C", -2.0f, 9.6f) },
                                   TableLayout::fromText(storedLayout()));
    folder.folderPath = "/Audio/Album";
    // Columns follow the header order True Peak, File Name, DR; rows run by DR descending: B at
    // 12.2 prints 12, C at 9.6 prints 10, A at 8.4 prints 8. True Peak prints with two decimals.
    EXPECT_EQ(buildFolderReport(folder, Report::tabDelimited).getText(),
              "\r\nFolder Path:\t/Audio/Album\r\n\r\nMax. TPL\tFile Name\tDR (PMF)\r\n\r\n"
              "-3.00\tB\t12\r\n-2.00\tC\t10\r\n-1.00\tA\t8");
}

TEST_F(TableTest, DestroyingTheTableStoresTheLayoutAndStopsListening)
{
    auto table = std::make_unique<GUI::Table>();
    // The sort is stored by the loop; the move and the hide that follow get no loop, so only the
    // table's destructor can store them.
    table->getHeader().setSortColumnId(drId, false);
    runMessageLoop();
    table->getHeader().moveColumn(drId, 0);
    table->getHeader().setColumnVisible(tplId, false);
    const auto layout = table->getHeader().toString();
    table.reset();
    EXPECT_EQ(storedLayout(), layout);

    // A loaded preset no longer reaches the table.
    ScopedTemporaryFolder folder;
    const auto preset = folder.get().getChildFile("Mine.amx2p");
    juce::ValueTree presetTree(IDs::tableTree);
    presetTree.setProperty(IDs::tableListLayout, layoutText(builtOrder(), {}, 80, 0, true), nullptr);
    ASSERT_TRUE(presetTree.createXml()->writeTo(preset));
    ASSERT_TRUE(data().getTableLayoutPresetManager().loadPreset(preset));
    runMessageLoop();
    // The preset text is stored exactly as written, not in the header's rewritten form, which
    // shows no table reacted to the load.
    EXPECT_EQ(storedLayout(), layoutText(builtOrder(), {}, 80, 0, true));
}

TEST_F(TableTest, LaysOutHeaderButtonsAndGroups)
{
    GUI::Table table;
    table.setSize(640, 330);

    // The list box takes only the top 39 pixels, enough for the header.
    EXPECT_EQ(table.getListBox().getBounds(), juce::Rectangle<int>(0, 0, 640, 39));
    auto* addAll = actionButton(table, "Add All");
    auto* removeAll = actionButton(table, "Remove All");
    // Both action buttons get the wider of the two fitted widths at height 22, placed from x 14, y
    // 46, 3 pixels apart.
    const int actionWidth = std::max(lookAndFeel.getTextButtonWidthToFitText(addAll->button, 22),
                                     lookAndFeel.getTextButtonWidthToFitText(removeAll->button, 22));
    EXPECT_EQ(addAll->getBounds(), juce::Rectangle<int>(14, 46, actionWidth, 22));
    EXPECT_EQ(removeAll->getBounds(), juce::Rectangle<int>(14 + actionWidth + 3, 46, actionWidth, 22));
    EXPECT_EQ(addAll->button.getBounds(), juce::Rectangle<int>(0, 0, actionWidth, 22));

    struct GroupCase
    {
        const char* text;
        juce::Rectangle<int> bounds;
    };
    // Boxes sit in three rows 77 high starting at y 83, 164 and 245, each row 81 below the last,
    // leaving 4 pixels between rows.
    const GroupCase groups[] = {
        { "Info", { 0, 83, 284, 77 } },         { "True Peak Level", { 284, 83, 344, 77 } },
        { "LUFS", { 0, 164, 284, 77 } },        { "DR", { 284, 164, 172, 77 } },
        { "Ratios", { 456, 164, 172, 77 } },    { "Channel Specific LUFS", { 0, 245, 284, 77 } },
        { "Old Skool", { 284, 245, 344, 77 } },
    };
    for (const auto& g : groups)
    {
        auto* box = group(table, g.text);
        ASSERT_NE(box, nullptr) << g.text;
        EXPECT_EQ(box->getBounds(), g.bounds) << g.text;
    }

    struct ButtonRow
    {
        const char* group;
        int row;
        IdList ids;
    };
    const ButtonRow rows[] = {
        { "Info", 0, { infoColumnId(0), infoColumnId(1), infoColumnId(2) } },
        { "Info", 1, { infoColumnId(3), infoColumnId(4), durationId } },
        { "True Peak Level", 0, { tplId } },
        { "LUFS", 0, { columnId(loudnessRange, joint), columnId(integratedLoudness, joint) } },
        { "Ratios", 1, { columnId(minPsr, joint) } },
        { "Old Skool",
          0,
          { columnId(samplePeakLevel, joint), columnId(samplePeakLevel, left), columnId(samplePeakLevel, right) } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(juce::String(r.group) + " row " + juce::String(r.row));
        const auto box = group(table, r.group)->getBounds();
        // A row's width is its buttons' widths plus 3 pixels between neighbours; for example,
        // three buttons of 60 give 186.
        int total = 3 * ((int) r.ids.size() - 1);
        for (int id : r.ids)
            total += lookAndFeel.getTextButtonWidthToFitText(table.getColumnButton(id)->button, 22);
        // Buttons must fit the box less a 12-pixel margin on each side.
        const bool fits = total <= box.getWidth() - 24;
        if (!fits)
        {
            total = 3 * ((int) r.ids.size() - 1);
            for (int id : r.ids)
                total += table.getColumnButton(id)->getWidth();
            EXPECT_LE(total, box.getWidth() - 24);
        }
        // The row is centred in that inner width. For example, in a box at x 0 and 284 wide with a
        // row of 186: 0 + 12 + (260 − 186) / 2 gives 49.
        int x = box.getX() + 12 + (box.getWidth() - 24 - total) / 2;
        for (int id : r.ids)
        {
            auto* colButton = table.getColumnButton(id);
            const int fitted = lookAndFeel.getTextButtonWidthToFitText(colButton->button, 22);
            // A row wider than its box is narrowed to fit inside the frame.
            const int w = fits ? fitted : colButton->getWidth();
            EXPECT_LE(w, fitted) << nameOf(id);
            // Rows of buttons start 18 pixels below the box's top and step 25 pixels per row.
            EXPECT_EQ(colButton->getBounds(), juce::Rectangle<int>(x, box.getY() + 18 + 25 * r.row, w, 22))
                << nameOf(id);
            x += w + 3;
        }
    }

    // At this size every button stands inside its box's frame.
    for (auto* child : table.getChildren())
        if (auto* colButton = dynamic_cast<GUI::Table::ColButton*>(child);
            colButton != nullptr && colButton->columnId != 0)
        {
            bool inside = false;
            for (const auto& g : groups)
                inside = inside || group(table, g.text)->getBounds().reduced(11, 0).contains(colButton->getBounds());
            EXPECT_TRUE(inside) << nameOf(colButton->columnId) << " " << colButton->getBounds().toString();
        }

    // Too small: boxes take what is left, rows stop where the height ends.
    table.setSize(300, 200);
    EXPECT_EQ(group(table, "Info")->getBounds(), juce::Rectangle<int>(0, 83, 284, 77));
    // At 300 wide, True Peak Level gets only the 16 pixels left beside Info.
    EXPECT_EQ(group(table, "True Peak Level")->getBounds(), juce::Rectangle<int>(284, 83, 16, 77));
    // DR is cut off at the table's bottom: 200 minus 164 leaves 36.
    EXPECT_EQ(group(table, "DR")->getBounds(), juce::Rectangle<int>(284, 164, 16, 36));
    EXPECT_EQ(group(table, "Ratios")->getBounds().getWidth(), 0);
    EXPECT_EQ(group(table, "Old Skool")->getBounds().getHeight(), 0);
    auto* tpl = table.getColumnButton(tplId);
    // In a box narrower than its margins, the button is centred on x 296, the box's inner left
    // edge, with half its width to each side.
    EXPECT_EQ(tpl->getX(), 284 + 12 - tpl->getWidth() / 2);
}
