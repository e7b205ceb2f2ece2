// The launcher entry, the AppStream metadata, the icons and the man pages as staged, which is
// how they are installed: desktops, software centres and man read them without us, so they are
// held to their own validators, and the man page must document exactly what --help prints.
#include "TestFolders.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <regex>
#include <set>
#include <unistd.h>

namespace
{
// Test executables sit in <stage>/tests.
juce::File stagedTree()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

const juce::String desktopEntryPath = "share/applications/ampliscan.desktop";
const juce::String metainfoPath = "share/metainfo/de.vorn.ampliscan.metainfo.xml";
const juce::String cliManPagePath = "share/man/man1/ampliscan-cli.1";
const juce::String windowManPagePath = "share/man/man1/ampliscan.1";

bool isProgram(const juce::File& file)
{
    return file.existsAsFile() && access(file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

bool isOnPath(const juce::String& program)
{
    for (const auto& folder :
         juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath(folder) && isProgram(juce::File(folder).getChildFile(program)))
            return true;
    return false;
}

struct ToolRun
{
    bool started = false;
    juce::uint32 exitCode = 0;
    juce::String output; // stdout and stderr
};

ToolRun runTool(const juce::StringArray& command)
{
    ToolRun run;
    juce::ChildProcess process;
    run.started = process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (run.started)
    {
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish(120000);
        run.exitCode = process.getExitCode();
    }
    return run;
}

// appstreamcli marks its findings "E:" and "W:", the others write "error:" and "warning:";
// infos and hints are advice, not faults.
juce::StringArray complaints(const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines(output))
    {
        const auto text = line.trim();
        if (text.startsWith("E:") || text.startsWith("W:") || text.containsIgnoreCase("error:")
            || text.containsIgnoreCase("warning:"))
            lines.add(text);
    }
    return lines;
}

// The value of key in the [Desktop Entry] group.
juce::String desktopEntryValue(const juce::String& entry, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines(entry))
        if (line.startsWith(key + "="))
            return line.fromFirstOccurrenceOf("=", false, false);
    return {};
}

// "-r", "--recursive", ... from the option lines of the help ("  -r, --recursive[=N]   also ..."):
// a line that starts with a dash names its options before the gap that opens its description.
std::set<juce::String> optionsOfHelp(const juce::String& help)
{
    std::set<juce::String> options;
    for (const auto& line : juce::StringArray::fromLines(help))
    {
        const auto text = line.trimStart();
        if (!text.startsWith("-"))
            continue;
        for (const auto& item : juce::StringArray::fromTokens(text.upToFirstOccurrenceOf("  ", false, false), ",", {}))
            options.insert(item.trim()
                               .upToFirstOccurrenceOf("[", false, false)
                               .upToFirstOccurrenceOf("=", false, false)
                               .upToFirstOccurrenceOf(" ", false, false));
    }
    return options;
}

// A roff line with the escapes that can sit inside an option name removed: "\-" is a dash;
// font changes, "\%" and the thin spaces are not text.
juce::String withoutEscapes(juce::String line)
{
    line = line.replace("\\-", "-").replace("\\%", "").replace("\\|", "").replace("\\&", "");
    for (auto font : { "\\fB", "\\fI", "\\fR", "\\fP" })
        line = line.replace(font, "");
    return line;
}

// The options a man page documents: the tags of the items of its OPTIONS section.
std::set<juce::String> optionsOfManPage(const juce::String& page)
{
    std::set<juce::String> options;
    const std::regex optionName(R"((?:^|[\s,\[|"])(--?[a-z][a-z-]*))");
    bool inOptions = false, tagFollows = false;
    for (const auto& line : juce::StringArray::fromLines(page))
    {
        if (line.startsWith(".SH"))
            inOptions = line.fromFirstOccurrenceOf(" ", false, false).unquoted() == "OPTIONS";
        else if (inOptions && line.startsWith(".TP"))
            tagFollows = true;
        else if (tagFollows)
        {
            tagFollows = false;
            // The tag's macro (".BR" and the like) is not part of it.
            const auto tag = withoutEscapes(line.fromFirstOccurrenceOf(" ", false, false)).toStdString();
            for (std::sregex_iterator it(tag.begin(), tag.end(), optionName), end; it != end; ++it)
                options.insert(juce::String((*it)[1].str()));
        }
    }
    return options;
}

juce::String versionOfProgram()
{
    // "ampliscan-cli x.y.z"
    const auto run = runTool({ stagedTree().getChildFile("bin/ampliscan-cli").getFullPathName(), "--version" });
    return run.output.trim().fromLastOccurrenceOf(" ", false, false);
}
} // namespace

