// The project data that heads a log written on request: date, name and artist, asked for in a
// small dialog. The window is behind an interface so that the lines can be built and tested
// without a display. The lines describe the project, not the measurement, so a log that replaces
// another keeps them.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

class ProjectDataWindow
{
public:
    virtual ~ProjectDataWindow() = default;

    // Shows the message above the three empty fields "Project Date:", "Project Name:",
    // "Artist Name:" with the buttons acceptButtonText (returns 1) and "Cancel" (returns 2),
    // modally.
    virtual int run(const juce::String& acceptButtonText, const juce::String& message) = 0;
    // The text of a field after run; empty for a field that does not exist.
    virtual juce::String getFieldText(const juce::String& fieldName) const = 0;
};

struct ProjectData
{
    juce::String date, name, artist;
};

// The non-empty fields as labelled lines in the format, and an empty line after them if there
// were any.
juce::AttributedString buildProjectLines(const ProjectData& data, int format);

// The project data at the head of a log's text: exactly the lines buildProjectLines writes, in
// one format and in their order, closed by the empty line. Nothing when the head holds anything
// else, so that no other text is ever taken for project data.
std::optional<ProjectData> readProjectData(const juce::String& logText);

// "Next" when a file chooser follows (save as), "Add" otherwise. On acceptance appends the
// project lines of the fields.
bool showProjectDataDialog(ProjectDataWindow& window, bool saveAsMode, juce::AttributedString& projectLines, int format,
                           const juce::String& message = {});
