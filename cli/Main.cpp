// ampliscan-cli: measures files and folders and prints the results; progress and problems go
// to stderr, so stdout stays a clean document.
#include "CommandLineOptions.h"
#include "JsonReport.h"

#include "analysis/AnalysisBatch.h"
#include "analysis/AudioFileDiscovery.h"
#include "data/AMX2Data.h"
#include "data/IDs.h"
#include "data/ValueCatalogue.h"
#include "reports/LogWriter.h"
#include "reports/ReportBuilder.h"
#include "shell/CommandPipe.h"

#include <AMX2Lib.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <set>
#include <unistd.h>

namespace
{
constexpr int exitMeasured = 0, exitSomeFailed = 1, exitUsage = 2;

void printError(const juce::String& text)
{
    std::cerr << "ampliscan-cli: " << text << std::endl;
}

// The engine's diagnostic lines (a file cut short, for example) concern the user here.
class StderrLogger : public juce::Logger
{
    void logMessage(const juce::String& message) override { printError(message); }
};

struct BatchInput
{
    juce::Array<juce::File> files;
    std::vector<AnalysisResult> missing;
    juce::File firstFolder; // the first folder named, if any: its results get one folder log
};

// Log writing without a window: messages go to stderr, nothing is opened or asked.
class CommandLineUi : public LogWriter::Ui, private ProjectDataWindow
{
public:
    void showMessage(const juce::String&, const juce::String& text) override { printError(text); }
    void openDocument(const juce::File&) override {}
    juce::File chooseFileToSave(const juce::String&, const juce::File&) override { return {}; }
    ProjectDataWindow& getProjectDataWindow() override { return *this; }

private:
    int run(const juce::String&) override { return 2; }
    juce::String getFieldText(const juce::String&) const override { return {}; }
};

// Reports end their lines with CR LF, as the log files do; a terminal wants plain line feeds.
void printReport(const juce::AttributedString& report)
{
    std::cout << report.getText().replace("\r\n", "\n") << "\n";
}

int reportFormatFor(const CommandLineOptions& options)
{
    if (options.format == "text")
        return Report::plainText;
    if (options.format == "tsv")
        return Report::tabDelimited;
    return AMX2Data::getInstance()->getGlobalTree()[IDs::exportFormat];
}

// The automatic logs the window would write: a folder log for a folder, else one per file.
bool writeLogs(const CommandLineOptions& options, const BatchInput& input, const std::vector<AnalysisResult>& results)
{
    if (results.empty())
        return true;
    CommandLineUi ui;
    LogWriter writer(ui);
    LogOptions logOptions;
    logOptions.exportFormat = reportFormatFor(options);
    logOptions.writeToExternalFolder = options.logFolder.isNotEmpty();
    logOptions.alternateFolder =
        options.logFolder.isEmpty()
            ? juce::String()
            : juce::File::getCurrentWorkingDirectory().getChildFile(options.logFolder).getFullPathName();
    logOptions.analyzeFile = input.firstFolder == juce::File();
    logOptions.analysedFolder = input.firstFolder.getFullPathName();
    writer.setOptions(logOptions);

    bool allWritten = true;
    const auto count = logOptions.analyzeFile ? results.size() : size_t { 1 };
    for (size_t i = 0; i < count; ++i)
    {
        writer.setResults(results, (int) i, buildSingleFileReport(results[i], logOptions.exportFormat).getText());
        const auto before = writer.getLastLogFile();
        writer.saveCurrentFileValueSelection();
        allWritten = allWritten && writer.getLastLogFile() != before;
    }
    return allWritten;
}

BatchInput collectInput(const CommandLineOptions& options)
{
    BatchInput input;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (const auto& path : options.paths)
    {
        const auto item = cwd.getChildFile(path);
        if (item.isDirectory() && input.firstFolder == juce::File())
            input.firstFolder = item;
        if (item.isDirectory())
        {
            const auto scan = AudioFileDiscovery::scanFolder(item, options.recursive, options.depth);
            input.files.addArray(scan.files);
            for (const auto& unreadable : scan.unreadableNames)
                input.missing.push_back(AnalysisResult::failure(
                    juce::File(unreadable), "The file name is not valid UTF-8; rename the file to measure it"));
            for (const auto& unreadable : scan.unreadableFolders)
                input.missing.push_back(AnalysisResult::failure(unreadable.folder, unreadable.reason));
        }
        else if (item.exists())
            input.files.add(item);
        else
            input.missing.push_back(AnalysisResult::failure(item, "No such file or folder"));
    }
    return input;
}

void showProgress(const AnalysisBatch& batch, int numFiles)
{
    const auto progress = batch.observe();
    const auto done = std::min(numFiles, (int) (progress.overall * numFiles) + 1);
    std::fprintf(stderr, "\r%3d%%  file %d of %d", (int) (progress.overall * 100.0), done, numFiles);
    std::fflush(stderr);
}

int analyse(const CommandLineOptions& options)
{
    auto input = collectInput(options);
    if (input.files.isEmpty() && input.missing.empty())
    {
        printError("nothing to analyse: no WAV, AIFF or FLAC files found");
        return exitUsage;
    }

    AnalysisBatch batch(options.jobs);
    const bool showingProgress = !options.quiet && isatty(STDERR_FILENO) != 0;
    if (!input.files.isEmpty())
    {
        batch.startAnalysis(input.files);
        while (!batch.collect())
        {
            if (showingProgress)
                showProgress(batch, input.files.size());
            juce::Thread::sleep(40);
        }
        if (showingProgress)
            std::fprintf(stderr, "\r%-40s\r", "");
    }

    auto& results = batch.getDisplayedResults();
    auto failures = input.missing;
    failures.insert(failures.end(), batch.getDisplayedFailures().begin(), batch.getDisplayedFailures().end());

    // A file that vanished before its turn leaves no record in the batch; here it must not go
    // unmentioned.
    std::set<juce::String> recorded;
    for (const auto& r : results)
        recorded.insert(r.file.getFullPathName());
    for (const auto& r : failures)
        recorded.insert(r.file.getFullPathName());
    for (const auto& file : input.files)
        if (recorded.count(file.getFullPathName()) == 0)
            failures.push_back(AnalysisResult::failure(file, "The file disappeared before it was analysed"));

    for (const auto& failure : failures)
        printError(failure.file.getFullPathName() + ": " + failure.errorMessage);

    // The folder report and the album DR come from the columns tree, laid out as the window's
    // table is.
    auto& data = *AMX2Data::getInstance();
    auto& columns = data.getColumnsTree();
    applyTableLayout(columns, data.getTableTree()[IDs::tableListLayout].toString());
    fillColumnsTree(columns, results);

    if (options.format == "json")
        std::cout << JsonReport::build(results, failures);
    else
    {
        const int format = reportFormatFor(options);
        for (const auto& result : results)
            printReport(buildSingleFileReport(result, format));
        if (results.size() > 1)
            printReport(buildFolderReport(format));
    }
    std::cout << std::flush;

    const bool logsWritten = !options.writeLogs || writeLogs(options, input, results);
    return failures.empty() && logsWritten ? exitMeasured : exitSomeFailed;
}
} // namespace