TEST(DesktopIntegration, StagedFilesPassTheirValidators)
{
    const auto stage = stagedTree();
    // validate-tree reads <root>/usr/share, so the staged prefix becomes a root's usr.
    ScopedTemporaryFolder root;
    ASSERT_TRUE(stage.createSymbolicLink(root.get().getChildFile("usr"), false));

    const struct
    {
        const char* program;
        juce::StringArray arguments;
    } checks[] = {
        { "desktop-file-validate", { stage.getChildFile(desktopEntryPath).getFullPathName() } },
        { "appstreamcli", { "validate", "--no-net", stage.getChildFile(metainfoPath).getFullPathName() } },
        // Also finds the desktop entry and the icons the metadata refers to.
        { "appstreamcli", { "validate-tree", "--no-net", root.get().getFullPathName() } },
        { "groff", { "-man", "-ww", "-z", stage.getChildFile(cliManPagePath).getFullPathName() } },
        { "groff", { "-man", "-ww", "-z", stage.getChildFile(windowManPagePath).getFullPathName() } },
    };

    juce::StringArray missing;
    for (const auto& check : checks)
    {
        if (!isOnPath(check.program))
        {
            missing.addIfNotAlreadyThere(check.program);
            continue;
        }
        auto command = check.arguments;
        command.insert(0, check.program);
        const auto run = runTool(command);
        const auto name = command.joinIntoString(" ");
        ASSERT_TRUE(run.started) << name;
        EXPECT_EQ(run.exitCode, 0u) << name << "\n" << run.output;
        EXPECT_TRUE(complaints(run.output).isEmpty()) << name << "\n" << run.output;
    }
    if (!missing.isEmpty())
        GTEST_SKIP() << "not installed: " << missing.joinIntoString(", ");
}

TEST(DesktopIntegration, StagedIconsHaveTheirSizesAndShowTheTile)
{
    const auto icons = stagedTree().getChildFile("share/icons/hicolor");
    EXPECT_TRUE(icons.getChildFile("scalable/apps/ampliscan.svg").existsAsFile());

    for (const int size : { 48, 128, 256 })
    {
        const auto file = icons.getChildFile(juce::String(size) + "x" + juce::String(size) + "/apps/ampliscan.png");
        const auto image = juce::ImageFileFormat::loadFrom(file);
        ASSERT_TRUE(image.isValid()) << file.getFullPathName();
        EXPECT_EQ(image.getWidth(), size) << file.getFullPathName();
        EXPECT_EQ(image.getHeight(), size) << file.getFullPathName();
        // A rendering that failed quietly would be empty: the tile fills the middle and leaves
        // the corners clear.
        EXPECT_EQ(image.getPixelAt(size / 2, size / 2).getAlpha(), 255) << file.getFullPathName();
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << file.getFullPathName();
    }
}

TEST(DesktopIntegration, EntryAndMetadataNameStagedFiles)
{
    const auto stage = stagedTree();
    const auto entry = stage.getChildFile(desktopEntryPath).loadFileAsString();
    ASSERT_TRUE(entry.startsWith("[Desktop Entry]")) << entry;

    for (const auto* key : { "Exec", "TryExec" })
    {
        const auto program = desktopEntryValue(entry, key).upToFirstOccurrenceOf(" ", false, false);
        EXPECT_TRUE(program.isNotEmpty() && isProgram(stage.getChildFile("bin").getChildFile(program)))
            << key << "=" << program;
    }
    // A selection of several files opens one window, and the program never claims every folder.
    EXPECT_TRUE(desktopEntryValue(entry, "Exec").endsWith(" %F")) << desktopEntryValue(entry, "Exec");
    EXPECT_FALSE(desktopEntryValue(entry, "MimeType").contains("inode/directory"));
    const auto icon = desktopEntryValue(entry, "Icon");
    EXPECT_TRUE(stage.getChildFile("share/icons/hicolor/scalable/apps/" + icon + ".svg").existsAsFile()) << icon;
    EXPECT_TRUE(stage.getChildFile("share/icons/hicolor/48x48/apps/" + icon + ".png").existsAsFile()) << icon;

    const auto metainfo = juce::parseXML(stage.getChildFile(metainfoPath));
    ASSERT_NE(metainfo, nullptr);
    const auto* launchable = metainfo->getChildByName("launchable");
    ASSERT_NE(launchable, nullptr);
    EXPECT_EQ(launchable->getAllSubText(), stage.getChildFile(desktopEntryPath).getFileName());
    const auto* provides = metainfo->getChildByName("provides");
    ASSERT_NE(provides, nullptr);
    int binaries = 0;
    for (const auto* binary : provides->getChildWithTagNameIterator("binary"))
    {
        ++binaries;
        EXPECT_TRUE(isProgram(stage.getChildFile("bin").getChildFile(binary->getAllSubText())))
            << binary->getAllSubText();
    }
    EXPECT_EQ(binaries, 2);
}

