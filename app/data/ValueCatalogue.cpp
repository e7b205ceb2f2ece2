/*
 * Describes each measured quantity and file property as a folder-table column: its names, stored
 * id, report suffix and cell text. Two constant tables hold the six info columns and the stored id
 * for each measurement type and slot, with 0 marking no column. combinationExists and
 * catalogueColumns both read that table, so a nonzero id there is what makes a column.
 * catalogueColumns builds the 27-column list once, and findCatalogueColumn, cellText and
 * buildValueColumnsTree all work from it. A slot is used directly as the id table's second index.
 */
#include "ValueCatalogue.h"

#include "IDs.h"
#include "analysis/TimeText.h"

#include <AMX2Lib.h>

#include <cmath>

namespace
{
// One info column's long and short names, its stored id and whether it starts visible.
struct InfoColumn
{
    const char* name;
    const char* shortName;
    int id;
    bool visibleByDefault;
};

// The ids are stored in presets and table layouts. Each is the hash code of the long name, but
// for "Min. PSR (AES)", which carries that of "Max. PSR (AES)".
constexpr InfoColumn infoColumns[numInfoColumns] = {
    { "File Name", "File Name", 628364975, true },   { "File Format", "Format", -1947591909, true },
    { "Sample Rate", "SR", 1761926550, true },       { "Word Length", "Word Length", 1144672444, true },
    { "Bits Used", "Bits Used", -1820623209, true }, { "Duration", "Duration", -1927368268, false },
};

// [type][slot]; 0 where the combination is no column.
constexpr int measurementColumnIds[numMeasurementTypes][3] = {
    { 35172557, 1096010230, 1057235201 },     // Max. TPL
    { -894232041, -1945728532, -118750441 },  // Max. SPPM
    { -1092029009, 512500052, 0 },            // RMS
    { -1366595026, 590888117, 552113088 },    // Max. Mom.
    { 2144017972, 2045708655, 2006933626 },   // Max. Short-Term
    { 0, 0, 1369516349 },                     // Integrated Loudness
    { -1694783399, -993016854, -1031590538 }, // DR
    { 0, 0, 1660384155 },                     // Min. PSR
    { 0, 0, 1458067128 },                     // PLR
    { 0, 0, -237530078 },                     // LRA
};

bool isMeasurementType(int type)
{
    return type >= 0 && type < numMeasurementTypes;
}

bool isInfoIndex(int index)
{
    return index >= 0 && index < numInfoColumns;
}

// The five types whose joint column and report row take the ITU suffix.
bool isItuSuffixType(int type)
{
    return type == truePeakLevel || type == maxMomentaryLoudness || type == maxShortTermLoudness
           || type == integratedLoudness || type == loudnessRange;
}

// The four types whose rows in measurementColumnIds hold only a joint id, so their per-channel
// values are never shown.
bool isMeasuredPerFileOnly(int type)
{
    return type == integratedLoudness || type == minPsr || type == plr || type == loudnessRange;
}

juce::ValueTree makeColumn(const CatalogueColumn& catalogueColumn, const juce::Font& font)
{
    const auto& name = catalogueColumn.name;
    juce::ValueTree column(IDs::columnTree);
    column.setProperty(IDs::name, name, nullptr);
    column.setProperty(IDs::shortName, catalogueColumn.shortName, nullptr);
    column.setProperty(IDs::id, catalogueColumn.id, nullptr);
    column.setProperty(IDs::visible, catalogueColumn.visibleByDefault, nullptr);
    // The width is the name's measured width rounded up plus 16 px: a name measuring 80.3 px gives
    // 97.
    column.setProperty(IDs::width, (int) std::ceil(font.getStringWidthFloat(name)) + 16, nullptr);
    return column;
}
} // namespace

juce::String measurementLongName(int type)
{
    static const char* const names[numMeasurementTypes] = {
        "Max. TPL (True Peak Level - BS.1770)",
        "Max. SPPM (Sample Peak Program Metering)",
        "RMS",
        "Max. Momentary Loudness (BS.1770)",
        "Max. Short-Term Loudness (BS.1770)",
        "Integrated Loudness (LUFS - BS.1770)",
        "DR (PMF Dynamic Range)",
        "Min. PSR (SPPM-to-Short-Term Loudness Ratio)",
        "PLR (TP-to-Integrated Loudness Ratio)",
        "LRA (Loudness Range - BS.1770)",
    };
    // The names are indexed by type, in the same order as the rows of the id table.
    return isMeasurementType(type) ? names[type] : "";
}

