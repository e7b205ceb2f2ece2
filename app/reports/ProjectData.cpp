/*
 * Writes the project date, name and artist as labelled report lines and reads them back from the
 * head of a log. Both directions use the same label table and the prefix that appendLabelledLine
 * itself produces, so a line is recognised only if writing it would give exactly that text.
 * fieldsOf and the value list in buildProjectLines must keep the labels' order.
 */
#include "ProjectData.h"

#include "ReportBuilder.h"

#include <array>

namespace
{
const char* const fieldLabels[] = { "Project Date:", "Project Name:", "Artist Name:" };
constexpr int formats[] = { Report::plainText, Report::tabDelimited };

// The fields in the order of their labels.
std::array<juce::String*, 3> fieldsOf(ProjectData& data)
{
    return { &data.date, &data.name, &data.artist };
}

// What appendLabelledLine puts before a value, so that reading matches writing exactly.
juce::String linePrefix(const juce::String& label, int format)
{
    // A one-character value makes appendLabelledLine write; dropping the leading CR LF and that
    // character leaves the prefix, e.g. "Project Date:" padded to 15 characters in plain text, or
    // followed by a tab.
    juce::AttributedString line;
    bool written = false;
    appendLabelledLine(line, label, "|", format, written);
    const auto text = line.getText();
    return text.substring(2, text.length() - 1);
}
} // namespace

juce::AttributedString buildProjectLines(const ProjectData& data, int format)
{
    juce::AttributedString lines;
    bool anyWritten = false;
    const juce::String* values[] = { &data.date, &data.name, &data.artist };
    for (size_t i = 0; i < std::size(fieldLabels); ++i)
        appendLabelledLine(lines, fieldLabels[i], *values[i], format, anyWritten);
    if (anyWritten)
        appendReportLine(lines, "");
    return lines;
}

std::optional<ProjectData> readProjectData(const juce::String& logText)
{
    if (!logText.startsWith("\r\n"))
        return std::nullopt;

    ProjectData data;
    std::optional<int> blockFormat; // the first line's; the others must share it
    size_t nextField = 0;
    for (int start = 2;;)
    {
        const int end = logText.indexOf(start, "\r\n");
        const auto line = logText.substring(start, end < 0 ? logText.length() : end);
        // An empty line, or the text ending right after a field's CR LF, closes the block, but
        // only once a field has been read.
        if (line.isEmpty())
            return blockFormat.has_value() ? std::optional<ProjectData>(data) : std::nullopt;
        if (end < 0 || line.containsAnyOf("\r\n"))
            return std::nullopt;

        bool matched = false;
        // Searching from nextField keeps the labels' order while letting empty, unwritten fields
        // be absent; a repeated or earlier label matches nothing and rejects the head.
        for (size_t field = nextField; field < std::size(fieldLabels) && !matched; ++field)
            for (const int format : formats)
            {
                const auto prefix = linePrefix(fieldLabels[field], format);
                // A line holding only the prefix is refused because empty values are never
                // written.
                if ((blockFormat.has_value() && *blockFormat != format) || !line.startsWith(prefix)
                    || line.length() == prefix.length())
                    continue;
                *fieldsOf(data)[field] = line.substring(prefix.length());
                blockFormat = format;
                nextField = field + 1;
                matched = true;
                break;
            }
        if (!matched)
            return std::nullopt;
        start = end + 2;
    }
}

bool showProjectDataDialog(ProjectDataWindow& window, bool saveAsMode, juce::AttributedString& projectLines, int format,
                           const juce::String& message)
{
    // Anything but the accept button's 1 leaves projectLines untouched.
    if (window.run(saveAsMode ? "Next" : "Add", message) != 1)
        return false;

    ProjectData data;
    for (size_t i = 0; i < std::size(fieldLabels); ++i)
        *fieldsOf(data)[i] = window.getFieldText(fieldLabels[i]);
    projectLines.append(buildProjectLines(data, format));
    return true;
}
