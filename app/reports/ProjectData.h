// The project data that heads a log written on request: date, name and artist, asked for in a
// small dialog. The window is behind an interface so that the lines can be built and tested
// without a display.
#pragma once

#include <juce_graphics/juce_graphics.h>

class ProjectDataWindow
{
public:
    virtual ~ProjectDataWindow() = default;

    // Shows the three empty fields "Project Date:", "Project Name:", "Artist Name:" with the
    // buttons acceptButtonText (returns 1) and "Cancel" (returns 2), modally.
    virtual int run(const juce::String& acceptButtonText) = 0;
    // The text of a field after run; empty for a field that does not exist.
    virtual juce::String getFieldText(const juce::String& fieldName) const = 0;
};

// "Next" when a file chooser follows (save as), "Add" otherwise. On acceptance appends the
// non-empty fields as labelled lines, and an empty line after them if there were any.
bool showProjectDataDialog(ProjectDataWindow& window, bool saveAsMode, juce::AttributedString& projectLines,
                           int format);
