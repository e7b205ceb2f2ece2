// Runs the desktop program as a user would: a separate process under the test's display, with
// the test's HOME, until its diagnostic log shows what the test waits for; then asks it to quit
// as Ctrl+C does.
#pragma once

#include "VornLogger.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct ProgramRun
{
    int exitStatus = -1; // -1: did not start or did not quit
    bool waitedFor = false;
    juce::String log;
};

inline juce::File diagnosticLogFile()
{
    return VornLogger::getLogFile("Ampliscan ZuDE");
}

// The desktop program as a running process, for tests that act on its window meanwhile.
class ProgramProcess
{
public:
    ProgramProcess(const juce::File& program, const juce::StringArray& arguments)
    {
        start(program, toBytes(arguments));
    }

    // Arguments as bytes, for names that are not valid UTF-8.
    static std::unique_ptr<ProgramProcess> withArgumentBytes(const juce::File& program,
                                                             const std::vector<std::string>& arguments)
    {
        std::unique_ptr<ProgramProcess> process(new ProgramProcess());
        process->start(program, arguments);
        return process;
    }

    ~ProgramProcess() { quit(); }

    bool isStarted() const { return pid > 0; }

    // Waits for the program to end by itself; its exit status, or -1 when it did not end in time.
    int waitForExit(int timeoutMs)
    {
        for (int waited = 0; pid > 0 && waited < timeoutMs; waited += 20, juce::Thread::sleep(20))
        {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid = -1;
            }
        }
        return pid > 0 ? -1 : exitStatus;
    }

    // Asks until every 100 ms with the diagnostic log's text so far; false when time ran out.
    bool waitForLog(const std::function<bool(const juce::String& log)>& until, int timeoutMs = 30000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 100, juce::Thread::sleep(100))
            if (until(diagnosticLogFile().loadFileAsString()))
                return true;
        return false;
    }

    // Asks the program to quit as Ctrl+C does, and waits; its exit status, or -1 when it had to
    // be killed.
    int quit()
    {
        if (pid <= 0)
            return exitStatus;
        kill(pid, SIGINT);
        int status = 0;
        for (int i = 0; i < 200; ++i, juce::Thread::sleep(50))
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid = -1;
                return exitStatus;
            }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        return exitStatus;
    }

private:
    ProgramProcess() = default;

    void start(const juce::File& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> strings { program.getFullPathName().toStdString() };
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }

    static std::vector<std::string> toBytes(const juce::StringArray& arguments)
    {
        std::vector<std::string> bytes;
        for (const auto& a : arguments)
            bytes.push_back(a.toStdString());
        return bytes;
    }

    pid_t pid = -1;
    int exitStatus = -1;
};

// until is asked every 100 ms with the log's text so far. The arguments as bytes, for names
// that are not valid UTF-8.
inline ProgramRun runProgramWithArgumentBytes(const juce::File& program, const std::vector<std::string>& arguments,
                                              const std::function<bool(const juce::String& log)>& until,
                                              int timeoutMs = 30000)
{
    ProgramRun run;
    const auto process = ProgramProcess::withArgumentBytes(program, arguments);
    if (!process->isStarted())
        return run;
    run.waitedFor = process->waitForLog(until, timeoutMs);
    run.exitStatus = process->quit();
    run.log = diagnosticLogFile().loadFileAsString();
    return run;
}

inline ProgramRun runProgram(const juce::File& program, const juce::StringArray& arguments,
                             const std::function<bool(const juce::String& log)>& until, int timeoutMs = 30000)
{
    std::vector<std::string> bytes;
    for (const auto& a : arguments)
        bytes.push_back(a.toStdString());
    return runProgramWithArgumentBytes(program, bytes, until, timeoutMs);
}

// The message of each diagnostic line, without its date, time, thread and instance columns.
inline juce::StringArray diagnosticMessages(const juce::String& log)
{
    juce::StringArray messages;
    for (auto line : juce::StringArray::fromLines(log))
    {
        juce::StringArray columns;
        columns.addTokens(line.trimEnd(), " ", "");
        if (columns.size() > 7 && columns[3].containsChar(':'))
        {
            columns.removeRange(0, 7);
            messages.add(columns.joinIntoString(" "));
        }
    }
    return messages;
}

// True when each expected message is found after the one before it (others may come between);
// otherwise names the first that was not found.
inline bool containsInOrder(const juce::StringArray& messages, const juce::StringArray& expected,
                            juce::String& firstMissing)
{
    int from = 0;
    for (const auto& message : expected)
    {
        while (from < messages.size() && messages[from] != message)
            ++from;
        if (from == messages.size())
        {
            firstMissing = message;
            return false;
        }
        ++from;
    }
    return true;
}
