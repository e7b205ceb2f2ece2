// The two deliverables as built: what the library exports and how the program binds it, and the
// program starting and quitting cleanly with and without the library.
#include "AMX2Lib.h"
#include "VornLogger.h"

#include "AudioFixtures.h"
#include "ProgramRunner.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Checks the built program and library from outside: readelf and nm show how the program links the
// library and what the library exports, the ABI tag is read from the library linked into the
// tests, and the program and command-line tool are started from the staged build tree, a copied
// program, and install prefixes. runTool runs one external command, returns an empty string when
// it cannot start, and otherwise reads all its output before waiting up to 30 seconds for it to
// end. dynamicSection and exportedNames turn that output into lines and demangled symbol names for
// the binary checks. The program runs need a display and are skipped without one, and each run
// gets its own temporary home.
juce::String runTool(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (!process.start(command))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(30000);
    return output;
}

juce::StringArray dynamicSection(const juce::String& file)
{
    // -W keeps each dynamic entry on one unwrapped line, so a line check sees tag and value
    // together.
    return juce::StringArray::fromLines(runTool({ "readelf", "-d", "-W", file }));
}

// Demangled names of the defined dynamic symbols ("address type name" per line of nm).
juce::StringArray exportedNames(const juce::String& file)
{
    juce::StringArray names;
    // -D lists dynamic symbols and -C demangles them; --defined-only leaves out symbols the
    // library imports.
    for (auto& line : juce::StringArray::fromLines(runTool({ "nm", "-DC", "--defined-only", file })))
        if (line.isNotEmpty())
            names.add(line.fromFirstOccurrenceOf(" ", false, false).fromFirstOccurrenceOf(" ", false, false));
    return names;
}
} // namespace

// The library must not be named as a dependency and binding must stay lazy, so the program starts
// even when the library is missing.
TEST(Deliverables, ProgramHasNoDependencyEntryForTheLibraryAndBindsLazily)
{
    const auto lines = dynamicSection(AMPLISCAN_TEST_PROGRAM);
    // Some NEEDED entry must exist, or empty readelf output would pass every check below.
    ASSERT_TRUE(lines.joinIntoString("\n").contains("(NEEDED)")) << "readelf gave no dynamic section";
    for (auto& line : lines)
    {
        EXPECT_FALSE(line.contains("(NEEDED)") && line.contains("VornAmpliscan2")) << line;
        EXPECT_FALSE(line.contains("(BIND_NOW)")) << line;
        // "(FLAGS" matches both FLAGS and FLAGS_1, where NOW is the other form of immediate
        // binding.
        EXPECT_FALSE(line.contains("(FLAGS") && line.contains(" NOW")) << line;
    }
}

// The library file name ends in the full version, its soname is a shorter fixed one, and it has no
// RPATH or RUNPATH.
TEST(Deliverables, LibraryIsVersionedAndNeedsNoSearchPath)
{
    EXPECT_TRUE(juce::String(AMPLISCAN_TEST_LIBRARY).endsWith("/libVornAmpliscan2.so." AMPLISCAN_VERSION_STRING));
    EXPECT_EQ(juce::String(AMPLISCAN_TEST_LIBRARY_SONAME), "libVornAmpliscan2.so.2");

    const auto section = dynamicSection(AMPLISCAN_TEST_LIBRARY).joinIntoString("\n");
    EXPECT_TRUE(section.contains("Library soname: [libVornAmpliscan2.so.2]")) << section;
    EXPECT_FALSE(section.contains("RPATH"));
    EXPECT_FALSE(section.contains("RUNPATH"));
}

