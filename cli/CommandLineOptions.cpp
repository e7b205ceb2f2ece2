/*
 * Turns the argument list into a CommandLineOptions value, and supplies the help text. parse walks
 * the arguments once. Words that do not start with a dash, and every word after "--", become
 * paths. Long options split at the first '=', and short options are unbundled letter by letter
 * until one takes the rest of the word as its value. Each option found is checked for a value it
 * must or must not have, may take the next argument as that value, and is then handed to the apply
 * lambda, which sets fields or returns an error text. The first error ends parsing as a usageError
 * result, while warnings only accumulate.
 */
#include "CommandLineOptions.h"

#include "analysis/AudioFileDiscovery.h"

namespace
{
// The result carries only the action and the error text; every other field keeps its default.
CommandLineOptions usageError(const juce::String& text)
{
    CommandLineOptions options;
    options.action = CommandLineOptions::Action::usageError;
    options.errorText = text;
    return options;
}

bool parseCount(const juce::String& text, int minimum, int maximum, int& result)
{
    // Only plain decimal digits, at most six of them, are accepted, so getIntValue cannot
    // overflow, and signs, spaces or a "0x" prefix are refused; "007" passes as 7, while "1234567"
    // fails on its length before any range check.
    if (text.isEmpty() || !text.containsOnly("0123456789") || text.length() > 6)
        return false;
    result = text.getIntValue();
    // result is written before the range check, so a refused number still lands in the target;
    // parse turns the false into a usage error.
    return result >= minimum && result <= maximum;
}

// One option with its value as the parser found it: attached ("--jobs=4", "-j4"), taken from
// the next argument, or none.
struct Option
{
    juce::String name; // "--jobs" or "-j"
    juce::String value;
    bool hasValue = false;
};

// The options that take a value; those that take one only when it is attached ("-r2",
// "--log=DIR") are not among them.
bool needsValue(const juce::String& name)
{
    // These options take the next argument when nothing is attached. -l, -r, --log and --recursive
    // are not listed because their value must be attached to count.
    return juce::StringArray { "-f", "--format", "-j", "--jobs", "--send", "--rows", "--columns", "--graph" }.contains(
        name);
}

// "-r2" is a depth, "-rq" two options.
bool takesAttachedValue(const juce::String& name, const juce::String& rest)
{
    // For a value-taking letter, and for -l, any rest of the word is the value: "-j4" gives 4,
    // "-fjson" gives json and "-lout" gives out.
    if (needsValue(name) || name == "-l")
        return rest.isNotEmpty();
    // -r takes the rest only when it starts with '=' or a digit, so "-r2" and "-r=2" are depths
    // and "-rq" is -r followed by -q.
    return name == "-r" && (rest.startsWith("=") || juce::CharacterFunctions::isDigit(rest[0]));
}

juce::String missingValueText(const juce::String& name)
{
    if (name == "-f" || name == "--format")
        return name + " needs a format: text, tsv or json";
    if (name == "-j" || name == "--jobs")
        return name + " takes a number of files to analyse at once, 1 to 256";
    if (name == "--send")
        return "--send needs the path of a file or folder";
    if (name == "--graph")
        return "--graph needs a folder for the graphs";
    // Anything not matched above is --rows or --columns, which are the only other options
    // needsValue lists.
    return name + " needs a list of names or a preset";
}

bool takesNoValue(const juce::String& name)
{
    // A long form with '=' such as "--quiet=1" is refused by this list; the short letters never
    // get a value, because takesAttachedValue refuses them one.
    return juce::StringArray { "-h", "--help", "--version", "-q", "--quiet", "--factory" }.contains(name);
}
} // namespace

