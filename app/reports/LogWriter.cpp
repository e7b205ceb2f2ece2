#include "LogWriter.h"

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

juce::String logFileSuffixFor(int exportFormat)
{
    return exportFormat == 0 ? "_log.txt" : exportFormat == 1 ? "_log.tsv" : "_log";
}

LogWriter::LogWriter(Ui& userInterface) : ui(userInterface) {}

bool LogWriter::writeLogFile(const juce::File& target, const Log& log, const juce::AttributedString& projectLines)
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

    // The temporary file replaces the target in one step, so an existing log is never deleted
    // beforehand: if writing fails, the earlier log stays as it was.
    juce::TemporaryFile temporary(target,
                                  juce::TemporaryFile::useHiddenFile | juce::TemporaryFile::putNumbersInBrackets);
    bool written = false;
    {
        juce::FileOutputStream out(temporary.getFile(), 16384);
        written = out.openedOk() && out.writeText(projectLines.getText() + log.content, false, false, nullptr);
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    // A log the user made read-only is kept, though the folder would let it be replaced.
    const bool targetLocked = target.existsAsFile() && !target.hasWriteAccess();
    if (written && !targetLocked && replaceAtomically(temporary.getFile(), target))
    {
        lastLogFile = target.getFullPathName();
        lastLog = log;
        juce::Logger::writeToLog("created log file: " + lastLogFile);
        return true;
    }
    ui.showMessage("Ampliscan ZuDE", "The log file could not be written: " + target.getFullPathName());
    juce::Logger::writeToLog("ERROR: failed to overwrite target file: " + target.getFullPathName());
    return false;
}

void LogWriter::addProjectDataAndSave()
{
    if (lastLogFile.isEmpty())
        return;
    juce::AttributedString projectLines;
    const auto log = lastLog;
    if (showProjectDataDialog(ui.getProjectDataWindow(), false, projectLines, log.format))
        writeLogFile(juce::File(lastLogFile), log, projectLines);
}

void LogWriter::addProjectDataAndSaveAs(const Log& log, const juce::String& name, const juce::File& alternateFolder)
{
    juce::AttributedString projectLines;
    if (!showProjectDataDialog(ui.getProjectDataWindow(), true, projectLines, log.format))
        return;

    auto start = juce::File(lastLogFile);
    if (lastLogFile.isEmpty())
        start = alternateFolder != juce::File() ? alternateFolder
                                                : juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    if (!start.isDirectory())
        start = start.getParentDirectory();

    const auto suggested = start.getNonexistentChildFile(name, logFileSuffixFor(log.format), true);
    const auto picked = ui.chooseFileToSave("Save Log File As", suggested);
    if (picked != juce::File())
        writeLogFile(picked, log, projectLines);
}
