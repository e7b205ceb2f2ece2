/*
 * Collects the audio files behind the inputs and runs them as one batch, then turns the batch's
 * records into results, failures, albums and planned log names. start() scans each input folder
 * into an album, queues files by path, sorts them and starts the batch. poll() waits for the batch
 * and then calls finish() exactly once, which adds the batch's records, groups results into
 * albums, drops empty albums and plans the log names. The report, table, JSON and log methods all
 * read results, albums and albumOfResult, so they are meaningful only after poll() has returned
 * true.
 */
#include "AnalysisRun.h"

#include "analysis/AudioFileDiscovery.h"
#include "data/ValueCatalogue.h"
#include "reports/JsonReport.h"

#include <algorithm>
#include <map>

namespace
{
const juce::String unreadableNameReason = "The file name is not valid UTF-8; rename the file to measure it";

// A log file that holds a folder report: a file's log must not replace it.
bool isFolderLog(const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    juce::MemoryBlock head;
    // Only the first 65536 bytes are searched. A file that is missing or cannot be opened counts
    // as no folder log, so a file's log may take its plain name.
    in.readIntoMemoryBlock(head, 65536);
    return head.toString().contains("\nFolder Path:");
}

// Returns the parent folder shared by every result, or an empty string when there are none or the
// parents differ. For example, /a/x.wav and /a/y.wav give "/a", but adding /b/z.wav gives "".
juce::String commonFolderOf(const std::vector<AnalysisResult>& results)
{
    if (results.empty())
        return {};
    const auto folder = results.front().file.getParentDirectory();
    for (const auto& r : results)
        if (r.file.getParentDirectory() != folder)
            return {};
    return folder.getFullPathName();
}
} // namespace

AnalysisRun::AnalysisRun(RunSettings runSettings, const juce::Array<juce::File>& runInputs)
    : settings(std::move(runSettings)), inputs(runInputs)
{
}

void AnalysisRun::start(AnalysisBatch& batch)
{
    // Because emplace never overwrites, the first input to reach a path decides its album. This
    // includes -1: a file named on its own before a folder that holds it stays loose.
    std::map<juce::String, int> queued; // full path -> album index (-1: none)
    for (const auto& input : inputs)
    {
        if (input.isDirectory())
        {
            // The index is the album's position before the push. An album is pushed even when the
            // scan finds nothing; finish() removes it later.
            const int album = (int) albums.size();
            albums.push_back({ input, {}, std::nullopt, {} });
            const auto scan = AudioFileDiscovery::scanFolder(input, settings.recursive, settings.searchDepth);
            for (const auto& file : scan.files)
                queued.emplace(file.getFullPathName(), album);
            for (const auto& name : scan.unreadableNames)
                failures.push_back(AnalysisResult::failure(juce::File(name), unreadableNameReason));
            for (const auto& folder : scan.unreadableFolders)
                failures.push_back(AnalysisResult::failure(folder.folder, folder.reason));
            // A folder counts as holding no audio only when the scan also reported no unreadable
            // names and no unreadable folders.
            if (scan.files.isEmpty() && scan.unreadableNames.isEmpty() && scan.unreadableFolders.empty())
                foldersWithoutAudio.add(input);
        }
        else if (input.existsAsFile())
            queued.emplace(input.getFullPathName(), -1);
        else
            failures.push_back(AnalysisResult::failure(input, "No such file or folder"));
    }

    // A file reached from two inputs runs once, in the first album that found it.
    for (const auto& [path, album] : queued)
        files.add(juce::File(path));
    // albumOfFile is filled after sorting, so entry i of albumOfFile belongs to entry i of files.
    AudioFileDiscovery::sortByFullPath(files);
    for (const auto& file : files)
        albumOfFile.push_back(queued[file.getFullPathName()]);

    // With nothing queued, the batch is stopped and never started. poll() then finishes at once,
    // because an empty files list skips collect().
    if (files.isEmpty())
        batch.stop();
    else
        batch.startAnalysis(files);
}

bool AnalysisRun::poll(AnalysisBatch& batch)
{
    if (finished)
        return true;
    // Returns false while collect() reports that the batch has not yet delivered its records.
    if (!files.isEmpty() && !batch.collect())
        return false;
    finish(batch);
    finished = true;
    return true;
}

