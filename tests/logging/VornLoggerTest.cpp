/*
 * Tests the logger against a temporary home folder. The logger writes a file named after the
 * product in a Logs folder under the home's .config. While alive it installs itself as JUCE's
 * current logger, and it removes itself on destruction. Each line carries the time, the
 * `juce::Thread` name where there is one, an OS thread id in hex, the instance id, `errno` and the
 * message. At start the logger trims an oversized old log and writes a header and a system report.
 * If the file cannot be created it stays uninstalled and ignores messages.
 */
#include "VornLogger.h"
#include "data/AppFolders.h"

#include "TestFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace
{
const juce::String product = "Ampliscan ZuDE";
const juce::String instanceId = "140234567890";

// Splits on both CR and LF and drops the empty pieces, so CRLF endings give one entry per line.
juce::StringArray readLines(const juce::File& file)
{
    juce::StringArray lines;
    lines.addTokens(file.loadFileAsString(), "\r\n", {});
    lines.removeEmptyStrings(false);
    return lines;
}

// Runs a function on a juce::Thread of the given name and waits for it.
template <typename Function>
void runOnNamedThread(const juce::String& name, Function&& function)
{
    // `Runner` keeps a reference to the function. This is sound only because the helper waits for
    // the thread before returning.
    struct Runner : juce::Thread
    {
        Runner(const juce::String& n, Function& f) : juce::Thread(n), work(f) {}
        void run() override { work(); }
        Function& work;
    } runner(name, function);
    runner.startThread();
    // Waits up to 10 seconds. Because the assertion fails inside a void helper, the test itself
    // keeps running after a timeout.
    ASSERT_TRUE(runner.waitForThreadToExit(10000));
}

// Matches times such as "7 Mar 2024 9:05:31": one- or two-digit day and hour, English month
// abbreviation, four-digit year.
const std::string timePattern =
    R"([0-9]{1,2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2})";
} // namespace

TEST(VornLogger, StartsWithHeaderAndSystemReportAndInstallsItself)
{
    ScopedTemporaryHome home;
    {
        VornLogger logger(product, instanceId);
        ASSERT_TRUE(logger.isWriting());
        EXPECT_EQ(juce::Logger::getCurrentLogger(), &logger);
        juce::Logger::writeToLog("Test: through the current logger");
    }
    // Destroying the logger must uninstall it, or later logging would reach a dead object.
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);

    const auto file = home.get().getChildFile(".config/Vorn/Ampliscan ZuDE/Logs/Ampliscan ZuDE.log");
    ASSERT_EQ(VornLogger::getLogFile(product), file);
    ASSERT_TRUE(file.existsAsFile());

    const auto text = file.loadFileAsString();
    // The header opens with CRLF, a row of asterisks, then the product name and "Log started: ".
    EXPECT_TRUE(text.startsWith("\r\n**********************************************************\r\n"
                                "Ampliscan ZuDE\r\nLog started: "));
    EXPECT_TRUE(text.contains("Test: through the current logger\r\n"));
    EXPECT_TRUE(text.endsWith("\r\n"));
}

TEST(VornLogger, LineCarriesTimeThreadNameOsThreadIdInstanceErrorAndMessage)
{
    ScopedTemporaryHome home;
    VornLogger logger(product, instanceId);

    // `errno` is set just before logging because each line records its value, 13 here and 2 on the
    // worker.
    errno = 13;
    logger.logMessage("from the main thread");
    runOnNamedThread("Pool Worker 1",
                     [&]
                     {
                         errno = 2;
                         logger.logMessage("from a worker");
                     });

    const auto lines = readLines(VornLogger::getLogFile(product));
    const auto id = instanceId.toStdString();
    // The main thread is not a `juce::Thread`, so its line has no thread name between the time and
    // the hex id.
    const auto mainLine = "^" + timePattern + " [0-9a-f]+ " + id + " 13 from the main thread$";
    const auto workerLine = "^" + timePattern + " Pool Worker 1 [0-9a-f]+ " + id + " 2 from a worker$";

    ASSERT_GE(lines.size(), 2);
    EXPECT_THAT(lines[lines.size() - 2].toStdString(), ::testing::MatchesRegex(mainLine));
    EXPECT_THAT(lines[lines.size() - 1].toStdString(), ::testing::MatchesRegex(workerLine));

    // The main thread's id is the process id; a worker's is its own.
    const auto mainId =
        lines[lines.size() - 2].fromFirstOccurrenceOf(":", false, false).fromFirstOccurrenceOf(" ", false, false);
    // On the main thread the hex id equals the process id. The id is found as the text after the
    // time's first colon and its following space.
    EXPECT_TRUE(mainId.startsWith(juce::String::toHexString((juce::int64) getpid()) + " "));
}