juce::String columnName(int type, int slot, bool shortForm)
{
    // The short form drops (ITU) and (AES) but keeps LEFT, RIGHT, (PMF) and (JOINT).
    // columnName(integratedLoudness, joint, true) is "LUFSi", with false it is "Integrated
    // Loudness (ITU)", and columnName(dynamicRange, joint, true) is "DR (PMF)".
    const juce::String itu = shortForm ? "" : " (ITU)";
    const juce::String aes = shortForm ? "" : " (AES)";

    juce::String name;
    switch (type)
    {
        case truePeakLevel:
            name = "Max. TPL";
            break;
        case samplePeakLevel:
            name = "Max. SPPM";
            break;
        case rms:
            name = "RMS";
            break;
        case maxMomentaryLoudness:
            name = shortForm ? "Max. M" : "Max. Mom.";
            break;
        case maxShortTermLoudness:
            name = shortForm ? "Max. S" : "Max. Short-Term";
            break;
        case integratedLoudness:
            name = shortForm ? "LUFSi" : "Integrated Loudness";
            break;
        case dynamicRange:
            name = "DR";
            break;
        case minPsr:
            name = "Min. PSR";
            break;
        case plr:
            name = "PLR";
            break;
        case loudnessRange:
            name = "LRA";
            break;
        // An unknown type leaves the name empty, so only a slot suffix can appear.
        default:
            break;
    }

    if (slot == left)
        name << " LEFT";
    else if (slot == right)
        name << " RIGHT";
    else if (slot == joint)
    {
        if (isItuSuffixType(type))
            name << itu;
        else if (type == dynamicRange)
            name << " (PMF)";
        else if (type == minPsr || type == plr)
            name << aes;
        else if (type == samplePeakLevel || type == rms)
            name << " (JOINT)";
    }
    return name;
}

juce::String reportSuffix(int type, int slot)
{
    juce::String suffix;
    // Slots below joint are the per-channel ones. For example, (maxMomentaryLoudness, left) gives
    // "(non-ITU)" and (integratedLoudness, joint) gives "(ITU)".
    if (slot < joint && (type == maxMomentaryLoudness || type == maxShortTermLoudness))
        suffix = "(non-ITU)";
    if (slot == joint)
    {
        if (isItuSuffixType(type))
            suffix = "(ITU)";
        else if (type == dynamicRange)
            suffix = "(PMF)";
        else if (type == minPsr || type == plr)
            suffix = "(AES)";
    }
    // This is appended after any other suffix with no space. Sample peak gets no other suffix, so
    // every sample-peak row reads just "dBFS".
    if (type == samplePeakLevel)
        suffix << "dBFS";
    return suffix;
}

juce::String valueText(int type, float value, int slot, int numChannels)
{
    // The not-applicable marker and NaN both mean there is no value, and they give an empty cell
    // before any formatting.
    if (value == AnalysisResult::notApplicable || std::isnan(value))
        return {};

    // Only minimum PSR and PLR turn the not-measured marker into "n/a"; other types format
    // whatever value they hold.
    const bool placeholder = (type == minPsr || type == plr) && value == AnalysisResult::notMeasured;
    auto text = placeholder ? juce::String("n/a") : juce::String((double) value, 2);
    // Two decimals, then a sign for a positive true peak: 0.5 gives "+0.50" and -1.234 gives
    // "-1.23".
    if (type == truePeakLevel && value > 0.0f)
        text = "+" + text;

    // For joint slots, a joint RMS is shown only for a mono file. The joint DR is rounded from the
    // raw value, so 11.6 shows as "12".
    if (slot >= joint)
    {
        if (type == rms)
            return numChannels == 1 ? text : juce::String();
        if (type == dynamicRange)
            return juce::String(juce::roundToInt(value));
        return text;
    }
    // Per-channel slots show nothing for the four per-file-only types.
    return isMeasuredPerFileOnly(type) ? juce::String() : text;
}

juce::String sampleRateText(double sampleRate)
{
    // Converts hertz to kilohertz: 48000 gives 48, then "k" is appended.
    return juce::String(sampleRate * 0.001) + "k";
}

juce::String wordLengthText(const AnalysisResult& result)
{
    if (result.lossyCodec)
        return result.codec;
    // A negative bitsUsed marks floating-point samples: 32 bits with bitsUsed -1 gives "32
    // (float)".
    return juce::String(result.bitsPerSample) + (result.bitsUsed < 0 ? " (float)" : "");
}

