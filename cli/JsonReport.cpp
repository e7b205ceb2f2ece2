#include "JsonReport.h"

#include <AMX2Lib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace JsonReport
{
namespace
{
const char* const valueKeys[AnalysisResult::numValues] = {
    "truePeakLevel", "samplePeakLevel", "rms", "maxMomentaryLoudness", "maxShortTermLoudness", "integratedLoudness",
    "dynamicRange",  "minPsr",          "plr", "loudnessRange"
};
constexpr int rmsType = 2, minPsrType = 7;
constexpr float noPsrMeasured = 88888.0f;

// Whether a value of this slot means anything: per channel only peaks, RMS, momentary and
// short-term loudness and DR are measured; a stereo file's RMS is given per channel only.
bool applies(int type, bool isChannelSlot, int numChannels, float value)
{
    if (value == AnalysisResult::notApplicable || !std::isfinite(value))
        return false;
    if (isChannelSlot)
        return type <= 4 || type == 6;
    if (type == rmsType)
        return numChannels == 1;
    return !(type == minPsrType && value == noPsrMeasured);
}

juce::String quoted(const juce::String& text)
{
    return "\"" + juce::JSON::escapeString(text) + "\"";
}

juce::String valuesObject(const AnalysisResult::Values& values, bool isChannelSlot, int numChannels,
                          const juce::String& indent)
{
    juce::String text = "{";
    for (int type = 0; type < AnalysisResult::numValues; ++type)
    {
        const auto value = values[(size_t) type];
        text << (type == 0 ? "\n" : ",\n") << indent << "  " << quoted(valueKeys[type]) << ": "
             << (applies(type, isChannelSlot, numChannels, value) ? formatNumber(value) : juce::String("null"));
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
    for (; precision < maxPrecision; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, (double) value);
        if ((Number) std::strtod(text, nullptr) == value)
            break;
    }
    std::snprintf(text, sizeof(text), "%.*g", precision, (double) value);
    const auto magnitude = std::abs((double) value);
    if (std::strchr(text, 'e') != nullptr && magnitude >= 1e-4 && magnitude < 1e15)
    {
        const auto exponent = (int) std::floor(std::log10(magnitude));
        std::snprintf(text, sizeof(text), "%.*f", std::max(0, precision - 1 - exponent), (double) value);
    }
    return text;
}

juce::String formatDouble(double value)
{
    return shortestText(value, 17);
}

juce::String fileObject(const AnalysisResult& r)
{
    juce::String text = "    {\n";
    text << "      \"file\": " << quoted(r.file.getFullPathName()) << ",\n";
    text << "      \"sampleRate\": " << formatDouble(r.sampleRate) << ",\n";
    text << "      \"bitsPerSample\": " << r.bitsPerSample << ",\n";
    text << "      \"bitsUsed\": " << (r.bitsUsed < 0 ? juce::String("null") : juce::String(r.bitsUsed)) << ",\n";
    text << "      \"numChannels\": " << r.numChannels << ",\n";
    text << "      \"combined\": " << valuesObject(r.combinedValues, false, r.numChannels, "      ");
    if (r.numChannels == 2)
    {
        text << ",\n      \"channels\": [\n";
        for (size_t c = 0; c < 2; ++c)
            text << "        " << valuesObject(r.channelValues[c], true, 2, "        ") << (c == 0 ? ",\n" : "\n");
        text << "      ]";
    }
    return text + "\n    }";
}

juce::String failureObject(const AnalysisResult& r)
{
    return "    {\n      \"file\": " + quoted(r.file.getFullPathName())
           + ",\n      \"error\": " + quoted(r.errorMessage) + "\n    }";
}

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
    juce::String albumDR = "null";
    if (results.size() > 1)
    {
        std::vector<double> values;
        for (const auto& r : results)
            values.push_back((double) r.combinedValues[6]);
        albumDR = juce::String(juce::roundToInt(DSP::DynamicRangeValuesOffline::getAlbumDR(values)));
    }

    return "{\n  \"files\": " + array(results, fileObject) + ",\n  \"failures\": " + array(failures, failureObject)
           + ",\n  \"albumDR\": " + albumDR + "\n}\n";
}
} // namespace JsonReport
