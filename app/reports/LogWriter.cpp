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

LogOptions LogOptions::fromSettings()
{
    const auto& settings = AMX2Data::getInstance()->getGlobalTree();
    LogOptions o;
    o.analyzeFile = settings[IDs::analyzeFile];
    o.exportFormat = settings[IDs::exportFormat];
    o.writeToExternalFolder = settings[IDs::writeLogFileToExternalFolder];
    o.alternateFolder = settings[IDs::loadedAlternateLogFolder].toString();
    o.analysedFolder = settings[IDs::loadedAudioFolder].toString();
    o.openAfterAnalysis = settings[IDs::openLogFileAfterAnalysis];
    return o;
}

LogWriter::LogWriter(Ui& userInterface) : ui(userInterface) {}

void LogWriter::setOptions(const LogOptions& fixedOptions)
{
    options = fixedOptions;
}

LogOptions LogWriter::currentOptions() const
{
    return options ? *options : LogOptions::fromSettings();
}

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
    const auto refuse = [&](const juce::String& why)
    {
        ui.showMessage("Ampliscan ZuDE", "The log file could not be written because the following folder " + why + ": "
                                             + folder.getFullPathName());
        juce::Logger::writeToLog("ERROR: log file folder " + why + ": " + folder.getFullPathName());
        return false;
    };
    // A folder deleted since the analysis would pass the write-access check (its parent is
    // writable) and the log would be lost without a word.
    if (!folder.isDirectory())
        return refuse("does not exist");
    if (!folder.hasWriteAccess())
        return refuse("does not have write access");

    const auto o = currentOptions();
    const auto content = projectLines.getText() + buildStudioHeader(o.exportFormat).getText()
                         + (o.analyzeFile ? currentReportText : buildFolderReport(o.exportFormat).getText());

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
    // A log the user made read-only is kept, though the folder would let it be replaced.
    const bool targetLocked = target.existsAsFile() && !target.hasWriteAccess();
    if (written && !targetLocked && replaceAtomically(temporary.getFile(), target))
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

    const auto o = currentOptions();
    const auto suffix = AMX2Data::logFileSuffixFor(o.exportFormat);
    auto folder = shown->file.getParentDirectory();
    if (o.writeToExternalFolder && o.alternateFolder.isNotEmpty())
        folder = juce::File(o.alternateFolder);
    auto target = folder.getChildFile(shown->file.getFileNameWithoutExtension() + suffix);

    // On Linux the one root is the file system's.
    if (target.getParentDirectory().isRoot())
    {
        juce::Logger::writeToLog("ERROR: saveCurrentFileValueSelection: " + target.getFullPathName());
        return;
    }

    if (!o.analyzeFile)
        target = target.getParentDirectory().getChildFile(juce::File(o.analysedFolder).getFileNameWithoutExtension()
                                                          + suffix);

    if (writeLogFile(target, false, {}) && o.openAfterAnalysis)
        ui.openDocument(juce::File(lastLogFile));
}

void LogWriter::addProjectDataAndSave()
{
    if (results.empty() || lastLogFile.isEmpty())
        return;
    juce::AttributedString projectLines;
    if (showProjectDataDialog(ui.getProjectDataWindow(), false, projectLines, currentOptions().exportFormat))
        writeLogFile(juce::File(lastLogFile), true, projectLines);
}

void LogWriter::addProjectDataAndSaveAs()
{
    const auto* shown = shownResult();
    if (shown == nullptr)
        return;
    const auto o = currentOptions();
    juce::AttributedString projectLines;
    if (!showProjectDataDialog(ui.getProjectDataWindow(), true, projectLines, o.exportFormat))
        return;

    auto start = juce::File(lastLogFile);
    if (lastLogFile.isEmpty())
        start = o.alternateFolder.isNotEmpty() ? juce::File(o.alternateFolder)
                                               : juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    if (!start.isDirectory())
        start = start.getParentDirectory();

    const auto name = o.analyzeFile ? shown->file.getFileNameWithoutExtension()
                                    : shown->file.getParentDirectory().getFileNameWithoutExtension();
    const auto suggested = start.getNonexistentChildFile(name, AMX2Data::logFileSuffixFor(o.exportFormat), true);
    const auto picked = ui.chooseFileToSave("Save Log File As", suggested);
    if (picked != juce::File())
        writeLogFile(picked, true, projectLines);
}
