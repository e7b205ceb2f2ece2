#include "LogWriter.h"

#include "ReportBuilder.h"
#include "data/AMX2Data.h"
#include "data/IDs.h"

#include <cerrno>
#include <cstdio>

namespace
{
// One rename: the target is either the old log or the new one, never missing. (JUCE's own
// replacement deletes the target first and would lose the old log if the move then failed.)
bool replaceAtomically(const juce::File& source, const juce::File& target)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;
        if (errno != EBUSY && errno != EINTR)
            return false;
        juce::Thread::sleep(100);
    }
    return false;
}
} // namespace

LogWriter::LogWriter(Ui& userInterface) : ui(userInterface) {}

void LogWriter::setResults(const std::vector<AnalysisResult>& newResults, int index, const juce::String& reportText)
{
    results = newResults;
    shownIndex = index;
    currentReportText = reportText;
}

const AnalysisResult* LogWriter::shownResult() const
{
    if (results.empty())
        return nullptr;
    return shownIndex >= 0 && shownIndex < (int) results.size() ? &results[(size_t) shownIndex] : &results.front();
}

bool LogWriter::writeLogFile(const juce::File& target, bool replaceExisting, const juce::AttributedString& projectLines)
{
    const auto folder = target.getParentDirectory();
    if (!folder.hasWriteAccess())
    {
        ui.showMessage("Ampliscan ZuDE", "The log file could not be written because the following folder does not "
                                         "have write access: "
                                             + folder.getFullPathName());
        juce::Logger::writeToLog("ERROR: log file folder does not have write access: " + folder.getFullPathName());
        return false;
    }

    const auto& settings = AMX2Data::getInstance()->getGlobalTree();
    const bool analyzeFile = settings[IDs::analyzeFile];
    const int format = settings[IDs::exportFormat];
    const auto content = projectLines.getText() + buildStudioHeader(format).getText()
                         + (analyzeFile ? currentReportText : buildFolderReport(format).getText());

    // The temporary file replaces the target in one step, so an existing log is never deleted
    // beforehand: if writing fails, the earlier log stays as it was.
    juce::ignoreUnused(replaceExisting);

    juce::TemporaryFile temporary(target,
                                  juce::TemporaryFile::useHiddenFile | juce::TemporaryFile::putNumbersInBrackets);
    bool written = false;
    {
        juce::FileOutputStream out(temporary.getFile(), 16384);
        written = out.openedOk() && out.writeText(content, false, false, nullptr);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    if (written && replaceAtomically(temporary.getFile(), target))
    {
        lastLogFile = target.getFullPathName();
        juce::Logger::writeToLog("created log file: " + lastLogFile);
        return true;
    }
    juce::Logger::writeToLog("ERROR: failed to overwrite target file: " + target.getFullPathName());
    return false;
}

void LogWriter::saveCurrentFileValueSelection()
{
    const auto* shown = shownResult();
    if (shown == nullptr)
        return;

    auto& data = *AMX2Data::getInstance();
    const auto& settings = data.getGlobalTree();
    const auto name = shown->file.getFileNameWithoutExtension() + data.getLogFileSuffix();

    auto folder = shown->file.getParentDirectory();
    if ((bool) settings[IDs::writeLogFileToExternalFolder])
        if (const auto alternate = settings[IDs::loadedAlternateLogFolder].toString(); alternate.isNotEmpty())
            folder = juce::File(alternate);
    auto target = folder.getChildFile(name);

    // On Linux the one root is the file system's.
    if (target.getParentDirectory().isRoot())
    {
        juce::Logger::writeToLog("ERROR: saveCurrentFileValueSelection: " + target.getFullPathName());
        return;
    }

    if (!(bool) settings[IDs::analyzeFile])
        target = target.getParentDirectory().getChildFile(
            juce::File(settings[IDs::loadedAudioFolder].toString()).getFileNameWithoutExtension()
            + data.getLogFileSuffix());

    if (writeLogFile(target, false, {}) && (bool) settings[IDs::openLogFileAfterAnalysis])
        ui.openDocument(juce::File(lastLogFile));
}

void LogWriter::addProjectDataAndSave()
{
    if (results.empty() || lastLogFile.isEmpty())
        return;
    juce::AttributedString projectLines;
    const int format = AMX2Data::getInstance()->getGlobalTree()[IDs::exportFormat];
    if (showProjectDataDialog(ui.getProjectDataWindow(), false, projectLines, format))
        writeLogFile(juce::File(lastLogFile), true, projectLines);
}

void LogWriter::addProjectDataAndSaveAs()
{
    const auto* shown = shownResult();
    if (shown == nullptr)
        return;
    auto& data = *AMX2Data::getInstance();
    const auto& settings = data.getGlobalTree();
    juce::AttributedString projectLines;
    if (!showProjectDataDialog(ui.getProjectDataWindow(), true, projectLines, settings[IDs::exportFormat]))
        return;

    auto start = juce::File(lastLogFile);
    if (lastLogFile.isEmpty())
        start = settings[IDs::loadedAlternateLogFolder].toString().isNotEmpty()
                    ? juce::File(settings[IDs::loadedAlternateLogFolder].toString())
                    : juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    if (!start.isDirectory())
        start = start.getParentDirectory();

    const auto name = (bool) settings[IDs::analyzeFile]
                          ? shown->file.getFileNameWithoutExtension()
                          : shown->file.getParentDirectory().getFileNameWithoutExtension();
    const auto suggested = start.getNonexistentChildFile(name, data.getLogFileSuffix(), true);
    const auto picked = ui.chooseFileToSave("Save Log File As", suggested);
    if (picked != juce::File())
        writeLogFile(picked, true, projectLines);
}