void AnalysisRun::finish(AnalysisBatch& batch)
{
    if (!files.isEmpty())
    {
        // Results come only from the batch. The batch's failures are appended after those start()
        // found, so input failures are listed first.
        results = batch.getDisplayedResults();
        const auto& jobFailures = batch.getDisplayedFailures();
        failures.insert(failures.end(), jobFailures.begin(), jobFailures.end());
    }

    // A file that vanished before its turn leaves no record in the batch; it must not go
    // unmentioned.
    std::set<juce::String> recorded;
    // A path counts as recorded when it appears in either list. Any queued file found in neither
    // list gets a failure of its own.
    for (const auto* list : { &results, &failures })
        for (const auto& r : *list)
            recorded.insert(r.file.getFullPathName());
    for (const auto& file : files)
        if (recorded.count(file.getFullPathName()) == 0)
            failures.push_back(AnalysisResult::failure(file, "The file disappeared before it was analysed"));

    // Results are matched to albums by path, not by position. A result whose path was never queued
    // gets -1.
    std::map<juce::String, int> albumOfPath;
    for (int i = 0; i < files.size(); ++i)
        albumOfPath[files[i].getFullPathName()] = albumOfFile[(size_t) i];
    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto found = albumOfPath.find(results[i].file.getFullPathName());
        const int album = found != albumOfPath.end() ? found->second : -1;
        albumOfResult.push_back(album);
        // Result indices go into each album in results order.
        if (album >= 0)
            albums[(size_t) album].files.push_back(i);
    }

    // An input folder without measured files is no album; the indices of the others stay valid.
    std::vector<int> newIndex(albums.size(), -1);
    // The albums are compacted, and newIndex maps each old index to its new one, or -1 when
    // dropped. For example, with albums [A empty, B], B's entries in albumOfResult change from 1
    // to 0.
    std::vector<Album> kept;
    for (size_t a = 0; a < albums.size(); ++a)
        if (!albums[a].files.empty())
        {
            newIndex[a] = (int) kept.size();
            albums[a].dynamicRange = albumDrValue(resultsOf(albums[a].files));
            std::vector<const AnalysisResult*> members;
            for (const auto index : albums[a].files)
                members.push_back(&results[index]);
            albums[a].figures = AlbumFigures::measure(members);
            kept.push_back(albums[a]);
        }
    albums = std::move(kept);
    for (auto& album : albumOfResult)
        album = album >= 0 ? newIndex[(size_t) album] : -1;
    // planLogs() needs the final albums and the remapped albumOfResult, so it must run last.
    planLogs();
}

std::vector<AnalysisResult> AnalysisRun::resultsOf(const std::vector<size_t>& indices) const
{
    std::vector<AnalysisResult> list;
    list.reserve(indices.size());
    for (const auto index : indices)
        list.push_back(results[index]);
    return list;
}

juce::String AnalysisRun::getFailureMessage() const
{
    if (failures.empty())
        return {};
    juce::String text = "The following files could not be processed:\n\n";
    for (const auto& failure : failures)
    {
        // A folder that could not be listed is named whole, after its reason.
        if (failure.file.isDirectory())
            text << failure.errorMessage << ": " << failure.file.getFullPathName() << "\n";
        else
            text << failure.file.getFileName() << ": " << failure.errorMessage << "\n";
    }
    return text;
}

const AnalysisRun::Album* AnalysisRun::findAlbumOf(size_t resultIndex) const
{
    // Returns null for an index past the results or for a loose result (-1).
    if (resultIndex >= albumOfResult.size() || albumOfResult[resultIndex] < 0)
        return nullptr;
    return &albums[(size_t) albumOfResult[resultIndex]];
}

juce::AttributedString AnalysisRun::buildSingleFileReport(size_t resultIndex, int format) const
{
    if (resultIndex >= results.size())
        return {};
    const auto* album = findAlbumOf(resultIndex);
    // Only a result inside an album receives an album DR; a loose file gets nullopt.
    return ::buildSingleFileReport(results[resultIndex], settings.rows, format,
                                   album != nullptr ? album->dynamicRange : std::nullopt);
}