TEST(DesktopIntegration, ManPageDocumentsExactlyTheOptionsOfHelp)
{
    const auto help = runTool({ stagedTree().getChildFile("bin/ampliscan-cli").getFullPathName(), "--help" });
    ASSERT_TRUE(help.started);
    ASSERT_EQ(help.exitCode, 0u) << help.output;
    const auto inHelp = optionsOfHelp(help.output);
    // Examples from each kind of help line, so that a changed layout cannot empty the comparison.
    for (const auto* option : { "-r", "--recursive", "--send", "-j", "--help" })
        ASSERT_EQ(inHelp.count(option), 1u) << option << " not found in\n" << help.output;
    const std::regex wellFormed("--?[a-z][a-z-]*");
    for (const auto& option : inHelp)
        EXPECT_TRUE(std::regex_match(option.toStdString(), wellFormed)) << "unreadable option \"" << option << "\"";

    const auto page = stagedTree().getChildFile(cliManPagePath).loadFileAsString();
    const auto inManPage = optionsOfManPage(page);
    for (const auto& option : inHelp)
        EXPECT_EQ(inManPage.count(option), 1u) << option << " is printed by --help but not documented";
    for (const auto& option : inManPage)
        EXPECT_EQ(inHelp.count(option), 1u) << option << " is documented but not printed by --help";
}

TEST(DesktopIntegration, ManPagesAndMetadataCarryTheProgramsVersion)
{
    const auto version = versionOfProgram();
    ASSERT_TRUE(version.matchesWildcard("*.*.*", false)) << version;

    const auto stage = stagedTree();
    for (const auto& path : { cliManPagePath, windowManPagePath })
    {
        const auto title = juce::StringArray::fromLines(stage.getChildFile(path).loadFileAsString())[0];
        EXPECT_TRUE(title.startsWith(".TH ") && title.contains("\"Ampliscan ZuDE " + version + "\"")) << title;
    }

    // The newest release comes first.
    const auto metainfo = juce::parseXML(stage.getChildFile(metainfoPath));
    ASSERT_NE(metainfo, nullptr);
    const auto* releases = metainfo->getChildByName("releases");
    ASSERT_NE(releases, nullptr);
    ASSERT_NE(releases->getFirstChildElement(), nullptr);
    EXPECT_EQ(releases->getFirstChildElement()->getStringAttribute("version"), version);
}

TEST(DesktopIntegration, InstalledFilesAreTheStagedOnes)
{
    // The install scripts of the two folders, not "cmake --install": that would also write its
    // manifest into the build folder.
    ScopedTemporaryFolder prefix;
    for (const auto* folder : { "resources/desktop", "docs/man" })
    {
        const auto script =
            juce::File(AMPLISCAN_TEST_BUILD_DIR).getChildFile(folder).getChildFile("cmake_install.cmake");
        const auto install = runTool({ AMPLISCAN_TEST_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + prefix.get().getFullPathName(),
                                       "-P", script.getFullPathName() });
        ASSERT_TRUE(install.started);
        ASSERT_EQ(install.exitCode, 0u) << install.output;
    }

    const auto stage = stagedTree();
    const auto filesBelow = [](const juce::File& tree)
    {
        std::set<juce::String> files;
        for (const auto* folder : { "share/applications", "share/metainfo", "share/icons", "share/man" })
            for (const auto& entry :
                 juce::RangedDirectoryIterator(tree.getChildFile(folder), true, "*", juce::File::findFiles))
                files.insert(entry.getFile().getRelativePathFrom(tree));
        return files;
    };
    const std::set<juce::String> expected { desktopEntryPath,
                                            metainfoPath,
                                            "share/icons/hicolor/scalable/apps/ampliscan.svg",
                                            "share/icons/hicolor/48x48/apps/ampliscan.png",
                                            "share/icons/hicolor/128x128/apps/ampliscan.png",
                                            "share/icons/hicolor/256x256/apps/ampliscan.png",
                                            cliManPagePath,
                                            windowManPagePath };
    EXPECT_EQ(filesBelow(stage), expected);
    EXPECT_EQ(filesBelow(prefix.get()), expected);

    for (const auto& path : expected)
    {
        juce::MemoryBlock stagedBytes, installedBytes;
        if (stage.getChildFile(path).loadFileAsData(stagedBytes)
            && prefix.get().getChildFile(path).loadFileAsData(installedBytes))
        {
            EXPECT_TRUE(installedBytes == stagedBytes) << path;
        }
    }
}
