#include "ProjectData.h"

#include "ReportBuilder.h"

bool showProjectDataDialog(ProjectDataWindow& window, bool saveAsMode, juce::AttributedString& projectLines, int format)
{
    if (window.run(saveAsMode ? "Next" : "Add") != 1)
        return false;

    bool anyWritten = false;
    for (const auto* field : { "Project Date:", "Project Name:", "Artist Name:" })
        appendLabelledLine(projectLines, field, window.getFieldText(field), format, anyWritten);
    if (anyWritten)
        appendReportLine(projectLines, "");
    return true;
}
