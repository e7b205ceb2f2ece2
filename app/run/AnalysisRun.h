// One analysis run: from "these files and folders were asked for" to "these reports and logs
// were written". The window's editor and the command line both drive it: they hand it the inputs
// and the settings, start it on their batch, poll it, and show or print what it hands back.
//
// Files found in one input folder (with its sub-folders when the scan is recursive) form an
// album: one folder report, one folder log and one album DR each. Files named one by one form no
// album and get a log each.
#pragma once

#include "analysis/AlbumFigures.h"
#include "analysis/AnalysisBatch.h"
#include "reports/LogWriter.h"
#include "run/RunSettings.h"

#include <optional>
#include <set>
#include <vector>

class AnalysisRun
{
public:
    struct Album
    {
        juce::File folder;               // the input folder
        std::vector<size_t> files;       // indices into getResults(), in path order
        std::optional<int> dynamicRange; // the album DR, for two files or more
        AlbumFigures figures;            // its loudness and peaks as a whole
    };

    AnalysisRun(RunSettings settings, const juce::Array<juce::File>& inputs);

    // Collects the audio files of the inputs and starts them on the batch (replacing what it
    // ran). Inputs that name nothing and audio files whose names cannot be read become failures.
    void start(AnalysisBatch& batch);

    // True once the batch has finished and its records are taken; call it on the thread that
    // started the run. A run whose batch was stopped never finishes.
    bool poll(AnalysisBatch& batch);
    bool isFinished() const { return finished; }

    // The number of audio files started.
    int getNumFiles() const { return files.size(); }
    // The audio files started, in the order they are analysed.
    const juce::Array<juce::File>& getFiles() const { return files; }

    const RunSettings& getSettings() const { return settings; }
    const std::vector<AnalysisResult>& getResults() const { return results; }
    const std::vector<AnalysisResult>& getFailures() const { return failures; }
    const std::vector<Album>& getAlbums() const { return albums; }
    // What the run decided on its own, such as a log named apart from the rule.
    const juce::StringArray& getNotes() const { return notes; }
    // Input folders in which the scan found no audio file at all, known once started.
    const juce::Array<juce::File>& getFoldersWithoutAudio() const { return foldersWithoutAudio; }

    // "The following files could not be processed:" with a line per failure; empty without.
    juce::String getFailureMessage() const;

    // The album that holds a result; null for a file named on its own.
    const Album* findAlbumOf(size_t resultIndex) const;

    juce::AttributedString buildSingleFileReport(size_t resultIndex, int format) const;
    FolderTable buildFolderTable(const Album& album) const;
    // Several files named one by one, as a table without album figures; empty for fewer.
    std::optional<FolderTable> buildLooseFilesTable() const;
    // Every table of the run to look at: each album's, then the files named one by one (even a
    // single one), that last one without a folder path.
    std::vector<FolderTable> buildViewTables() const;

    // What is printed for the run: each file's report and, when several files were measured, a
    // folder report per album and a table of the files named one by one.
    juce::String buildPrintedReport(int format) const;

    // One JSON document with every file, failure and album.
    juce::String buildJson() const;

    // The log of a result: its album's folder log, or its own. The name is the log's file name
    // without suffix; the content its studio block and report in the export format.
    juce::String getLogName(size_t resultIndex) const;
    LogWriter::Log buildLog(size_t resultIndex) const;
    // Where that log goes: the file the automatic log writes, or would write were it on. The
    // names are planned once, when the run finishes; File() for no result.
    juce::File getLogFile(size_t resultIndex) const;

    // The automatic logs: a folder log per album in its folder, a log per file named on its own
    // beside it, or all of them in the alternate folder. The shown (first) result's log is
    // written last, and opened when the settings ask for it. False when any could not be written.
    bool writeLogs(LogWriter& writer);

    // Rows chosen after the run's logs were written apply to what is shown from then on.
    void setReportRows(const Report::Rows& rows) { settings.rows = rows; }
    // Likewise a table layout chosen afterwards, for the tables shown from then on.
    void setTableLayout(const TableLayout& layout) { settings.table = layout; }

private:
    struct PlannedLog
    {
        juce::File target;
        std::optional<size_t> album;
        size_t firstResult = 0;
    };

    void finish(AnalysisBatch& batch);
    void planLogs();
    juce::File logFolderFor(const juce::File& besideThis) const;
    std::vector<AnalysisResult> resultsOf(const std::vector<size_t>& indices) const;
    std::optional<FolderTable> looseFilesTable() const;

    RunSettings settings;
    juce::Array<juce::File> inputs;
    juce::Array<juce::File> files;
    std::vector<int> albumOfFile; // per entry of files; -1 for none
    juce::Array<juce::File> foldersWithoutAudio;
    bool finished = false;
    std::vector<AnalysisResult> results;
    std::vector<AnalysisResult> failures;
    std::vector<Album> albums;
    std::vector<int> albumOfResult;
    std::vector<PlannedLog> plannedLogs;
    std::vector<size_t> plannedLogOfResult; // per result, an index into plannedLogs
    juce::StringArray planNotes;            // told once the logs are written
    juce::StringArray notes;
};