TEST(Deliverables, LibraryExportsItsClassesWholeAndNothingOfJuce)
{
    const auto names = exportedNames(AMPLISCAN_TEST_LIBRARY);
    // Guards the loops below, which would pass on an empty list.
    ASSERT_FALSE(names.isEmpty()) << "nm listed nothing";

    // Each constructor, member, static data member, vtable and typeinfo listed must be exported,
    // matched against nm's demangled text.
    const char* members[] = {
        "DSP::DynamicRangeValuesOffline::DynamicRangeValuesOffline()",
        "DSP::DynamicRangeValuesOffline::~DynamicRangeValuesOffline()",
        "DSP::DynamicRangeValuesOffline::operator=(DSP::DynamicRangeValuesOffline const&)",
        "DSP::DynamicRangeValuesOffline::prepare(int, double)",
        "DSP::DynamicRangeValuesOffline::processBlock(float const**, int)",
        "DSP::DynamicRangeValuesOffline::reset()",
        "DSP::DynamicRangeValuesOffline::getDR(int) const",
        "DSP::DynamicRangeValuesOffline::getCompositDR() const",
        "DSP::DynamicRangeValuesOffline::getAlbumDR(std::vector<double, std::allocator<double> > const&)",
        "DSP::DynamicRangeValuesOffline::getMaxPeak_dB(int) const",
        "DSP::DynamicRangeValuesOffline::getAvgRMS_dB(int) const",
        "DSP::DynamicRangeValuesOffline::getBlockSize() const",
        "DSP::DynamicRangeValuesOffline::numStat",
        "DSP::BitsUsed::BitsUsed()",
        "DSP::BitsUsed::BitsUsed(DSP::BitsUsed const&)",
        "DSP::BitsUsed::~BitsUsed()",
        "DSP::BitsUsed::operator=(DSP::BitsUsed const&)",
        "DSP::BitsUsed::getNumBitsUsed() const",
        "DSP::BitsUsed::getNumBitsUsed(int) const",
        "DSP::BitsUsed::process(int**, int)",
        "DSP::BitsUsed::resetAndPrepare(int)",
        "DSP::BitsUsed::wordLength",
        "DSP::DynamicRangeValues::DynamicRangeValues(VornLogger*)",
        "DSP::DynamicRangeValues::~DynamicRangeValues()",
        "DSP::DynamicRangeValues::prepare(double, unsigned int)",
        "DSP::DynamicRangeValues::process(juce::AudioBuffer<float> const&)",
        "DSP::DynamicRangeValues::resetValues()",
        "DSP::DynamicRangeValues::getNormValue(unsigned int, DSP::DynamicRangeValues::ChannelValue) const",
        "DSP::DynamicRangeValues::exchangeNormValue(unsigned int, DSP::DynamicRangeValues::ChannelValue, double)",
        "DSP::DynamicRangeValues::getMonoDynamicRangeNorm() const",
        "DSP::DynamicRangeValues::exchangeMonoDynamicRangeNormValue(double)",
        "DSP::DynamicRangeValues::updateTimeConstants()",
        "DSP::DynamicRangeValues::zeroValues()",
        "DSP::DynamicRangeValues::resetInternalValues()",
        "DSP::DynamicRangeValues::logM(juce::StringRef)",
        "DSP::LUFSProcessor::LUFSProcessor(VornLogger*)",
        "DSP::LUFSProcessor::~LUFSProcessor()",
        "DSP::LUFSProcessor::prepareForOffline(double, int, int)",
        "DSP::LUFSProcessor::prepareForRealtime(double, int, int, int, int, int)",
        "DSP::LUFSProcessor::processOfflineAudio(juce::AudioBuffer<float> const&)",
        "DSP::LUFSProcessor::processRealtimeAudio(juce::AudioBuffer<float> const&)",
        "DSP::LUFSProcessor::processOfflineIntegration()",
        "DSP::LUFSProcessor::reset(DSP::LoudnessType)",
        "DSP::LUFSProcessor::getChannelLUFSValue(DSP::LoudnessType, unsigned long) const",
        "DSP::LUFSProcessor::getChannelMaxLUFSValue(DSP::LoudnessType, unsigned long, bool)",
        "DSP::LUFSProcessor::getCombinedLUFSValue(DSP::LoudnessType) const",
        "DSP::LUFSProcessor::getCombinedMaxLUFSValue(DSP::LoudnessType, bool)",
        "DSP::LUFSProcessor::getCombinedMinPeakToLoudnessRatioValue(DSP::LoudnessType, bool)",
        "DSP::LUFSProcessor::getLRA_dB() const",
        "DSP::LUFSProcessor::getLRASnapshot_dB() const",
        "DSP::LUFSProcessor::pauseIntegratedMeasurement(bool)",
        "DSP::LUFSProcessor::setUseGatingForIntegratedValue_lui(bool)",
        "DSP::LUFSProcessor::isIntegratedMeasurementStable_lui() const",
        "DSP::LUFSProcessor::atLeastOneValInLastBatchOfNeValsGatedOut_lui() const",
        "DSP::LUFSProcessor::gainToLUFS(float, float)",
        "DSP::LUFSProcessor::defaultMinLU",
        "DSP::LUFSProcessor::hiResTimerCallback()",
        "DSP::LUFSProcessor::checkBuffers(int, int)",
        "DSP::LUFSProcessor::resetLRAAtomics()",
        "DSP::LUFSProcessor::resetLUiAtomics()",
        "DSP::LUFSProcessor::logM(juce::StringRef)",
        "vtable for DSP::LUFSProcessor",
        "typeinfo for DSP::LUFSProcessor",
        "amx2libGetAbiTag",
    };
    // On failure the whole export list is printed next to the missing name.
    for (auto* member : members)
        EXPECT_TRUE(names.contains(member)) << member << "\n" << names.joinIntoString("\n");

    // Only the DSP classes and the ABI tag: JUCE's copy stays private to the library (DSP
    // signatures may still name the JUCE types that cross the boundary).
    for (auto& name : names)
        EXPECT_TRUE(name.startsWith("DSP::") || name.startsWith("vtable for DSP::")
                    || name.startsWith("typeinfo for DSP::") || name.startsWith("typeinfo name for DSP::")
                    || name == "amx2libGetAbiTag")
            << name;
}

