// ampliscan-cli: measures files and folders and prints the results; progress and problems go
// to stderr, so stdout stays a clean document.
#include "CommandLineOptions.h"
#include "ReportSelection.h"

#include "data/AMX2Data.h"
#include "ipc/CommandPipe.h"
#include "platform/Console.h"
#include "platform/Signals.h"
#include "reports/LoudnessGraph.h"
#include "run/AnalysisRun.h"

#include <AMX2Lib.h>

#include <cstdio>
#include <iostream>

namespace
{
// 1 means a file failed, a log or graph could not be written, or a send failed; 2 means a bad
// command line, nothing to analyse, a missing send path, or a library ABI mismatch.
constexpr int exitMeasured = 0, exitSomeFailed = 1, exitUsage = 2;

void printError(const juce::String& text)
{
    std::cerr << "ampliscan-cli: " << text << std::endl;
}

// The engine's diagnostic lines (a file cut short, for example) concern the user here.
class StderrLogger : public juce::Logger
{
    // Installed only while analyse() runs, so the engine's messages reach stderr with the
    // program's prefix.
    void logMessage(const juce::String& message) override { printError(message); }
};

// Log writing without a window: messages go to stderr, nothing is opened or asked.
class CommandLineUi : public LogWriter::Ui, private ProjectDataWindow
{
public:
    // The title is dropped; only the text is printed.
    void showMessage(const juce::String&, const juce::String& text) override { printError(text); }
    // No chooser here: the failure and its reason are told, and the exit status says the rest.
    bool offerSaveAs(const juce::String&, const juce::String& text) override
    {
        printError(text);
        return false;
    }
    // Nothing is opened, and the empty File means no file was chosen.
    void openDocument(const juce::File&) override {}
    juce::File chooseFileToSave(const juce::String&, const juce::File&) override { return {}; }
    // The object serves as its own project data window, through the private base.
    ProjectDataWindow& getProjectDataWindow() override { return *this; }

private:
    // With no window, no dialog runs; callers get the fixed 2 and empty field texts.
    int run(const juce::String&, const juce::String&) override { return 2; }
    juce::String getFieldText(const juce::String&) const override { return {}; }
};

// The run's settings: the window's stored ones (or the factory's), with what the command line
// says instead.
bool makeRunSettings(const CommandLineOptions& options, RunSettings& settings)
{
    // With the factory option, the stored settings are not read at all.
    if (options.factory)
        settings = RunSettings::factory();
    else
    {
        // Owned here and destroyed at the end of the block; any messages it holds for the user are
        // printed rather than shown.
        const std::unique_ptr<AMX2Data> stored(AMX2Data::getInstance());
        for (const auto& message : stored->takeMessagesForTheUser())
            printError(message);
        settings = RunSettings::fromSettings(stored->getAppDataTree());
    }
    settings.recursive = options.recursive;
    // A negative depth means none was given, so the stored search depth stays.
    if (options.depth >= 0)
        settings.searchDepth = options.depth;
    // Any other format (json, for example) keeps the stored export format; JSON is built apart in
    // analyse().
    if (options.format == "text")
        settings.exportFormat = Report::plainText;
    else if (options.format == "tsv")
        settings.exportFormat = Report::tabDelimited;
    settings.writeLogs = options.writeLogs;
    // An alternate folder is used exactly when a log folder was given; a relative one is resolved
    // against the working directory.
    settings.writeToAlternateFolder = options.logFolder.isNotEmpty();
    settings.alternateFolder = options.logFolder.isEmpty()
                                   ? juce::File()
                                   : juce::File::getCurrentWorkingDirectory().getChildFile(options.logFolder);
    settings.openLogsAfterwards = false;

    juce::String error;
    // Rows and columns replace the stored ones only when given; a parse error is printed and makes
    // analyse() return exitUsage.
    if (options.rows.isNotEmpty())
    {
        const auto rows = ReportSelection::parseRows(options.rows, error);
        if (!rows)
            return printError(error), false;
        settings.rows = *rows;
    }
    if (options.columns.isNotEmpty())
    {
        const auto columns = ReportSelection::parseColumns(options.columns, error);
        if (!columns)
            return printError(error), false;
        settings.table = *columns;
    }
    return true;
}

// A loudness graph of every measured file; false when any could not be written.
bool writeGraphs(const AnalysisRun& run, const juce::File& folder)
{
    constexpr int width = 1200, height = 500;
    juce::StringArray notes;
    // targets[i] is paired with the i-th result; the planner's notes are printed after all writes.
    const auto targets = planLoudnessGraphFiles(run.getResults(), folder, notes);
    bool allWritten = true;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        juce::String error;
        // One failed write does not stop the others.
        if (!writeLoudnessGraphPng(run.getResults()[i], targets[i], width, height, error))
        {
            printError(error);
            allWritten = false;
        }
    }
    for (const auto& note : notes)
        printError(note);
    return allWritten;
}

void showProgress(const AnalysisBatch& batch, int numFiles)
{
    const auto progress = batch.observe();
    // The 1-based number of the file in progress: overall 0.5 of 4 files gives 2 + 1 = 3, and
    // overall 1.0 gives 5, capped at 4.
    const auto done = std::min(numFiles, (int) (progress.overall * numFiles) + 1);
    // The carriage return makes each update overwrite the last on one line.
    std::fprintf(stderr, "\r%3d%%  file %d of %d", (int) (progress.overall * 100.0), done, numFiles);
    std::fflush(stderr);
}