FolderTable AnalysisRun::buildFolderTable(const Album& album) const
{
    auto table = ::buildFolderTable(resultsOf(album.files), settings.table);
    table.folderPath = album.folder.getFullPathName();
    table.albumDr = album.dynamicRange;
    if (album.dynamicRange)
        table.albumFigures = album.figures;
    // The table's rows index the list passed in, so they are remapped to run result indices. For
    // example, with album files {4, 7}, row 1 becomes 7.
    for (auto& row : table.rowResults)
        row = album.files[row];
    return table;
}

std::optional<FolderTable> AnalysisRun::looseFilesTable() const
{
    std::vector<size_t> loose;
    for (size_t i = 0; i < results.size(); ++i)
        if (albumOfResult[i] < 0)
            loose.push_back(i);
    if (loose.empty())
        return std::nullopt;

    const auto looseResults = resultsOf(loose);
    auto table = ::buildFolderTable(looseResults, settings.table);
    // A folder path is shown only when every loose file shares one parent.
    table.folderPath = commonFolderOf(looseResults);
    for (auto& row : table.rowResults)
        row = loose[row];
    return table;
}

std::optional<FolderTable> AnalysisRun::buildLooseFilesTable() const
{
    auto table = looseFilesTable();
    // A single loose file gets no table here, unlike in buildViewTables().
    if (!table.has_value() || table->getNumFiles() < 2)
        return std::nullopt;
    return table;
}

std::vector<FolderTable> AnalysisRun::buildViewTables() const
{
    std::vector<FolderTable> tables;
    for (const auto& album : albums)
        tables.push_back(buildFolderTable(album));
    if (auto loose = looseFilesTable())
    {
        loose->folderPath.clear();
        tables.push_back(std::move(*loose));
    }
    return tables;
}

juce::String AnalysisRun::buildPrintedReport(int format) const
{
    // Joined once: appending report after report would copy the growing text each time.
    juce::StringArray reports;
    for (size_t i = 0; i < results.size(); ++i)
        reports.add(buildSingleFileReport(i, format).getText());
    // With a single result, only its own report is printed, with no album or loose table.
    if (results.size() > 1)
    {
        for (const auto& album : albums)
            reports.add(buildFolderReport(buildFolderTable(album), format).getText());
        if (const auto loose = buildLooseFilesTable())
            reports.add(buildFolderReport(*loose, format).getText());
    }
    // Every report, including the last, ends with CRLF; no results give an empty string.
    return reports.isEmpty() ? juce::String() : reports.joinIntoString("\r\n") + "\r\n";
}

juce::String AnalysisRun::buildJson() const
{
    std::vector<JsonReport::Album> jsonAlbums;
    for (const auto& album : albums)
    {
        JsonReport::Album entry { album.folder.getFullPathName(), {}, album.dynamicRange, album.figures };
        for (const auto index : album.files)
            entry.files.add(results[index].file.getFullPathName());
        jsonAlbums.push_back(entry);
    }
    return JsonReport::build(results, failures, jsonAlbums);
}

juce::String AnalysisRun::getLogName(size_t resultIndex) const
{
    if (const auto* album = findAlbumOf(resultIndex))
        return album->folder.getFileName();
    return resultIndex < results.size() ? results[resultIndex].file.getFileNameWithoutExtension() : juce::String();
}

LogWriter::Log AnalysisRun::buildLog(size_t resultIndex) const
{
    const auto format = settings.exportFormat;
    auto content = buildStudioHeader(settings.studio, format).getText();
    // Every member of an album yields the same log content: the whole folder report.
    if (const auto* album = findAlbumOf(resultIndex))
        content << buildFolderReport(buildFolderTable(*album), format).getText();
    else
        content << buildSingleFileReport(resultIndex, format).getText();
    return { content, format };
}

juce::File AnalysisRun::logFolderFor(const juce::File& besideThis) const
{
    // The alternate folder is used only when it is both enabled and set to something other than a
    // default File.
    return settings.writeToAlternateFolder && settings.alternateFolder != juce::File() ? settings.alternateFolder
                                                                                       : besideThis;
}

