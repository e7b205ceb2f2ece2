/*
 * Keeps a per-product diagnostic log file and formats every line written to it. The constructor
 * prepares the log folder and file and opens a JUCE FileLogger. It then writes a system report as
 * the first entry and installs itself as JUCE's current logger, so juce::Logger::writeToLog calls
 * elsewhere reach logMessage too. If the file cannot be created or written, fileLogger stays null,
 * nothing is installed, and logMessage does nothing.
 */
#include "VornLogger.h"

#include "data/AppFolders.h"
#include "platform/Diagnostics.h"

namespace
{
// JUCE's FileLogger trims an existing log down to its last this many bytes when opening it.
constexpr juce::int64 maxInitialLogSize = 512 * 1024;
constexpr juce::int64 maxLogFolderEntrySize = 5 * 1024 * 1024;

juce::String twoDigits(int value)
{
    // Pads with zeros to two digits: 7 gives 07, and 42 stays 42.
    return juce::String(value).paddedLeft('0', 2);
}

// "5 Jan 2026 9:05:07": 24-hour clock, English month names whatever the locale.
juce::String formatLogTime(const juce::Time& t)
{
    return juce::String(t.getDayOfMonth()) + " " + t.getMonthName(true) + " " + juce::String(t.getYear()) + " "
           + juce::String(t.getHours()) + ":" + twoDigits(t.getMinutes()) + ":" + twoDigits(t.getSeconds());
}

juce::String compilerDescription()
{
#if defined(__clang__)
    // String literal concatenation builds this text at compile time from the compiler's version
    // macro.
    return "Clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "unknown";
#endif
}

juce::String architectureDescription()
{
#if JUCE_INTEL
    return "Intel";
#elif JUCE_ARM
    return "ARM";
#else
    return "unknown";
#endif
}
} // namespace

VornLogger::VornLogger(const juce::String& productName, const juce::String& id) : name(productName), instanceId(id)
{
    const auto logFile = getLogFile(name);

    // A folder entry this large means the folder has been flooded with files: start afresh.
    const auto folder = logFile.getParentDirectory();
    if (folder.isDirectory() && folder.getSize() >= maxLogFolderEntrySize)
        folder.deleteRecursively();

    if (!logFile.exists())
        logFile.create();
    if (!logFile.existsAsFile() || !logFile.hasWriteAccess())
        return;

    fileLogger = std::make_unique<juce::FileLogger>(logFile, name, maxInitialLogSize);
    logMessage(createSystemReport(instanceId));
    // Installed last, so nothing routed through JUCE's logger arrives before the report is
    // written.
    juce::Logger::setCurrentLogger(this);
}

VornLogger::~VornLogger()
{
    // Uninstalls only itself, so a logger installed later stays in place, and does so before the
    // file logger is destroyed so that global writes stop reaching this object first.
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger(nullptr);
    fileLogger.reset();
}

juce::File VornLogger::getLogFile(const juce::String& productName)
{
    return getLogsFolder(productName).getChildFile(productName + ".log");
}

void VornLogger::logMessage(const juce::String& message)
{
    // Before anything below can overwrite it.
    const int lastError = Platform::getLastErrorNumber();

    if (fileLogger == nullptr)
        return;

    juce::String line = formatLogTime(juce::Time::getCurrentTime()) + " ";
    // Threads not run by juce::Thread, such as the main thread, get no name in the line.
    if (auto* thread = juce::Thread::getCurrentThread())
        line << thread->getThreadName() << " ";
    // Example: thread IPC pipe reader with id 0x1a2b, instance id abc and error number 0 gives the
    // time followed by "IPC pipe reader 1a2b abc 0" and the message.
    line << juce::String::toHexString(Platform::getCurrentThreadId()) << " " << instanceId << " " << lastError << " "
         << message;

    fileLogger->logMessage(line);
}

juce::String VornLogger::createSystemReport(const juce::String& prefix)
{
    using juce::SystemStats;

    const auto executable = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName();
    const auto locale = Platform::getUserLocale();

    juce::String report = executable;
    // Each item goes on its own line led by the prefix, because logMessage adds the instance id
    // only to the report's first line.
    auto addItem = [&](const juce::String& item) { report << juce::newLine << prefix << " " << item; };

    addItem(executable);
    addItem(juce::String("Arch: ") + (sizeof(void*) == 8 ? "64bit" : "32bit"));
    addItem(juce::String("Endian: ") + (juce::ByteOrder::isBigEndian() ? "BigEndian" : "LittleEndian"));
    addItem("CompiledFor: " + architectureDescription());
    addItem("Compiler: " + compilerDescription());
    addItem("ProjectVersion: " AMPLISCAN_VERSION_STRING);
    addItem(SystemStats::getJUCEVersion());
    addItem("OSName: " + SystemStats::getOperatingSystemName());
    addItem("DeviceDesc: " + SystemStats::getOperatingSystemName() + " (Desktop)");
    addItem(juce::String("64bitOS: ") + (SystemStats::isOperatingSystem64Bit() ? "yes" : "no"));
    addItem("CPUVendor: " + SystemStats::getCpuVendor());
    addItem("CPUModel: " + SystemStats::getCpuModel());
    addItem("NumCPUs: " + juce::String(SystemStats::getNumCpus()));
    addItem("NumPhysicalCPUs: " + juce::String(SystemStats::getNumPhysicalCpus()));
    addItem("CPUSpeed(MHz): " + juce::String(SystemStats::getCpuSpeedInMegahertz()));
    addItem("MemorySize(MB): " + juce::String(SystemStats::getMemorySizeInMegabytes() + 1));
    addItem("PageSize: " + juce::String(SystemStats::getPageSize()));
    addItem("DisplayLanguage: " + locale.language);
    addItem("RegionCode: " + locale.region);
    addItem(juce::String("IsRunningInSandbox: ") + (SystemStats::isRunningInAppExtensionSandbox() ? "yes" : "no"));
    if (auto* thread = juce::Thread::getCurrentThread())
        addItem("CurrThreadName: " + thread->getThreadName());

    return report;
}
