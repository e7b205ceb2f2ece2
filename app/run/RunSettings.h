// Everything that decides what an analysis run writes and prints, captured as plain values when
// the run starts: settings changed while it runs do not change its output.
#pragma once

#include "reports/FolderTable.h"
#include "reports/ReportBuilder.h"

#include <juce_data_structures/juce_data_structures.h>

struct RunSettings
{
    // Folders given to the run: their sub-folders too, this many levels deep.
    bool recursive = false;
    int searchDepth = 0;

    int exportFormat = Report::plainText;
    bool writeLogs = false;
    bool writeToAlternateFolder = false;
    juce::File alternateFolder;
    bool openLogsAfterwards = false;

    Report::Rows rows = Report::allRows();
    TableLayout table = TableLayout::catalogueOrder();
    Report::StudioData studio;

    // From a settings tree as the window keeps it: the application tree with its global, main
    // log and table trees.
    static RunSettings fromSettings(const juce::ValueTree& appDataTree);
    // As a first start has them: factory values and the default presets.
    static RunSettings factory();
};