CommandLineOptions CommandLineOptions::parse(const juce::StringArray& arguments, int defaultJobs)
{
    CommandLineOptions options;
    // A defaultJobs below 1 becomes 1, so jobs is at least 1 even when -j is not given.
    options.jobs = std::max(1, defaultJobs);

    // Applies one option; an empty result means it was taken.
    const auto apply = [&options](const Option& option) -> juce::String
    {
        const auto& name = option.name;
        const auto& value = option.value;
        // Options are applied in order, so a later one overrides an earlier one: --send after
        // --help leaves the action at send, and a second --format replaces the first.
        if (name == "-h" || name == "--help")
            options.action = Action::showHelp;
        else if (name == "--version")
            options.action = Action::showVersion;
        else if (name == "-q" || name == "--quiet")
            options.quiet = true;
        else if (name == "--factory")
            options.factory = true;
        else if (name == "-r" || name == "--recursive")
        {
            options.recursive = true;
            // A bare -r leaves depth at -1, and only an attached value sets it; "--recursive=20"
            // is refused because the limit is 16.
            if (option.hasValue && !parseCount(value, 0, AudioFileDiscovery::searchDepthLimit, options.depth))
                return "--recursive takes a depth of 0 to " + juce::String(AudioFileDiscovery::searchDepthLimit) + ": "
                       + value;
        }
        else if (name == "-f" || name == "--format")
        {
            if (value != "text" && value != "tsv" && value != "json")
                return "unknown format \"" + value + "\"; use text, tsv or json";
            options.format = value;
        }
        else if (name == "-l" || name == "--log")
        {
            options.writeLogs = true;
            // "--log=" with nothing after the '=' is refused, while a bare -l or --log leaves
            // logFolder empty.
            if (option.hasValue && value.isEmpty())
                return "--log= needs a folder";
            options.logFolder = value;
        }
        else if (name == "--graph")
        {
            if (value.isEmpty())
                return "--graph needs a folder for the graphs";
            options.graphFolder = value;
        }
        else if (name == "--send")
        {
            if (value.isEmpty())
                return "--send needs the path of a file or folder";
            options.sendPath = value;
            // Switching the action here is what lets the check after the loop refuse extra paths.
            options.action = Action::send;
        }
        else if (name == "-j" || name == "--jobs")
        {
            // "-j0", "-j300" and "-jx" all fail here with the same message.
            if (!parseCount(value, 1, 256, options.jobs))
                return name + " takes a number of files to analyse at once, 1 to 256";
        }
        else if (name == "--rows" || name == "--columns")
        {
            if (value.isEmpty())
                return name + " needs a list of names or a preset";
            (name == "--rows" ? options.rows : options.columns) = value;
        }
        else
            return "unknown option " + name;
        return {};
    };

    // The word after a bare -l: a folder meant as the log folder, written the wrong way.
    const auto checkWordAfterLog = [&](int index)
    {
        // A warning is given only when the following word names an existing folder in which a
        // search without sub-folders finds no audio; the word itself still becomes a path when the
        // loop reaches it.
        if (index >= arguments.size())
            return;
        // A relative word is resolved against the current directory, and an absolute one stands as
        // it is.
        const auto next = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[index]);
        if (next.isDirectory() && AudioFileDiscovery::collectAudioFiles(next, false, 0).isEmpty())
            options.warnings.add(arguments[index] + " holds no audio files; did you mean --log=" + arguments[index]
                                 + "?");
    };

    // Set by "--"; from then on every word, even "-" or "--x", is taken as a path.
    bool onlyPathsFollow = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone dash is refused as standard input, but after "--" it is a path like any other.
        if (argument == "-" && !onlyPathsFollow)
            return usageError("standard input is not supported: name the files or folders to analyse");
        if (onlyPathsFollow || !argument.startsWith("-"))
        {
            options.paths.add(argument);
            continue;
        }
        if (argument == "--")
        {
            onlyPathsFollow = true;
            continue;
        }

        std::vector<Option> found;
        if (argument.startsWith("--"))
        {
            // "--jobs=4" gives the name --jobs with value 4 and hasValue true; "--jobs" gives
            // hasValue false, so the value is taken from the next word below; "--log=" has a
            // value, but an empty one.
            Option option { argument.upToFirstOccurrenceOf("=", false, false), {}, argument.containsChar('=') };
            option.value = argument.fromFirstOccurrenceOf("=", false, false);
            found.push_back(option);
        }
        else
        {
            // Bundled short options: each letter is one, until one that takes the rest as its value.
            for (int k = 1; k < argument.length(); ++k)
            {
                // Example: "-qj4" yields -q, then -j with the value 4, and stops; "-qr" yields -q
                // and -r, neither with a value.
                Option option { "-" + argument.substring(k, k + 1), {}, false };
                const auto rest = argument.substring(k + 1);
                if (takesAttachedValue(option.name, rest))
                {
                    option.value = rest.startsWith("=") ? rest.substring(1) : rest;
                    option.hasValue = true;
                    // Setting k to the word's length ends the letter loop, so letters inside the
                    // value are never read as options.
                    k = argument.length();
                }
                found.push_back(option);
            }
        }

        for (auto& option : found)
        {
            // This is checked before the value lookup, so an option that takes no value never
            // swallows the next argument.
            if (takesNoValue(option.name) && option.hasValue)
                return usageError(option.name + " takes no value");
            // Only a bundle's last letter can arrive here without a value, because an earlier
            // value-taking letter swallows the rest of the word; "-qj 4" takes 4 from the next
            // word.
            if (needsValue(option.name) && !option.hasValue)
            {
                if (i + 1 >= arguments.size())
                    return usageError(missingValueText(option.name));
                // ++i consumes the next argument so the outer loop skips it; the word is taken
                // even if it starts with a dash, so "-j -q" fails with -q read as a count.
                option.value = arguments[++i];
                option.hasValue = true;
            }
            if (const auto error = apply(option); error.isNotEmpty())
                return usageError(error);
            // Only a bare -l or --log looks at the word after it, since an attached folder already
            // names where the logs go.
            if ((option.name == "-l" || option.name == "--log") && !option.hasValue)
                checkWordAfterLog(i + 1);
        }
    }

    // Help, version and send need no paths, but analysing with no path is an error whatever other
    // options were given.
    if (options.action == Action::analyse && options.paths.isEmpty())
        return usageError("no file or folder to analyse");
    // The check runs after every argument is read, so paths are refused whether they come before
    // or after --send.
    if (options.action == Action::send && !options.paths.isEmpty())
        return usageError("--send hands over one path; analyse the others without it");
    return options;
}