// Planned whether or not logs are written now: "Add & Save" writes a result's log later, under
// the same name.
void AnalysisRun::planLogs()
{
    const auto suffix = logFileSuffixFor(settings.exportFormat);
    std::set<juce::String> taken;
    plannedLogs.clear();
    planNotes.clear();
    // Every entry starts at 0; the album loop and the loose-file loop below overwrite each one.
    plannedLogOfResult.assign(results.size(), 0);

    // The first free name of name, name (2), name (3), ... in the folder.
    const auto claim = [&](const juce::File& folder, const juce::String& name)
    {
        auto target = folder.getChildFile(name + suffix);
        // For example, when name plus the suffix is taken, the next try is "name (2)" plus the
        // suffix, then "name (3)", and so on until a free path is found.
        for (int n = 2; taken.count(target.getFullPathName()) > 0; ++n)
            target = folder.getChildFile(name + " (" + juce::String(n) + ")" + suffix);
        taken.insert(target.getFullPathName());
        return target;
    };

    // Folder logs first: a file's log never takes a folder log's name.
    for (size_t a = 0; a < albums.size(); ++a)
    {
        const auto& album = albums[a];
        const auto name = album.folder.getFileName();
        const auto target = claim(logFolderFor(album.folder), name);
        // A note is added only when claim had to number the name.
        if (target.getFileName() != name + suffix)
            planNotes.add("The log of " + album.folder.getFullPathName() + " is " + target.getFileName() + ": " + name
                          + suffix + " belongs to another folder of this analysis");
        for (const auto index : album.files)
            plannedLogOfResult[index] = plannedLogs.size();
        // The album's first member is its smallest result index, since indices were pushed in
        // ascending order. Pruning in finish() keeps front() from ever being called on an empty
        // album.
        plannedLogs.push_back({ target, a, album.files.front() });
    }

    for (size_t i = 0; i < results.size(); ++i)
    {
        if (albumOfResult[i] >= 0)
            continue;
        const auto& file = results[i].file;
        const auto folder = logFolderFor(file.getParentDirectory());
        // plain drops the extension. When it is unavailable, claim uses the full file name,
        // extension included; for example, song.wav becomes "song.wav" plus the suffix, numbered
        // if that is also taken.
        const auto plain = folder.getChildFile(file.getFileNameWithoutExtension() + suffix);
        auto target = plain;
        // Only a loose file's plain name is checked on disk; folder logs are planned without
        // reading what is already there.
        const bool folderLogThere = isFolderLog(plain);
        if (taken.count(plain.getFullPathName()) > 0 || folderLogThere)
        {
            target = claim(folder, file.getFileName());
            planNotes.add("The log of " + file.getFullPathName() + " is " + target.getFileName() + ": "
                          + plain.getFileName()
                          + (folderLogThere ? " is a folder's log" : " belongs to another file of this analysis"));
        }
        else
            taken.insert(target.getFullPathName());
        // Each loose result gets its own planned log, with itself as firstResult.
        plannedLogOfResult[i] = plannedLogs.size();
        plannedLogs.push_back({ target, std::nullopt, i });
    }
}

juce::File AnalysisRun::getLogFile(size_t resultIndex) const
{
    // Before finish() this vector is empty, so every index returns File().
    if (resultIndex >= plannedLogOfResult.size())
        return {};
    return plannedLogs[plannedLogOfResult[resultIndex]].target;
}

bool AnalysisRun::writeLogs(LogWriter& writer)
{
    if (results.empty())
        return true;

    notes.addArray(planNotes);
    // The shown result's log last: it is the one opened.
    auto planned = plannedLogs;
    // Logs with firstResult != 0 move to the front in their planned order, and the log holding
    // result 0 comes last.
    std::stable_partition(planned.begin(), planned.end(), [](const PlannedLog& log) { return log.firstResult != 0; });

    bool allWritten = true;
    for (const auto& log : planned)
    {
        // On Linux the one root is the file system's.
        if (log.target.getParentDirectory().isRoot())
        {
            // A log aimed at the root folder is skipped and counts as not written; the remaining
            // logs are still written.
            juce::Logger::writeToLog("ERROR: saveCurrentFileValueSelection: " + log.target.getFullPathName());
            notes.add("No log is written into the root folder: " + log.target.getFullPathName());
            allWritten = false;
            continue;
        }
        const auto written = writer.writeLogFile(log.target, buildLog(log.firstResult));
        // writeLogFile returns File() on failure. A failure makes the whole call return false but
        // does not stop later logs.
        allWritten = allWritten && written != juce::File();
        // Only the log of result 0 is opened, and only when it was written.
        if (written != juce::File() && log.firstResult == 0 && settings.openLogsAfterwards)
            writer.openDocument(written);
    }
    return allWritten;
}