TEST(VornLogger, OversizedLogIsTrimmedToItsLast512KBFromALineStart)
{
    ScopedTemporaryHome home;
    const auto file = VornLogger::getLogFile(product);
    ASSERT_TRUE(file.create().wasOk());

    // 600 KB of numbered 100-byte lines.
    juce::String old;
    // Each line is 6 + 8 + 1 + 83 + 2 = 100 bytes, so 6144 lines make 600 KB.
    for (int i = 0; old.length() < 600 * 1024; ++i)
        old << "entry " << juce::String(i).paddedLeft('0', 8) << " " << juce::String::repeatedString("x", 83) << "\r\n";
    ASSERT_TRUE(file.replaceWithText(old, false, false, nullptr));

    {
        VornLogger logger(product, instanceId);
    }

    const auto text = file.loadFileAsString();
    // The new header begins with its own CRLF. The first blank line followed by asterisks
    // therefore marks where the kept old text ends.
    const int headerStart = text.indexOf("\r\n\r\n*****");
    ASSERT_GT(headerStart, 0);
    // Adding 2 keeps the old text's final CRLF with what was kept.
    const auto kept = text.substring(0, headerStart + 2);

    EXPECT_LE(kept.length(), 512 * 1024);
    // With 100-byte lines, cutting at the first line break inside the last 512 KB loses fewer than
    // 100 bytes.
    EXPECT_GT(kept.length(), 512 * 1024 - 100);
    EXPECT_TRUE(old.endsWith(kept));
    // The cut falls on a line break: what follows it is a whole line.
    EXPECT_TRUE(kept.startsWith("\r\n") || kept.startsWith("\n"));
    EXPECT_TRUE(kept.trimStart().startsWith("entry "));
}

TEST(VornLogger, SystemReportHasTheExecutableThenOneLinePerItemEachWithThePrefix)
{
    // The report is made on both the main thread and a named worker, because its last item depends
    // on the calling thread.
    juce::String fromWorker, fromMain = VornLogger::createSystemReport(instanceId);
    runOnNamedThread("Report Thread", [&] { fromWorker = VornLogger::createSystemReport(instanceId); });

    juce::StringArray lines;
    lines.addLines(fromWorker);
    // The worker's report has 22 lines: the executable path alone, then 21 items.
    ASSERT_EQ(lines.size(), 22);

    const auto executable = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName();
    EXPECT_EQ(lines[0], executable);
    // Every item line starts with the instance id and a space, and `labels` is matched against the
    // rest.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(instanceId + " ")) << lines[i];

    const juce::StringArray labels = { "",
                                       "Arch: ",
                                       "Endian: ",
                                       "CompiledFor: ",
                                       "Compiler: ",
                                       "ProjectVersion: ",
                                       "JUCE v",
                                       "OSName: ",
                                       "DeviceDesc: ",
                                       "64bitOS: ",
                                       "CPUVendor: ",
                                       "CPUModel: ",
                                       "NumCPUs: ",
                                       "NumPhysicalCPUs: ",
                                       "CPUSpeed(MHz): ",
                                       "MemorySize(MB): ",
                                       "PageSize: ",
                                       "DisplayLanguage: ",
                                       "RegionCode: ",
                                       "IsRunningInSandbox: ",
                                       "CurrThreadName: " };
    for (int item = 1; item <= 21; ++item)
        EXPECT_TRUE(lines[item].fromFirstOccurrenceOf(" ", false, false).startsWith(labels[item - 1])) << lines[item];

    const auto item = [&](int n) { return lines[n].fromFirstOccurrenceOf(" ", false, false); };
    EXPECT_EQ(item(1), executable);
    EXPECT_EQ(item(2), "Arch: 64bit");
    EXPECT_EQ(item(3), "Endian: LittleEndian");
    // The expected compiler text is built at compile time from the compiler's own version string.
    EXPECT_EQ(item(5), "Compiler: GCC " __VERSION__);
    EXPECT_EQ(item(6), "ProjectVersion: " AMPLISCAN_VERSION_STRING);
    EXPECT_EQ(item(7), "JUCE v7.0.5");
    EXPECT_EQ(item(8), "OSName: Linux");
    EXPECT_EQ(item(9), "DeviceDesc: Linux (Desktop)");
    EXPECT_EQ(item(10), "64bitOS: yes");
    EXPECT_EQ(item(13), "NumCPUs: " + juce::String(juce::SystemStats::getNumCpus()));
    // The report's memory figure is expected to be one more than `getMemorySizeInMegabytes()`.
    EXPECT_EQ(item(16), "MemorySize(MB): " + juce::String(juce::SystemStats::getMemorySizeInMegabytes() + 1));
    EXPECT_EQ(item(20), "IsRunningInSandbox: no");
    EXPECT_EQ(item(21), "CurrThreadName: Report Thread");

    // The main thread is no juce::Thread: the last item is left out.
    juce::StringArray mainLines;
    mainLines.addLines(fromMain);
    // The main thread's report lacks the thread-name item, so it ends on the sandbox line.
    ASSERT_EQ(mainLines.size(), 21);
    EXPECT_TRUE(mainLines[20].endsWith("IsRunningInSandbox: no"));
}

