/*
 * Turns the --rows and --columns texts into report rows and a table layout. Each parser first
 * tries the text as a preset: a file relative to the working directory, or else a preset of that
 * name found in the factory folder and then in the user's folder. A preset that is found but is of
 * the wrong kind is an error; it is not read as a list. Otherwise the text is split at commas and
 * each name is matched without regard to case. The first unknown name stops parsing, sets error to
 * a message that lists the valid names, and returns nothing.
 */
#include "ReportSelection.h"

#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"

namespace
{
// Indexed by a column's infoIndex, so the order must follow the info columns' order.
const char* const infoColumnKeys[numInfoColumns] = { "fileName",   "fileFormat", "sampleRate",
                                                     "wordLength", "bitsUsed",   "duration" };
// Indexed by column.slot.
const char* const slotKeys[3] = { "left", "right", "joint" };

// A preset given as a file, or by name from the factory folder or the user's own (groups
// included); the factory's comes first, as the window lists it.
juce::ValueTree findPreset(const juce::String& text, std::initializer_list<juce::File> presetFolders)
{
    // getChildFile leaves an absolute path as it is, so both absolute and relative paths work; an
    // existing file wins over any preset of the same name.
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile(text);
    if (asFile.existsAsFile())
        return ValueTreePresetManager::readPresetFile(asFile);
    // The search descends into subfolders (the true), and the first file whose name matches
    // without regard to case is read; when nothing matches, the invalid tree sends the caller on
    // to the list parsing.
    for (const auto& presetFolder : presetFolders)
        if (presetFolder.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator(
                     presetFolder, true, juce::String("*") + AMX2Data::presetFileExtension, juce::File::findFiles))
                if (entry.getFile().getFileNameWithoutExtension().equalsIgnoreCase(text))
                    return ValueTreePresetManager::readPresetFile(entry.getFile());
    return {};
}

juce::StringArray listItems(const juce::String& text)
{
    juce::StringArray items;
    // The quote character keeps a comma inside a quoted name, so "\"DR (PMF)\",plr" gives two
    // items; empty items are dropped, so "a,,b" gives a and b.
    for (const auto& item : juce::StringArray::fromTokens(text, ",", "\""))
        if (const auto name = item.trim().unquoted(); name.isNotEmpty())
            items.add(name);
    return items;
}

// The names a column answers to.
juce::StringArray namesOf(const CatalogueColumn& column)
{
    // Index 2 is always the enumerator-style key (an info key, or "truePeakLevel.left" style),
    // which the column error message lists; a bare key such as "truePeakLevel" is added only for
    // the joint slot, or for the left slot when no joint column exists.
    juce::StringArray names { column.name, column.shortName };
    if (column.infoIndex >= 0)
        names.add(infoColumnKeys[column.infoIndex]);
    else
    {
        const juce::String key = measurementTypeName(column.type);
        names.add(key + "." + slotKeys[column.slot]);
        // The bare enumerator means the whole file's column, or the left one where there is none.
        if (column.slot == joint || (column.slot == left && !combinationExists(column.type, joint)))
            names.add(key);
    }
    return names;
}
} // namespace

namespace ReportSelection
{
std::optional<Report::Rows> parseRows(const juce::String& text, juce::String& error)
{
    // Checked before presets, so a preset named "all" cannot be chosen by its name.
    if (text.equalsIgnoreCase("all"))
        return Report::allRows();

    if (const auto preset =
            findPreset(text, { AMX2Data::getMainLogPresetFolder(), AMX2Data::getUserMainLogPresetFolder() });
        preset.isValid())
    {
        if (preset.getType() != IDs::mainLogTree)
        {
            error = text + " is not a Main Log preset";
            return std::nullopt;
        }
        Report::Rows rows {};
        for (int type = 0; type < numMeasurementTypes; ++type)
            rows[(size_t) type] = preset[IDs::uiViewShowId(type)];
        return rows;
    }

    // Every row that is not listed stays off; naming a row twice does no harm.
    Report::Rows rows {};
    for (const auto& item : listItems(text))
    {
        int found = -1;
        // Matches the short or the long name; the loop stops at the first type that matches.
        for (int type = 0; type < numMeasurementTypes && found < 0; ++type)
            if (item.equalsIgnoreCase(measurementTypeName(type)) || item.equalsIgnoreCase(measurementLongName(type)))
                found = type;
        if (found < 0)
        {
            juce::StringArray names { "all" };
            for (int type = 0; type < numMeasurementTypes; ++type)
                names.add(measurementTypeName(type));
            error = "--rows: no row or preset named \"" + item + "\"; rows are " + names.joinIntoString(", ");
            return std::nullopt;
        }
        rows[(size_t) found] = true;
    }
    return rows;
}

std::optional<TableLayout> parseColumns(const juce::String& text, juce::String& error)
{
    if (const auto preset =
            findPreset(text, { AMX2Data::getTableLayoutPresetFolder(), AMX2Data::getUserTableLayoutPresetFolder() });
        preset.isValid())
    {
        // A Folder Log preset must be a table tree that carries a layout text; its layout is taken
        // whole, sort column included.
        if (preset.getType() != IDs::tableTree || !preset.hasProperty(IDs::tableListLayout))
        {
            error = text + " is not a Folder Log preset";
            return std::nullopt;
        }
        return TableLayout::fromText(preset[IDs::tableListLayout].toString());
    }

    TableLayout layout;
    for (const auto& item : listItems(text))
    {
        const CatalogueColumn* found = nullptr;
        for (const auto& column : catalogueColumns())
            if (found == nullptr && namesOf(column).contains(item, true))
                found = &column;
        if (found == nullptr)
        {
            juce::StringArray names;
            for (const auto& column : catalogueColumns())
                names.add(namesOf(column)[2]);
            error = "--columns: no column or preset named \"" + item + "\"; columns are " + names.joinIntoString(", ");
            return std::nullopt;
        }
        // A repeated name keeps the position of its first mention.
        const bool listed = std::any_of(layout.columns.begin(), layout.columns.end(),
                                        [&](const TableLayout::Column& c) { return c.id == found->id; });
        if (!listed)
            layout.columns.push_back({ found->id, true });
    }
    // The unlisted columns stay in the table, hidden.
    for (const auto& column : catalogueColumns())
        if (!layout.isVisible(column.id))
            layout.columns.push_back({ column.id, false });
    return layout;
}
} // namespace ReportSelection
