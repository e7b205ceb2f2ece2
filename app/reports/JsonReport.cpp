/*
 * Turns a run's results into one JSON document: an object for each analysed file with its format
 * fields, notes and the value of every measurement type (combined, and per channel for stereo),
 * one for each failed file, one for each album, and the single album's DR. build writes the three
 * arrays into one memory stream through writeArray, with fileObject, failureObject and albumObject
 * giving each record's text. A value becomes null where the reports leave its cell empty, where it
 * is not finite, or where it is a placeholder or a loudness floor. Numbers go through
 * shortestText, which keeps the fewest significant digits that still read back as the same value.
 */
#include "reports/JsonReport.h"

#include "data/ValueCatalogue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace JsonReport
{
namespace
{
// The loudness processor's floors: nothing was measured.
constexpr float loudnessFloor = -128.0f, channelLoudnessFloor = -125.0f;

// The floors are compared exactly. The combined values (slot joint) use -128 and a channel's
// values use -125, so a channel at -128 would not count as a floor.
bool isLoudnessFloor(int type, int slot, float value)
{
    const bool loudness = type == maxMomentaryLoudness || type == maxShortTermLoudness || type == integratedLoudness;
    return loudness && value == (slot == joint ? loudnessFloor : channelLoudnessFloor);
}

// A value means something where the reports print it, it is finite, and it was measured.
bool applies(int type, int slot, int numChannels, float value)
{
    // All four tests must pass for a number to be written. An empty valueText means the reports
    // print nothing for this type, slot and channel count.
    const bool placeholder = (type == minPsr || type == plr) && value == AnalysisResult::notMeasured;
    return valueText(type, value, slot, numChannels).isNotEmpty() && std::isfinite(value) && !placeholder
           && !isLoudnessFloor(type, slot, value);
}

juce::String quoted(const juce::String& text)
{
    return "\"" + juce::JSON::escapeString(text) + "\"";
}

// Writes one key per measurement type, from 0 to numValues - 1, named by measurementTypeName. Only
// the first entry has no leading comma. Entries sit two spaces deeper than indent, and the closing
// brace sits at indent.
juce::String valuesObject(const AnalysisResult::Values& values, int slot, int numChannels, const juce::String& indent)
{
    juce::String text = "{";
    for (int type = 0; type < AnalysisResult::numValues; ++type)
    {
        const auto value = values[(size_t) type];
        text << (type == 0 ? "\n" : ",\n") << indent << "  " << quoted(measurementTypeName(type)) << ": "
             << (applies(type, slot, numChannels, value) ? formatNumber(value) : juce::String("null"));
    }
    return text + "\n" + indent + "}";
}

// The shortest "%g" text that reads back as the same value, written without an exponent where
// the value is neither tiny nor huge (44100 rather than 4.41e+04).
template <typename Number>
juce::String shortestText(Number value, int maxPrecision)
{
    if (!std::isfinite(value))
        return "null";
    char text[64];
    // Tries 1 to maxPrecision - 1 digits. If none reads back, the loop ends with precision equal
    // to maxPrecision. For 44100: "4e+04" reads 40000 and "4.4e+04" reads 44000, but "4.41e+04"
    // reads 44100, so precision is 3.
    int precision = 1;
    for (; precision < maxPrecision; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, (double) value);
        // The read-back is cast to Number, so a float needs only the digits that tell floats
        // apart. For 0.1f, "0.1" reads back as 0.1f at precision 1.
        if ((Number) std::strtod(text, nullptr) == value)
            break;
    }
    std::snprintf(text, sizeof(text), "%.*g", precision, (double) value);
    const auto magnitude = std::abs((double) value);
    // %g already writes small exponents in fixed form, so this mostly catches exponents at or
    // above the precision. Continuing 44100: the exponent is floor(log10 44100) = 4 and the
    // decimals are max(0, 3 - 1 - 4) = 0, giving "44100".
    if (std::strchr(text, 'e') != nullptr && magnitude >= 1e-4 && magnitude < 1e15)
    {
        const auto exponent = (int) std::floor(std::log10(magnitude));
        std::snprintf(text, sizeof(text), "%.*f", std::max(0, precision - 1 - exponent), (double) value);
    }
    return text;
}

juce::String formatDouble(double value)
{
    // 17 significant digits are enough for any double to read back exactly, so the search always
    // ends with a match.
    return shortestText(value, 17);
}

// [{"kind": ..., "text": ...}, ...]: what a user must know to trust the values.
juce::String notesArray(const std::vector<ResultNote>& notes)
{
    // An empty list stays on the key's line. Items are indented eight spaces, and the closing
    // bracket six, to line up with the "notes" key.
    if (notes.empty())
        return "[]";
    juce::StringArray items;
    for (const auto& note : notes)
        items.add("        {\"kind\": " + quoted(note.kind) + ", \"text\": " + quoted(note.text) + "}");
    return "[\n" + items.joinIntoString(",\n") + "\n      ]";
}

juce::String fileObject(const AnalysisResult& r)
{
    // Keys come in a fixed order. sampleRate and duration are doubles, so they use the 17-digit
    // search.
    juce::String text = "    {\n";
    text << "      \"file\": " << quoted(r.file.getFullPathName()) << ",\n";
    text << "      \"sampleRate\": " << formatDouble(r.sampleRate) << ",\n";
    // A lossy codec's word length is no property of the audio: its codec stands for it.
    text << "      \"bitsPerSample\": " << (r.lossyCodec ? juce::String("null") : juce::String(r.bitsPerSample))
         << ",\n";
    // A negative bitsUsed stands for no count and is written as null.
    text << "      \"bitsUsed\": " << (r.bitsUsed < 0 ? juce::String("null") : juce::String(r.bitsUsed)) << ",\n";
    text << "      \"codec\": " << quoted(r.codec) << ",\n";
    text << "      \"numChannels\": " << r.numChannels << ",\n";
    text << "      \"duration\": " << formatDouble(r.lengthInSeconds) << ",\n";
    text << "      \"samples\": " << juce::String(r.numSamples) << ",\n";
    text << "      \"notes\": " << notesArray(r.notes) << ",\n";
    text << "      \"combined\": " << valuesObject(r.combinedValues, joint, r.numChannels, "      ");
    // Per-channel values are written only for exactly two channels, with slots 0 and 1 and a
    // channel count of 2 passed to applies.
    if (r.numChannels == 2)
    {
        text << ",\n      \"channels\": [\n";
        for (size_t c = 0; c < 2; ++c)
            text << "        " << valuesObject(r.channelValues[c], (int) c, 2, "        ") << (c == 0 ? ",\n" : "\n");
        text << "      ]";
    }
    return text + "\n    }";
}

juce::String failureObject(const AnalysisResult& r)
{
    // A failed file has only its path and error message, with no values.
    return "    {\n      \"file\": " + quoted(r.file.getFullPathName())
           + ",\n      \"error\": " + quoted(r.errorMessage) + "\n    }";
}

juce::String optionalNumber(const std::optional<int>& value)
{
    return value ? juce::String(*value) : juce::String("null");
}

juce::String albumObject(const Album& album)
{
    const auto& figures = album.figures;
    // The loudness range is tied to the integrated loudness being above the -128 floor, so both
    // are null together. Peaks are always passed to formatNumber, which writes null only when the
    // value is not finite.
    const bool loudnessMeasured = figures.integratedLoudness > loudnessFloor;
    const juce::String null("null");
    juce::StringArray files;
    for (const auto& file : album.files)
        files.add("        " + quoted(file));
    return "    {\n      \"folder\": " + quoted(album.folder) + ",\n      \"files\": "
           + (files.isEmpty() ? juce::String("[]") : "[\n" + files.joinIntoString(",\n") + "\n      ]")
           + ",\n      \"integratedLoudness\": " + (loudnessMeasured ? formatNumber(figures.integratedLoudness) : null)
           + ",\n      \"loudnessRange\": " + (loudnessMeasured ? formatNumber(figures.loudnessRange) : null)
           + ",\n      \"truePeakLevel\": " + formatNumber(figures.truePeakLevel)
           + ",\n      \"samplePeakLevel\": " + formatNumber(figures.samplePeakLevel)
           + ",\n      \"dynamicRange\": " + optionalNumber(album.dynamicRange) + "\n    }";
}

// Written piece by piece into one stream: a document of ten thousand files is tens of megabytes,
// and joined strings would hold several copies of it at once.
template <typename Record, typename Function>
void writeArray(juce::MemoryOutputStream& out, const std::vector<Record>& records, Function toText)
{
    // Records are separated by ",\n". The closing bracket is indented two spaces, like the
    // top-level keys.
    if (records.empty())
    {
        out << "[]";
        return;
    }
    out << "[\n";
    for (size_t i = 0; i < records.size(); ++i)
        out << (i == 0 ? "" : ",\n") << toText(records[i]);
    out << "\n  ]";
}
} // namespace

juce::String formatNumber(float value)
{
    // Nine significant digits are enough for any float to read back exactly.
    return shortestText(value, 9);
}

juce::String build(const std::vector<AnalysisResult>& results, const std::vector<AnalysisResult>& failures,
                   const std::vector<Album>& albums)
{
    // null unless there is exactly one album, and also null when that album has no dynamicRange.
    const auto albumDR = albums.size() == 1 ? optionalNumber(albums.front().dynamicRange) : juce::String("null");
    juce::MemoryOutputStream out;
    out << "{\n  \"files\": ";
    writeArray(out, results, fileObject);
    out << ",\n  \"failures\": ";
    writeArray(out, failures, failureObject);
    out << ",\n  \"albums\": ";
    writeArray(out, albums, albumObject);
    out << ",\n  \"albumDR\": " << albumDR << "\n}\n";
    // The stream's bytes are read back as UTF-8 into one String.
    return out.toUTF8();
}
} // namespace JsonReport
