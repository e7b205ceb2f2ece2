/*
 * Writes analysis results as one JSON document. It holds a files array of measured results, a
 * failures array of path and error, and the album DR or null. Each file has a combined object, and
 * stereo files also have a channels array of two objects, all keyed by valueKeys in value-type
 * order. Numbers are written as the shortest text that reads back to the same float or double. A
 * value becomes null when the reports would not print it, when it is not finite, or when it still
 * holds a not-measured or loudness-floor marker. Indentation is written into the strings by hand.
 */
#include "JsonReport.h"

#include "data/ValueCatalogue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace JsonReport
{
namespace
{
// One key per value type, indexed by the type numbers the loops use; the array size ties its
// length to numValues.
const char* const valueKeys[AnalysisResult::numValues] = {
    "truePeakLevel", "samplePeakLevel", "rms", "maxMomentaryLoudness", "maxShortTermLoudness", "integratedLoudness",
    "dynamicRange",  "minPsr",          "plr", "loudnessRange"
};
// The loudness processor's floors: nothing was measured.
constexpr float loudnessFloor = -128.0f, channelLoudnessFloor = -125.0f;

// Only the three loudness types can sit at a floor: -128 in the joint slot, -125 in a channel
// slot.
bool isLoudnessFloor(int type, int slot, float value)
{
    const bool loudness = type == maxMomentaryLoudness || type == maxShortTermLoudness || type == integratedLoudness;
    return loudness && value == (slot == joint ? loudnessFloor : channelLoudnessFloor);
}

// A value means something where the reports print it, it is finite, and it was measured.
bool applies(int type, int slot, int numChannels, float value)
{
    // minPsr or plr equal to notMeasured is a placeholder, not a result.
    const bool placeholder = (type == minPsr || type == plr) && value == AnalysisResult::notMeasured;
    // valueText is consulted first, so the JSON leaves out exactly what the text reports leave
    // blank.
    return valueText(type, value, slot, numChannels).isNotEmpty() && std::isfinite(value) && !placeholder
           && !isLoudnessFloor(type, slot, value);
}

juce::String quoted(const juce::String& text)
{
    return "\"" + juce::JSON::escapeString(text) + "\"";
}

juce::String valuesObject(const AnalysisResult::Values& values, int slot, int numChannels, const juce::String& indent)
{
    juce::String text = "{";
    for (int type = 0; type < AnalysisResult::numValues; ++type)
    {
        const auto value = values[(size_t) type];
        // The first key follows the opening brace on a new line, and each later key follows a
        // comma.
        text << (type == 0 ? "\n" : ",\n") << indent << "  " << quoted(valueKeys[type]) << ": "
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
    int precision = 1;
    // Precision rises from 1 until the text parses back to the same value in the Number type; if
    // no precision below maxPrecision matches, the loop ends at maxPrecision, which then always
    // reads back.
    for (; precision < maxPrecision; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, (double) value);
        if ((Number) std::strtod(text, nullptr) == value)
            break;
    }
    std::snprintf(text, sizeof(text), "%.*g", precision, (double) value);
    const auto magnitude = std::abs((double) value);
    // Exponent form is rewritten in fixed notation for magnitudes from 1e-4 up to 1e15. Example:
    // 44100 leaves the loop as "4.41e+04" at precision 3; its exponent is 4, so 3 - 1 - 4 is
    // clamped to 0 decimals and "%.0f" gives "44100".
    if (std::strchr(text, 'e') != nullptr && magnitude >= 1e-4 && magnitude < 1e15)
    {
        const auto exponent = (int) std::floor(std::log10(magnitude));
        std::snprintf(text, sizeof(text), "%.*f", std::max(0, precision - 1 - exponent), (double) value);
    }
    return text;
}

juce::String formatDouble(double value)
{
    // 17 significant digits are enough for any double to read back exactly, as 9 are for any float
    // in formatNumber.
    return shortestText(value, 17);
}

juce::String fileObject(const AnalysisResult& r)
{
    juce::String text = "    {\n";
    text << "      \"file\": " << quoted(r.file.getFullPathName()) << ",\n";
    // sampleRate goes through the double path, so 44100 prints without decimals and 44100.5 keeps
    // its fraction.
    text << "      \"sampleRate\": " << formatDouble(r.sampleRate) << ",\n";
    text << "      \"bitsPerSample\": " << r.bitsPerSample << ",\n";
    // A negative bitsUsed means no count exists and becomes null.
    text << "      \"bitsUsed\": " << (r.bitsUsed < 0 ? juce::String("null") : juce::String(r.bitsUsed)) << ",\n";
    text << "      \"numChannels\": " << r.numChannels << ",\n";
    text << "      \"combined\": " << valuesObject(r.combinedValues, joint, r.numChannels, "      ");
    // Per-channel objects are written only for two channels; every other channel count carries the
    // combined values alone.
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
    return "    {\n      \"file\": " + quoted(r.file.getFullPathName())
           + ",\n      \"error\": " + quoted(r.errorMessage) + "\n    }";
}

// Empty input gives "[]" on one line; otherwise each item gets its own line, joined by commas,
// with the closing bracket indented two spaces.
template <typename Function>
juce::String array(const std::vector<AnalysisResult>& records, Function toText)
{
    if (records.empty())
        return "[]";
    juce::StringArray items;
    for (const auto& r : records)
        items.add(toText(r));
    return "[\n" + items.joinIntoString(",\n") + "\n  ]";
}
} // namespace

juce::String formatNumber(float value)
{
    return shortestText(value, 9);
}

juce::String build(const std::vector<AnalysisResult>& results, const std::vector<AnalysisResult>& failures)
{
    // The album DR is drawn from the measured results only, and a missing value is written as
    // null.
    const auto albumDr = albumDrValue(results);
    const auto albumDR = albumDr ? juce::String(*albumDr) : juce::String("null");

    return "{\n  \"files\": " + array(results, fileObject) + ",\n  \"failures\": " + array(failures, failureObject)
           + ",\n  \"albumDR\": " + albumDR + "\n}\n";
}
} // namespace JsonReport