// The ABI tag names the project, company and version, matches the tag the tests expect, and the
// same texts are found in the library file's bytes.
TEST(Deliverables, LibraryCarriesItsNameCompanyAndVersion)
{
    const auto* tag = amx2libGetAbiTag();
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->projectName, "AMX2Lib");
    EXPECT_STREQ(tag->companyName, "Vorn");
    EXPECT_STREQ(tag->versionString, AMPLISCAN_VERSION_STRING);
    EXPECT_TRUE(amx2libAbiMatches(*tag, amx2libExpectedAbiTag()));

    auto other = amx2libExpectedAbiTag();
    // juceDebug is 0 or 1, so 1 - x flips it; a tag differing in that field alone must not match.
    other.juceDebug = 1 - other.juceDebug;
    EXPECT_FALSE(amx2libAbiMatches(*tag, other));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(juce::File(AMPLISCAN_TEST_LIBRARY).loadFileAsData(bytes));
    const auto* begin = static_cast<const char*>(bytes.getData());
    const auto* end = begin + bytes.getSize();
    // Searches the raw file bytes for each text.
    for (const std::string text : { "AMX2Lib", "Vorn", AMPLISCAN_VERSION_STRING })
        EXPECT_NE(std::search(begin, end, text.begin(), text.end()), end) << text;
}

// Each case starts a program, waits for start-up to end and expects exit status 0, the window, the
// expected library line and the logger's deletion, so a missing or broken library is logged but
// does not stop the program.
TEST(Deliverables, ProgramOpensItsWindowAndQuitsCleanlyWithOrWithoutTheLibrary)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: run the tests under xvfb-run";

    const juce::File staged(AMPLISCAN_TEST_PROGRAM);
    // The staged library is looked up under lib beside the program's bin folder.
    const auto stagedLibrary =
        staged.getParentDirectory().getSiblingFile("lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so");

    // A copy of the program alone in a fresh folder has no library next to it.
    ScopedTemporaryFolder elsewhere;
    const auto copiedProgram = elsewhere.get().getChildFile("bin/ampliscan");
    ASSERT_TRUE(copiedProgram.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(staged.copyFileTo(copiedProgram));
    ASSERT_TRUE(copiedProgram.setExecutePermission(true));
    const auto copiedLibrary = elsewhere.get().getChildFile("lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so");

    ScopedTemporaryFolder installPrefix;
    const auto installedProgram = installPrefix.get().getChildFile("bin/ampliscan");
    const auto installedLibrary = installPrefix.get().getChildFile("lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so");
    // Installs the build into the temporary prefix; it runs as the arrange step of its case.
    const auto install = [&]
    {
        const auto output = runTool({ AMPLISCAN_TEST_CMAKE, "--install", AMPLISCAN_TEST_BUILD_DIR, "--prefix",
                                      installPrefix.get().getFullPathName() });
        ASSERT_TRUE(installedProgram.existsAsFile()) << output;
    };

    const struct
    {
        const char* name;
        juce::File program;
        std::function<void()> arrange;
        juce::String expectedLine;
    } cases[] = {
        { "staged tree", staged, [] {},
          "VornDyLib " + stagedLibrary.getFullPathName() + ": ctor end (lib was loaded)" },
        { "installed into another prefix", installedProgram, install,
          "VornDyLib " + installedLibrary.getFullPathName() + ": ctor end (lib was loaded)" },
        { "library missing", copiedProgram, [] {},
          "VornDyLib " + copiedLibrary.getFullPathName() + ": ERROR cant find " + copiedLibrary.getFullPathName() },
        { "library broken", copiedProgram,
          [&] { ASSERT_TRUE(copiedLibrary.create().wasOk() && copiedLibrary.replaceWithText("not a library")); },
          "VornDyLib " + copiedLibrary.getFullPathName() + ": ERROR dlopen() failed (" },
    };

    // Order matters: the missing-library case runs before the broken one, whose arrange step
    // writes a text file where the copied program looks for the library.
    for (auto& c : cases)
    {
        c.arrange();
        ScopedTemporaryHome home;
        // The predicate gives runProgram the log line that ends start-up.
        const auto run =
            runProgram(c.program, {},
                       [](const juce::String& log) { return log.contains("AmpliscanApplication: initialise end"); });
        EXPECT_EQ(run.exitStatus, 0) << c.name << "\n" << run.log;
        EXPECT_TRUE(run.log.contains("MainWindow: ctor end")) << c.name << "\n" << run.log;
        EXPECT_TRUE(run.log.contains(c.expectedLine)) << c.name << "\n" << run.log;
        EXPECT_TRUE(run.log.contains("AmpliscanApplication: deleting logger...")) << c.name << "\n" << run.log;
    }
}