juce::String CommandLineOptions::getHelpText()
{
    // The build fails if either depth limit changes while the help still says 16 and 4.
    static_assert(AudioFileDiscovery::searchDepthLimit == 16 && AudioFileDiscovery::windowSearchDepthLimit == 4,
                  "the help names the depth limits");
    return "Usage: ampliscan-cli [options] PATH...\n"
           "Measures WAV, AIFF and FLAC files and MP3, AAC, ALAC, Ogg Vorbis, Opus, WavPack and WMA files:\n"
           "DR, loudness, true peak, sample peak, RMS, PLR, PSR, bits used. A folder stands for the audio\n"
           "files in it. Each folder named is an album: its audio files (and, with --recursive, those\n"
           "of its sub-folders) share one folder report, one folder log and one album DR. Files named\n"
           "one by one form no album.\n"
           "\n"
           "  -r, --recursive[=N]   also scan sub-folders, N levels deep, at most 16 (default: the\n"
           "                        window's search level, at most 4); each folder is scanned once\n"
           "  -f, --format F        text (default), tsv or json\n"
           "  -l, --log[=DIR]       also write the log files as the window's automatic log does: a\n"
           "                        folder log per album, named after its folder and written into it,\n"
           "                        and a log per file named on its own, beside it; or all in DIR\n"
           "      --graph DIR       also draw each measured file's loudness over time into\n"
           "                        DIR/<file name>_loudness.png (1200x500), creating DIR\n"
           "  -j, --jobs N          files analysed in parallel (default: number of cores)\n"
           "  -q, --quiet           no progress on stderr\n"
           "      --rows LIST|PRESET\n"
           "                        rows of each file's report: names such as truePeakLevel,plr or\n"
           "                        \"all\", or a Main Log preset (a file or a preset's name)\n"
           "      --columns LIST|PRESET\n"
           "                        columns of the folder report, in this order: names such as\n"
           "                        fileName,dynamicRange,truePeakLevel.left or \"DR (PMF)\", or a\n"
           "                        Folder Log preset (which also gives the sort column)\n"
           "      --factory         ignore the window's stored settings for this run\n"
           "      --send PATH       hand PATH to a running ampliscan window, which analyses it;\n"
           "                        exits 1 when no window is listening\n"
           "      --version         print the version\n"
           "  -h, --help            print this help\n"
           "\n"
           "Short options can be bundled (-qr) and take their values attached (-j4, -fjson, -r2).\n"
           "Unless --factory is given, these follow the window's stored settings: the report rows\n"
           "(Main Log), the folder report's columns and sort column (Folder Log), the studio block\n"
           "heading the logs, the search level of --recursive, and the format of the logs with\n"
           "--format json.\n"
           "\n"
           "Results go to stdout in the order of the files' full paths, whatever --jobs is: text and\n"
           "tsv print each file's report and, for several files, the folder report of each album.\n"
           "When two logs of one run would get the same name (Song.flac and Song.wav), the second in\n"
           "path order takes its extension into the name (Song.wav_log.txt) and a note says so on stderr.\n"
           "A lossy codec (MP3, AAC, Vorbis, Opus, WMA) decodes to floating point: its word length\n"
           "names the codec and its bits used read NA (null in JSON, which names every file's codec).\n"
           "Exit status: 0 every file measured and every log and graph written; 1 some file or folder\n"
           "could not be measured or read, or some log or graph not written (the others are still\n"
           "printed); 2 usage error or nothing to analyse.\n";
}
