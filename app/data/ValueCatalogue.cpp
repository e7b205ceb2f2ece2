#include "ValueCatalogue.h"

#include "IDs.h"

#include <AMX2Lib.h>

#include <cmath>

namespace
{
struct InfoColumn
{
    const char* name;
    const char* shortName;
    int id;
};

// The ids are stored in presets and table layouts. Each is the hash code of the long name, but
// for "Min. PSR (AES)", which carries that of "Max. PSR (AES)".
constexpr InfoColumn infoColumns[numInfoColumns] = {
    { "File Name", "File Name", 628364975 },   { "File Format", "Format", -1947591909 },
    { "Sample Rate", "SR", 1761926550 },       { "Word Length", "Word Length", 1144672444 },
    { "Bits Used", "Bits Used", -1820623209 },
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

bool isItuSuffixType(int type)
{
    return type == truePeakLevel || type == maxMomentaryLoudness || type == maxShortTermLoudness
           || type == integratedLoudness || type == loudnessRange;
}

bool isMeasuredPerFileOnly(int type)
{
    return type == integratedLoudness || type == minPsr || type == plr || type == loudnessRange;
}

juce::ValueTree makeColumn(const juce::String& name, const juce::String& shortName, int id, const juce::Font& font)
{
    juce::ValueTree column(IDs::columnTree);
    column.setProperty(IDs::name, name, nullptr);
    column.setProperty(IDs::shortName, shortName, nullptr);
    column.setProperty(IDs::id, id, nullptr);
    column.setProperty(IDs::visible, true, nullptr);
    column.setProperty(IDs::width, (int) std::ceil(font.getStringWidthFloat(name)) + 16, nullptr);
    column.appendChild(juce::ValueTree(IDs::valuesTree), nullptr);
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
    return isMeasurementType(type) ? names[type] : "";
}

juce::String columnName(int type, int slot, bool shortForm)
{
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
    if (type == samplePeakLevel)
        suffix << "dBFS";
    return suffix;
}

juce::String valueText(int type, float value, int slot, int numChannels)
{
    if (value == AnalysisResult::notApplicable || std::isnan(value))
        return {};

    const bool placeholder = (type == minPsr || type == plr) && value == AnalysisResult::notMeasured;
    auto text = placeholder ? juce::String("n/a") : juce::String((double) value, 2);
    if (type == truePeakLevel && value > 0.0f)
        text = "+" + text;

    if (slot >= joint)
    {
        if (type == rms)
            return numChannels == 1 ? text : juce::String();
        if (type == dynamicRange)
            return juce::String(juce::roundToInt(value));
        return text;
    }
    return isMeasuredPerFileOnly(type) ? juce::String() : text;
}

juce::String sampleRateText(double sampleRate)
{
    return juce::String(sampleRate * 0.001) + "k";
}

juce::String infoColumnName(int infoIndex, bool shortForm)
{
    if (!isInfoIndex(infoIndex))
        return {};
    return shortForm ? infoColumns[infoIndex].shortName : infoColumns[infoIndex].name;
}

juce::String infoCellText(int infoIndex, const AnalysisResult& result)
{
    switch (infoIndex)
    {
        case 0:
            return result.file.getFileNameWithoutExtension();
        case 1:
            return result.file.getFileExtension();
        case 2:
            return sampleRateText(result.sampleRate);
        case 3:
            return juce::String(result.bitsPerSample) + (result.bitsUsed < 0 ? " (float)" : "");
        case 4:
            return result.bitsUsed < 0 ? juce::String("NA") : juce::String(result.bitsUsed);
        default:
            return {};
    }
}

int columnId(int type, int slot)
{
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

float resultValue(const AnalysisResult& result, int type, int slot)
{
    if (!isMeasurementType(type))
        return AnalysisResult::notApplicable;
    if (slot == left || slot == right)
        return result.channelValues[(size_t) slot][(size_t) type];
    return result.combinedValues[(size_t) type];
}

std::optional<int> albumDrValue(const std::vector<AnalysisResult>& results)
{
    if (results.size() < 2)
        return std::nullopt;
    std::vector<double> drValues;
    for (const auto& r : results)
        drValues.push_back((double) r.combinedValues[dynamicRange]);
    return juce::roundToInt(DSP::DynamicRangeValuesOffline::getAlbumDR(drValues));
}

juce::ValueTree buildValueColumnsTree(const juce::Font& columnFont)
{
    juce::ValueTree columns(IDs::columnsTree);
    for (int index = 0; index < numInfoColumns; ++index)
        columns.appendChild(
            makeColumn(infoColumnName(index, false), infoColumnName(index, true), infoColumnId(index), columnFont),
            nullptr);
    for (int type = 0; type < numMeasurementTypes; ++type)
        for (int slot = left; slot <= joint; ++slot)
            if (combinationExists(type, slot))
                columns.appendChild(makeColumn(columnName(type, slot, false), columnName(type, slot, true),
                                               columnId(type, slot), columnFont),
                                    nullptr);
    return columns;
}

void applyTableLayout(juce::ValueTree& columnsTree, const juce::String& layoutText)
{
    const auto layout = juce::parseXML(layoutText);
    if (layout == nullptr || !layout->hasTagName("TABLELAYOUT"))
        return;

    int position = 0;
    for (const auto* entry : layout->getChildWithTagNameIterator("COLUMN"))
    {
        const int id = entry->getIntAttribute("id");
        for (int index = position; index < columnsTree.getNumChildren(); ++index)
        {
            auto column = columnsTree.getChild(index);
            if ((int) column[IDs::id] != id)
                continue;
            column.setProperty(IDs::visible, entry->getBoolAttribute("visible", true), nullptr);
            columnsTree.moveChild(index, position++, nullptr);
            break;
        }
    }
}

void fillColumnsTree(juce::ValueTree& columnsTree, const std::vector<AnalysisResult>& results)
{
    if (results.empty())
        return;

    columnsTree.setProperty(IDs::commonAbsPath, results.front().file.getParentDirectory().getFullPathName(), nullptr);
    if (const auto albumDr = albumDrValue(results))
        columnsTree.setProperty(IDs::albumDrValue, *albumDr, nullptr);
    else
        columnsTree.removeProperty(IDs::albumDrValue, nullptr);

    for (auto column : columnsTree)
    {
        auto cells = column.getChildWithName(IDs::valuesTree);
        if (!cells.isValid())
            continue;
        cells.removeAllProperties(nullptr);

        const auto name = column[IDs::name].toString();
        int infoIndex = -1, columnType = -1, columnSlot = -1;
        for (int index = 0; index < numInfoColumns; ++index)
            if (name == infoColumnName(index, false))
                infoIndex = index;
        for (int type = 0; type < numMeasurementTypes && infoIndex < 0; ++type)
            for (int slot = left; slot <= joint; ++slot)
                if (combinationExists(type, slot) && columnName(type, slot, false) == name)
                    columnType = type, columnSlot = slot;
        if (infoIndex < 0 && columnType < 0)
            continue;

        for (size_t j = 0; j < results.size(); ++j)
        {
            const auto& r = results[j];
            const juce::Identifier key("v_" + juce::String((int) j));
            cells.setProperty(key,
                              infoIndex >= 0 ? infoCellText(infoIndex, r)
                                             : valueText(columnType, resultValue(r, columnType, columnSlot), columnSlot,
                                                         r.numChannels),
                              nullptr);
        }
    }

    columnsTree.sendPropertyChangeMessage(IDs::alertNewData);
}