// Installs to one prefix, then moves the whole tree, and checks both places: the installed files,
// the command-line tool's version and JSON output, and the program finding the library in its own
// prefix with no ERROR line.
TEST(Deliverables, InstalledTreeRunsFromAnyPrefixAndAfterBeingMoved)
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: run the tests under xvfb-run";

    ScopedTemporaryFolder root;
    const auto first = root.get().getChildFile("first/prefix");
    const auto output =
        runTool({ AMPLISCAN_TEST_CMAKE, "--install", AMPLISCAN_TEST_BUILD_DIR, "--prefix", first.getFullPathName() });
    ASSERT_TRUE(first.getChildFile("bin/ampliscan").existsAsFile()) << output;

    // A short stereo file to measure from the installed tree.
    const AudioFixtures::PcmLayout layout;
    const auto audio = AudioFixtures::writeWav(root.get().getChildFile("tone.wav"),
                                               AudioFixtures::sine(layout, 11.0, 997.0, 0.5), layout);

    const auto moved = root.get().getChildFile("somewhere else/entirely");
    // The move happens on the second pass, so the first pass checks the tree where it was
    // installed.
    for (const auto& prefix : { first, moved })
    {
        if (prefix == moved)
        {
            ASSERT_TRUE(moved.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE(first.moveFileTo(moved));
        }
        SCOPED_TRACE(prefix.getFullPathName());
        for (const auto* installed : { "bin/ampliscan-cli", "lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so",
                                       "share/Vorn/Ampliscan ZuDE/Presets/Main Log/01 Everything (default).amx2p",
                                       "share/Vorn/Ampliscan ZuDE/Documentation/About Ampliscan ZuDE.html",
                                       "share/applications/ampliscan.desktop", "share/man/man1/ampliscan-cli.1" })
            EXPECT_TRUE(prefix.getChildFile(installed).existsAsFile()) << installed;

        const auto cli = prefix.getChildFile("bin/ampliscan-cli").getFullPathName();
        EXPECT_EQ(runTool({ cli, "--version" }).trim(), "ampliscan-cli " AMPLISCAN_VERSION_STRING);
        const auto json = runTool({ cli, "--quiet", "--format", "json", audio.getFullPathName() });
        // The JSON must hold the DR key and name the measured file.
        EXPECT_TRUE(json.contains("\"dynamicRange\"") && json.contains("tone.wav")) << json;

        ScopedTemporaryHome home;
        const auto library = prefix.getChildFile("lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so").getFullPathName();
        const auto run =
            runProgram(prefix.getChildFile("bin/ampliscan"), {},
                       [](const juce::String& log) { return log.contains("AmpliscanApplication: initialise end"); });
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        // The library path is the one inside the current prefix, so after the move the old
        // location is no longer used.
        EXPECT_TRUE(run.log.contains("VornDyLib " + library + ": ctor end (lib was loaded)")) << run.log;
        EXPECT_FALSE(run.log.contains("ERROR")) << run.log;
    }
}