// Hands a path to a running window through its command pipe.
int sendToWindow(const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.exists())
    {
        printError("no such file or folder: " + file.getFullPathName());
        return exitUsage;
    }

    // A window that quits while we write must not end this program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    using namespace AMX2::InterProcessConnectionCommon;
    juce::String errorText;
    const auto result =
        CommandPipe::sendFrame(CommandPipe::getPipeFolder(),
                               makeFrame(makePayload(ProcessAudioFileMessage(file.getFullPathName()))), errorText);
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

// The window's settings decide how deep --recursive goes without a number.
int storedSearchDepth()
{
    return juce::jlimit(0, AudioFileDiscovery::windowSearchDepthLimit,
                        (int) AMX2Data::getInstance()->getGlobalTree()[IDs::searchLevel]);
}

int main(int argc, char** argv)
{
    // The settings' properties file runs on a message loop's timers.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const std::unique_ptr<AMX2Data> settings(AMX2Data::getInstance());
    for (const auto& message : settings->takeMessagesForTheUser())
        printError(message);

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    const auto options = CommandLineOptions::parse(arguments, juce::SystemStats::getNumCpus(), storedSearchDepth());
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
        case CommandLineOptions::Action::send:
            return sendToWindow(options.sendPath);
        case CommandLineOptions::Action::analyse:
            break;
    }

    if (const auto* tag = amx2libGetAbiTag(); !amx2libAbiMatches(*tag, amx2libExpectedAbiTag()))
    {
        printError("the measurement library was built for another version of the program; reinstall it");
        return exitUsage;
    }

    StderrLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    const auto status = analyse(options);
    juce::Logger::setCurrentLogger(nullptr);
    return status;
}
