#include "CommandLineOptions.h"

#include "analysis/AudioFileDiscovery.h"

namespace
{
CommandLineOptions usageError(const juce::String& text)
{
    CommandLineOptions options;
    options.action = CommandLineOptions::Action::usageError;
    options.errorText = text;
    return options;
}

bool parseCount(const juce::String& text, int minimum, int maximum, int& result)
{
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 6)
        return false;
    result = text.getIntValue();
    return result >= minimum && result <= maximum;
}
} // namespace

CommandLineOptions CommandLineOptions::parse(const juce::StringArray& arguments, int defaultJobs, int defaultDepth)
{
    CommandLineOptions options;
    options.jobs = std::max(1, defaultJobs);
    options.depth = defaultDepth;

    bool onlyPathsFollow = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (onlyPathsFollow || !argument.startsWith("-") || argument == "-")
        {
            options.paths.add(argument);
            continue;
        }

        // "--name=value" or "--name value" / "-n value"
        const auto name = argument.upToFirstOccurrenceOf("=", false, false);
        const bool hasInlineValue = argument.containsChar('=');
        const auto inlineValue = argument.fromFirstOccurrenceOf("=", false, false);
        auto takeValue = [&](juce::String& value)
        {
            if (hasInlineValue)
            {
                value = inlineValue;
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        if (argument == "--")
            onlyPathsFollow = true;
        else if (argument == "-h" || argument == "--help")
            options.action = Action::showHelp;
        else if (argument == "--version")
            options.action = Action::showVersion;
        else if (argument == "-q" || argument == "--quiet")
            options.quiet = true;
        else if (name == "-r" || name == "--recursive")
        {
            options.recursive = true;
            if (hasInlineValue && !parseCount(inlineValue, 0, AudioFileDiscovery::searchDepthLimit, options.depth))
                return usageError("--recursive takes a depth of 0 to "
                                  + juce::String(AudioFileDiscovery::searchDepthLimit) + ": " + argument);
        }
        else if (name == "-f" || name == "--format")
        {
            juce::String format;
            if (!takeValue(format))
                return usageError(name + " needs a format");
            if (format != "text" && format != "tsv" && format != "json")
                return usageError("unknown format \"" + format + "\"; use text, tsv or json");
            options.format = format;
        }
        else if (name == "-l" || name == "--log")
        {
            options.writeLogs = true;
            if (hasInlineValue)
            {
                if (inlineValue.isEmpty())
                    return usageError("--log= needs a folder");
                options.logFolder = inlineValue;
            }
        }
        else if (name == "--send")
        {
            if (!takeValue(options.sendPath) || options.sendPath.isEmpty())
                return usageError("--send needs the path of a file or folder");
            options.action = Action::send;
        }
        else if (name == "-j" || name == "--jobs")
        {
            juce::String count;
            if (!takeValue(count) || !parseCount(count, 1, 256, options.jobs))
                return usageError(name + " takes a number of files to analyse at once, 1 to 256");
        }
        else
            return usageError("unknown option " + argument);
    }

    if (options.action == Action::analyse && options.paths.isEmpty())
        return usageError("no file or folder to analyse");
    if (options.action == Action::send && !options.paths.isEmpty())
        return usageError("--send hands over one path; analyse the others without it");
    return options;
}

juce::String CommandLineOptions::getHelpText()
{
    static_assert(AudioFileDiscovery::searchDepthLimit == 16 && AudioFileDiscovery::windowSearchDepthLimit == 4,
                  "the help names the depth limits");
    return "Usage: ampliscan-cli [options] PATH...\n"
           "Measures WAV, AIFF and FLAC files: DR, loudness, true peak, sample peak, RMS, PLR, PSR, bits used.\n"
           "A folder stands for the audio files in it.\n"
           "\n"
           "  -r, --recursive[=N]   also scan sub-folders, N levels deep, at most 16 (default: the\n"
           "                        window's search level, at most 4); each folder is scanned once\n"
           "  -f, --format F        text (default), tsv or json\n"
           "  -l, --log[=DIR]       also write the log file(s) as the window's automatic log does:\n"
           "                        one per file, or one folder log when a folder was given;\n"
           "                        beside the audio, or in DIR\n"
           "  -j, --jobs N          files analysed in parallel (default: number of cores)\n"
           "  -q, --quiet           no progress on stderr\n"
           "      --send PATH       hand PATH to a running ampliscan window, which analyses it;\n"
           "                        exits 1 when no window is listening\n"
           "      --version         print the version\n"
           "  -h, --help            print this help\n"
           "\n"
           "Results go to stdout in the order of the files' full paths, whatever --jobs is: text and\n"
           "tsv print each file's report and, for several files, the folder report with the album DR.\n"
           "Exit status: 0 every file measured; 1 some file or folder could not be measured or read\n"
           "(the others are still printed); 2 usage error or nothing to analyse.\n";
}
