#include "LogWriter.h"

#include "data/AppFolders.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace
{
const juce::String messageTitle = "Ampliscan ZuDE";
// Project lines are a few short lines; a head that does not close them within this is no log's.
constexpr size_t projectDataSearchLength = 65536;

// A device or a pipe named like a log must never be read: it could block for ever.
bool isRegularFile(const juce::File& file)
{
    return Platform::stateOf(file).kind == Platform::FileKind::regularFile;
}

juce::String headOf(const juce::File& file)
{
    if (!isRegularFile(file))
        return {};
    juce::FileInputStream in(file);
    juce::MemoryBlock head;
    if (in.openedOk())
        in.readIntoMemoryBlock(head, (ssize_t) projectDataSearchLength);
    return head.toString();
}

// Writes text over target; what went wrong, with the system's reason, or nothing.
juce::String tryToWrite(const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (const auto why = Platform::whyFolderIsNotWritable(folder); why.isNotEmpty())
    {
        juce::Logger::writeToLog("ERROR: log file folder " + folder.getFullPathName() + ": " + why);
        return "The log file " + target.getFileName() + " could not be written into the folder "
               + folder.getFullPathName() + ": " + why;
    }

    // A log the user made read-only is kept, though the folder would let it be replaced.
    auto why = target.exists() ? Platform::whyFileIsNotWritable(target) : juce::String();
    // An existing log is never deleted beforehand: if writing fails, the earlier log stays as it was.
    if (why.isEmpty())
        why = Platform::replaceFileAtomically(target, text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (why.isEmpty())
        return {};
    juce::Logger::writeToLog("ERROR: failed to overwrite target file: " + target.getFullPathName() + ": " + why);
    return "The log file " + target.getFullPathName() + " could not be written: " + why;
}
} // namespace

juce::String logFileSuffixFor(int exportFormat)
{
    return exportFormat == 0 ? "_log.txt" : exportFormat == 1 ? "_log.tsv" : "_log";
}

LogWriter::LogWriter(Ui& userInterface) : ui(userInterface) {}

juce::File LogWriter::writeLogFile(const juce::File& target, const Log& log)
{
    return write(target, log, std::nullopt);
}

juce::File LogWriter::write(const juce::File& target, const Log& log, const std::optional<juce::String>& projectLines)
{
    const auto linesKeptFrom = [&log](const juce::File& replaced)
    {
        const auto data = readProjectData(headOf(replaced));
        return data.has_value() ? buildProjectLines(*data, log.format).getText() : juce::String();
    };

    for (auto file = target;;)
    {
        // Saved elsewhere, the log keeps the project data of the one it was meant to replace.
        auto lines = projectLines.has_value() ? *projectLines : linesKeptFrom(target);
        if (!projectLines.has_value() && lines.isEmpty() && file != target)
            lines = linesKeptFrom(file);

        const auto failure = tryToWrite(file, lines + log.content);
        if (failure.isEmpty())
        {
            juce::Logger::writeToLog("created log file: " + file.getFullPathName());
            return file;
        }
        if (!ui.offerSaveAs(messageTitle, failure))
            return {};
        file = ui.chooseFileToSave("Save Log File As", getDefaultLogFolder().getChildFile(file.getFileName()));
        if (file == juce::File())
            return {};
    }
}

void LogWriter::confirm(const juce::File& written, const juce::String& projectLines)
{
    ui.showMessage(messageTitle, (projectLines.isEmpty() ? "The log file was written without project data:\n"
                                                         : "The log file was written with the project data:\n")
                                     + written.getFullPathName());
}

juce::File LogWriter::addProjectDataAndSave(const juce::File& target, const Log& log)
{
    const auto message = (isRegularFile(target) ? "The project data will head this log file:\n"
                                                : "The project data will head this new log file:\n")
                         + target.getFullPathName();
    juce::AttributedString projectLines;
    if (!showProjectDataDialog(ui.getProjectDataWindow(), false, projectLines, log.format, message))
        return {};
    const auto written = write(target, log, projectLines.getText());
    if (written != juce::File())
        confirm(written, projectLines.getText());
    return written;
}

juce::File LogWriter::addProjectDataAndSaveAs(const Log& log, const juce::String& name, const juce::File& logFolder,
                                              const juce::File& alternateFolder)
{
    juce::AttributedString projectLines;
    if (!showProjectDataDialog(ui.getProjectDataWindow(), true, projectLines, log.format))
        return {};

    const auto start = logFolder.isDirectory()         ? logFolder
                       : alternateFolder.isDirectory() ? alternateFolder
                                                       : getDefaultLogFolder();

    const auto suggested = start.getNonexistentChildFile(name, logFileSuffixFor(log.format), true);
    const auto picked = ui.chooseFileToSave("Save Log File As", suggested);
    if (picked == juce::File())
        return {};
    const auto written = write(picked, log, projectLines.getText());
    if (written != juce::File())
        confirm(written, projectLines.getText());
    return written;
}