int analyse(const CommandLineOptions& options)
{
    RunSettings settings;
    if (!makeRunSettings(options, settings))
        return exitUsage;

    juce::Array<juce::File> inputs;
    for (const auto& path : options.paths)
        inputs.add(juce::File::getCurrentWorkingDirectory().getChildFile(path));

    AnalysisRun run(settings, inputs);
    AnalysisBatch batch(options.jobs);
    run.start(batch);
    for (const auto& folder : run.getFoldersWithoutAudio())
        printError("No audio files in " + folder.getFullPathName());
    // When some inputs failed, the run goes on so that their failures are printed and the exit
    // status is 1.
    if (run.getNumFiles() == 0 && run.getFailures().empty())
    {
        printError("nothing to analyse: no audio files found");
        return exitUsage;
    }

    // Progress appears only on a terminal, so redirected stderr holds no carriage-return lines.
    const bool showingProgress = !options.quiet && Platform::standardErrorIsTerminal();
    // Polls every 40 ms until the run is finished.
    while (!run.poll(batch))
    {
        if (showingProgress)
            showProgress(batch, run.getNumFiles());
        juce::Thread::sleep(40);
    }
    // Overwrites the progress line with spaces before any message is printed.
    if (showingProgress)
        std::fprintf(stderr, "\r%-40s\r", "");

    for (const auto& failure : run.getFailures())
        printError(failure.file.getFullPathName() + ": " + failure.errorMessage);
    // Measured, but not as a whole file: said where every problem is said.
    for (const auto& result : run.getResults())
        for (const auto& note : result.notes)
            printError(result.file.getFullPathName() + ": " + note.text);

    // Reports end their lines with CR LF, as the log files do; a terminal wants plain line feeds.
    if (options.format == "json")
        std::cout << run.buildJson();
    else
        std::cout << run.buildPrintedReport(settings.exportFormat).replace("\r\n", "\n");
    // The report is complete on stdout before logs and graphs are written.
    std::cout << std::flush;

    bool logsWritten = true;
    if (options.writeLogs)
    {
        // The stderr UI lets the log writer report problems without a window.
        CommandLineUi ui;
        LogWriter writer(ui);
        logsWritten = run.writeLogs(writer);
    }
    for (const auto& note : run.getNotes())
        printError(note);

    bool graphsWritten = true;
    if (options.graphFolder.isNotEmpty())
        graphsWritten = writeGraphs(run, juce::File::getCurrentWorkingDirectory().getChildFile(options.graphFolder));
    // 0 only when no file failed and every log and graph was written.
    return run.getFailures().empty() && logsWritten && graphsWritten ? exitMeasured : exitSomeFailed;
}

// Hands a path to a running window through its command pipe.
int sendToWindow(const juce::String& path)
{
    // A missing path fails here with exitUsage, before any pipe is contacted.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.exists())
    {
        printError("no such file or folder: " + file.getFullPathName());
        return exitUsage;
    }

    // A window that quits while we write must not end this program.
    Platform::ignoreBrokenPipes();
    using namespace AMX2::InterProcessConnectionCommon;
    juce::String errorText;
    // The absolute path is sent, not the text as typed.
    const auto result = CommandPipe::sendFrame(
        Platform::getPipeFolder(), makeFrame(makePayload(ProcessAudioFileMessage(file.getFullPathName()))), errorText);
    // noListener gets its own message; failed falls through to the general one.
    switch (result)
    {
        case CommandPipe::SendResult::sent:
            return exitMeasured;
        case CommandPipe::SendResult::noListener:
            printError("no Ampliscan ZuDE window is running to take " + file.getFullPathName() + " (" + errorText
                       + ")");
            return exitSomeFailed;
        case CommandPipe::SendResult::failed:
            break;
    }
    printError("could not hand " + file.getFullPathName() + " to the window: " + errorText);
    return exitSomeFailed;
}
} // namespace

int main(int argc, char** argv)
{
    // The settings' properties file runs on a message loop's timers.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto arguments = Platform::getCommandLineArguments(argc, argv);

    const auto options = CommandLineOptions::parse(arguments, juce::SystemStats::getNumCpus());
    // Warnings are printed first, whatever the action, help included.
    for (const auto& warning : options.warnings)
        printError("warning: " + warning);
    switch (options.action)
    {
        case CommandLineOptions::Action::showHelp:
            std::cout << CommandLineOptions::getHelpText();
            return exitMeasured;
        case CommandLineOptions::Action::showVersion:
            std::cout << "ampliscan-cli " << AMPLISCAN_VERSION_STRING << std::endl;
            return exitMeasured;
        case CommandLineOptions::Action::usageError:
            printError(options.errorText);
            std::cerr << "Try 'ampliscan-cli --help'." << std::endl;
            return exitUsage;
        // Sending returns before the library check, so it needs no measurement library.
        case CommandLineOptions::Action::send:
            return sendToWindow(options.sendPath);
        case CommandLineOptions::Action::analyse:
            break;
    }

    // Checked before any measurement class is used; a mismatch exits with exitUsage.
    if (const auto* tag = amx2libGetAbiTag(); !amx2libAbiMatches(*tag, amx2libExpectedAbiTag()))
    {
        printError("the measurement library was built for another version of the program; reinstall it");
        return exitUsage;
    }

    StderrLogger logger;
    // juce::Logger keeps only a pointer, so it is cleared before the local logger is destroyed.
    juce::Logger::setCurrentLogger(&logger);
    const auto status = analyse(options);
    juce::Logger::setCurrentLogger(nullptr);
    return status;
}
