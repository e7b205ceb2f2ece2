#include "LogWriter.h"

#include "data/AppFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String messageTitle = "Ampliscan ZuDE";
// Project lines are a few short lines; a head that does not close them within this is no log's.
constexpr size_t projectDataSearchLength = 65536;

juce::String reasonOf(int error)
{
    return juce::String(std::strerror(error));
}

// A device or a pipe named like a log must never be read: it could block for ever.
bool isRegularFile(const juce::File& file)
{
    struct stat info;
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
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

// The errno of the call that failed, or 0 once every byte is on the disk. Written by hand:
// JUCE's stream takes a short write (a disk filling up) for success and keeps no reason.
int writeWholeFile(const juce::File& file, const juce::String& text)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const char* data = text.toRawUTF8();
    size_t left = text.getNumBytesAsUTF8();
    int error = 0;
    while (left > 0 && error == 0)
    {
        const auto written = ::write(fd, data, left);
        if (written > 0)
        {
            data += written;
            left -= (size_t) written;
        }
        else if (written == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// One rename: the target is either the old log or the new one, never missing. (JUCE's own
// replacement deletes the target first and would lose the old log if the move then failed.)
// The errno of the last attempt, or 0.
int replaceAtomically(const juce::File& source, const juce::File& target)
{
    for (int attempt = 0;; ++attempt)
    {
        if (std::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return 0;
        const int error = errno;
        if ((error != EBUSY && error != EINTR) || attempt == 4)
            return error;
        juce::Thread::sleep(100);
    }
}

// Why the folder cannot take a log, or nothing.
juce::String folderProblem(const juce::File& folder)
{
    const auto path = folder.getFullPathName().toRawUTF8();
    struct stat info;
    if (::stat(path, &info) != 0)
        return reasonOf(errno);
    if (!S_ISDIR(info.st_mode))
        return reasonOf(ENOTDIR);
    if (::access(path, W_OK) != 0)
        return reasonOf(errno);
    return {};
}

// Writes text over target; what went wrong, with the system's reason, or nothing.
juce::String tryToWrite(const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (const auto why = folderProblem(folder); why.isNotEmpty())
    {
        juce::Logger::writeToLog("ERROR: log file folder " + folder.getFullPathName() + ": " + why);
        return "The log file " + target.getFileName() + " could not be written into the folder "
               + folder.getFullPathName() + ": " + why;
    }

    int error = 0;
    // A log the user made read-only is kept, though the folder would let it be replaced.
    if (target.exists() && ::access(target.getFullPathName().toRawUTF8(), W_OK) != 0)
        error = errno;
    else
    {
        // The temporary file replaces the target in one step, so an existing log is never
        // deleted beforehand: if writing fails, the earlier log stays as it was.
        juce::TemporaryFile temporary(target,
                                      juce::TemporaryFile::useHiddenFile | juce::TemporaryFile::putNumbersInBrackets);
        error = writeWholeFile(temporary.getFile(), text);
        if (error == 0)
            error = replaceAtomically(temporary.getFile(), target);
    }
    if (error == 0)
        return {};
    juce::Logger::writeToLog("ERROR: failed to overwrite target file: " + target.getFullPathName() + ": "
                             + reasonOf(error));
    return "The log file " + target.getFullPathName() + " could not be written: " + reasonOf(error);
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
