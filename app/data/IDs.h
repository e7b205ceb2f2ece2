// The names of every settings tree and property. All code names them through these constants:
// the texts are stored in settings and preset files, so they never change.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace IDs
{
#define AMPLISCAN_IDENTIFIER(name) inline const juce::Identifier name { #name };

AMPLISCAN_IDENTIFIER(appDataTree)
AMPLISCAN_IDENTIFIER(globalTree)
AMPLISCAN_IDENTIFIER(createLogFileAutomatically)
AMPLISCAN_IDENTIFIER(openLogFileAfterAnalysis)
AMPLISCAN_IDENTIFIER(writeLogFileToExternalFolder)
AMPLISCAN_IDENTIFIER(loadedAudioFile)
AMPLISCAN_IDENTIFIER(loadedAudioFolder)
AMPLISCAN_IDENTIFIER(loadedAlternateLogFolder)
AMPLISCAN_IDENTIFIER(analyzeFile)
AMPLISCAN_IDENTIFIER(editorWidth)
AMPLISCAN_IDENTIFIER(editorHeight)
AMPLISCAN_IDENTIFIER(studioName)
AMPLISCAN_IDENTIFIER(engineerName)
AMPLISCAN_IDENTIFIER(email)
AMPLISCAN_IDENTIFIER(phone)
AMPLISCAN_IDENTIFIER(prefWindowWidth)
AMPLISCAN_IDENTIFIER(prefWindowHeight)
AMPLISCAN_IDENTIFIER(prefWindowX)
AMPLISCAN_IDENTIFIER(prefWindowY)
AMPLISCAN_IDENTIFIER(lastBrowsedFolder)
AMPLISCAN_IDENTIFIER(listViewWindowWidth)
AMPLISCAN_IDENTIFIER(listViewWindowHeight)
AMPLISCAN_IDENTIFIER(dragNdropAutoAnalyze)
AMPLISCAN_IDENTIFIER(searchFoldersRecursively)
AMPLISCAN_IDENTIFIER(searchLevel)
AMPLISCAN_IDENTIFIER(exportFormat)
AMPLISCAN_IDENTIFIER(mainLogTree)
AMPLISCAN_IDENTIFIER(tableTree)
AMPLISCAN_IDENTIFIER(tableListLayout)
// The columns tree shares its type with the stored table-layout tree.
inline const juce::Identifier columnsTree { "tableTree" };
AMPLISCAN_IDENTIFIER(columnTree)
AMPLISCAN_IDENTIFIER(id)
AMPLISCAN_IDENTIFIER(name)
AMPLISCAN_IDENTIFIER(shortName)
AMPLISCAN_IDENTIFIER(visible)
AMPLISCAN_IDENTIFIER(width)

#undef AMPLISCAN_IDENTIFIER

// "uiViewShow_0" .. "uiViewShow_9": whether a measurement type has a row in the single-file
// report. Out-of-range types give an invalid identifier.
inline const juce::Identifier& uiViewShowId(int type)
{
    static const juce::Identifier ids[10] = { "uiViewShow_0", "uiViewShow_1", "uiViewShow_2", "uiViewShow_3",
                                              "uiViewShow_4", "uiViewShow_5", "uiViewShow_6", "uiViewShow_7",
                                              "uiViewShow_8", "uiViewShow_9" };
    static const juce::Identifier none;
    return type >= 0 && type < 10 ? ids[type] : none;
}
} // namespace IDs