juce::String infoColumnName(int infoIndex, bool shortForm)
{
    if (!isInfoIndex(infoIndex))
        return {};
    return shortForm ? infoColumns[infoIndex].shortName : infoColumns[infoIndex].name;
}

juce::String infoCellText(int infoIndex, const AnalysisResult& result)
{
    // The indices follow infoColumns' order, and any other index gives an empty text.
    switch (infoIndex)
    {
        case 0:
            return withVisibleControlCharacters(result.file.getFileNameWithoutExtension());
        case 1:
            return withVisibleControlCharacters(result.file.getFileExtension());
        case 2:
            return sampleRateText(result.sampleRate);
        case 3:
            return wordLengthText(result);
        case 4:
            return result.bitsUsed < 0 ? juce::String("NA") : juce::String(result.bitsUsed);
        case 5:
            return TimeText::duration(result.lengthInSeconds);
        default:
            return {};
    }
}

int columnId(int type, int slot)
{
    // An out-of-range type or slot gives 0, the same as a table cell that is no column, so callers
    // only need to test for 0.
    return isMeasurementType(type) && slot >= left && slot <= joint ? measurementColumnIds[type][slot] : 0;
}

int infoColumnId(int infoIndex)
{
    return isInfoIndex(infoIndex) ? infoColumns[infoIndex].id : 0;
}

bool combinationExists(int type, int slot)
{
    return columnId(type, slot) != 0;
}

juce::String withVisibleControlCharacters(const juce::String& text)
{
    // The text is returned untouched when none of the three characters occurs, which skips three
    // replace passes.
    if (!text.containsAnyOf("\t\r\n"))
        return text;
    return text.replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n");
}

const std::vector<CatalogueColumn>& catalogueColumns()
{
    // The list is built once on the first call and never changed, so the references and pointers
    // handed out stay valid for the program's life.
    static const auto columns = []
    {
        std::vector<CatalogueColumn> list;
        for (int index = 0; index < numInfoColumns; ++index)
        {
            CatalogueColumn column;
            column.id = infoColumnId(index);
            column.name = infoColumnName(index, false);
            column.shortName = infoColumnName(index, true);
            column.infoIndex = index;
            column.visibleByDefault = infoColumns[index].visibleByDefault;
            list.push_back(column);
        }
        // Measured columns follow type order, then left, right and joint within a type. The 21
        // nonzero table entries plus the six info columns make the 27.
        for (int type = 0; type < numMeasurementTypes; ++type)
            for (int slot = left; slot <= joint; ++slot)
                if (combinationExists(type, slot))
                {
                    CatalogueColumn column;
                    column.id = columnId(type, slot);
                    column.name = columnName(type, slot, false);
                    column.shortName = columnName(type, slot, true);
                    column.type = type;
                    column.slot = slot;
                    list.push_back(column);
                }
        return list;
    }();
    return columns;
}

// A linear search in table order; an id that appears twice yields its first column.
const CatalogueColumn* findCatalogueColumn(int id)
{
    for (const auto& column : catalogueColumns())
        if (column.id == id)
            return &column;
    return nullptr;
}

juce::String cellText(const CatalogueColumn& column, const AnalysisResult& result)
{
    if (column.infoIndex >= 0)
        return infoCellText(column.infoIndex, result);
    // RMS has no joint column, so a mono file's joint RMS is read and formatted as joint, where
    // one channel is shown, and placed in the LEFT column.
    if (column.type == rms && column.slot == left && result.numChannels == 1)
        return valueText(rms, result.value(rms, joint), joint, 1);
    return valueText(column.type, result.value(column.type, column.slot), column.slot, result.numChannels);
}

std::optional<int> albumDrValue(const std::vector<AnalysisResult>& results)
{
    if (results.size() < 2)
        return std::nullopt;
    std::vector<double> drValues;
    // Each result's joint DR feeds the album figure, which is then rounded to a whole number.
    for (const auto& r : results)
        drValues.push_back((double) r.combinedValues[dynamicRange]);
    return juce::roundToInt(DSP::DynamicRangeValuesOffline::getAlbumDR(drValues));
}

juce::ValueTree buildValueColumnsTree(const juce::Font& columnFont)
{
    juce::ValueTree columns(IDs::columnsTree);
    for (const auto& column : catalogueColumns())
        columns.appendChild(makeColumn(column, columnFont), nullptr);
    return columns;
}
