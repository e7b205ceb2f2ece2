/*
 * Copies the stored settings into a RunSettings value, reading the application tree's global, main
 * log and table children; factory() does the same from a freshly built factory tree.
 */
#include "RunSettings.h"

#include "analysis/AudioFileDiscovery.h"
#include "data/AMX2Data.h"
#include "data/IDs.h"

RunSettings RunSettings::fromSettings(const juce::ValueTree& appDataTree)
{
    const auto global = appDataTree.getChildWithName(IDs::globalTree);
    const auto mainLog = appDataTree.getChildWithName(IDs::mainLogTree);
    const auto table = appDataTree.getChildWithName(IDs::tableTree);

    RunSettings settings;
    settings.recursive = global[IDs::searchFoldersRecursively];
    // The stored level is clamped to 0 through windowSearchDepthLimit, so a negative value becomes
    // 0 and an oversized one becomes the limit.
    settings.searchDepth = juce::jlimit(0, AudioFileDiscovery::windowSearchDepthLimit, (int) global[IDs::searchLevel]);
    settings.exportFormat = global[IDs::exportFormat];
    settings.writeLogs = global[IDs::createLogFileAutomatically];
    settings.writeToAlternateFolder = global[IDs::writeLogFileToExternalFolder];
    // Only an absolute path is taken; otherwise alternateFolder stays a default File, which
    // logFolderFor treats as unset.
    if (const auto folder = global[IDs::loadedAlternateLogFolder].toString(); juce::File::isAbsolutePath(folder))
        settings.alternateFolder = juce::File(folder);
    settings.openLogsAfterwards = global[IDs::openLogFileAfterAnalysis];
    // Each measurement type gets one row flag, read from the main log tree under that type's id.
    for (int type = 0; type < numMeasurementTypes; ++type)
        settings.rows[(size_t) type] = mainLog[IDs::uiViewShowId(type)];
    settings.table = TableLayout::fromText(table[IDs::tableListLayout].toString());
    settings.studio = { global[IDs::studioName].toString(), global[IDs::engineerName].toString(),
                        global[IDs::email].toString(), global[IDs::phone].toString() };
    return settings;
}

RunSettings RunSettings::factory()
{
    return fromSettings(AMX2Data::createFactorySettings());
}