TEST(VornLogger, LanguageAndRegionComeFromTheLocaleName)
{
    const struct
    {
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        { "en_US.UTF-8", "en-US", "US" },
        { "de_AT.UTF-8@euro", "de-AT", "AT" },
        { "C.UTF-8", "en", "US" },
        { "fr", "fr", "US" },
    };

    const auto saved = juce::SystemStats::getEnvironmentVariable("LANG", {});
    // `LC_ALL` and `LC_MESSAGES` take precedence over `LANG`, so both are removed for `LANG` to
    // decide.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (auto& c : cases)
    {
        // A plain "C" locale reads as "en". A name with no region falls back to region "US", while
        // encoding and "@" modifiers are dropped.
        setenv("LANG", c.lang, 1);
        const auto report = VornLogger::createSystemReport("x");
        EXPECT_TRUE(report.contains(juce::String("\r\nx DisplayLanguage: ") + c.language + "\r\n")) << c.lang;
        EXPECT_TRUE(report.contains(juce::String("\r\nx RegionCode: ") + c.region + "\r\n")) << c.lang;
    }
    // Puts back the `LANG` read at the start so later tests see the same locale.
    setenv("LANG", saved.toRawUTF8(), 1);
}

TEST(VornLogger, ConcurrentLinesStayWhole)
{
    ScopedTemporaryHome home;
    VornLogger logger(product, instanceId);

    constexpr int linesPerThread = 200;
    juce::OwnedArray<juce::Thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        struct Writer : juce::Thread
        {
            Writer(int n, VornLogger& l) : juce::Thread("Writer " + juce::String(n)), index(n), log(l) {}
            void run() override
            {
                for (int i = 0; i < linesPerThread; ++i)
                    log.logMessage("writer " + juce::String(index) + " line " + juce::String(i) + " end");
            }
            int index;
            VornLogger& log;
        };
        // Four named writers start at once and share the single logger.
        threads.add(new Writer(t, logger))->startThread();
    }
    for (auto* t : threads)
        ASSERT_TRUE(t->waitForThreadToExit(20000));

    int count = 0;
    // `errno` is whatever each thread last had, so any signed number is accepted there. Whole
    // lines matching proves writes from different threads never interleave.
    const auto whole = ::testing::MatchesRegex("^" + timePattern + " Writer [0-3] [0-9a-f]+ " + instanceId.toStdString()
                                               + " -?[0-9]+ writer [0-3] line [0-9]+ end$");
    for (auto& line : readLines(VornLogger::getLogFile(product)))
        if (line.contains("writer "))
        {
            ++count;
            EXPECT_THAT(line.toStdString(), whole);
        }
    // 4 × 200 = 800 lines, so none were lost.
    EXPECT_EQ(count, 4 * linesPerThread);
}

TEST(VornLogger, StaysSilentAndUninstalledWhenTheLogCannotBeCreated)
{
    const struct
    {
        const char* name;
        const char* occupiedPath; // relative to HOME, made a file or a folder in the way
        bool asFolder;
    } cases[] = {
        { "logs folder is a file", ".config/Vorn/Ampliscan ZuDE/Logs", false },
        { "log file is a folder", ".config/Vorn/Ampliscan ZuDE/Logs/Ampliscan ZuDE.log", true },
        { "config folder is a file", ".config", false },
    };

    // Each case gets a fresh temporary home, and a file or folder stands where the logger needs
    // the other kind.
    for (auto& c : cases)
    {
        ScopedTemporaryHome home;
        const auto blocker = home.get().getChildFile(c.occupiedPath);
        ASSERT_TRUE(c.asFolder ? blocker.createDirectory().wasOk() : blocker.create().wasOk()) << c.name;

        VornLogger logger(product, instanceId);
        // Not writing, the logger must not install itself as the current logger.
        EXPECT_FALSE(logger.isWriting()) << c.name;
        EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr) << c.name;
        // Logging through the logger and through JUCE must still be harmless when there is no
        // file.
        logger.logMessage("nowhere to go");
        juce::Logger::writeToLog("still running");
    }
}
