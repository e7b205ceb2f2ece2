// The user manual as staged: a PDF where the Info page's "Open User Manual" looks for it, whose
// text holds every chapter and the facts an engineer looks up in it.
#include "ui/PreferencesWindow.h"

#include <gtest/gtest.h>

namespace
{
// The PDF's text as poppler extracts it, every run of white space made one blank, so that a
// phrase broken across lines is still found.
juce::String textOfPdf(const juce::File& pdf)
{
    juce::ChildProcess pdftotext;
    if (!pdftotext.start(juce::StringArray { "pdftotext", "-enc", "UTF-8", pdf.getFullPathName(), "-" },
                         juce::ChildProcess::wantStdOut))
        return {};
    const auto text = pdftotext.readAllProcessOutput();
    pdftotext.waitForProcessToFinish(30000);
    auto words = juce::StringArray::fromTokens(text, " \t\r\n\f", "");
    words.removeEmptyStrings();
    return words.joinIntoString(" ");
}
} // namespace

TEST(Manual, IsStagedAsPdfWithEveryChapterAndItsKeyFacts)
{
    const auto manual = GUI::InfoPreferences::userManualFile();
    ASSERT_TRUE(manual.existsAsFile()) << manual.getFullPathName();

    const auto stream = manual.createInputStream();
    ASSERT_NE(stream, nullptr) << manual.getFullPathName();
    juce::MemoryBlock head;
    stream->readIntoMemoryBlock(head, 5);
    EXPECT_EQ(head.toString(), "%PDF-");

    const auto text = textOfPdf(manual);
    ASSERT_TRUE(text.isNotEmpty()) << "pdftotext (poppler-utils) extracted no text";

    // UTF-8 texts: the tab-delimited examples show each tab as an arrow.
    const char* const expected[] = {
        // The title page carries the program's own version.
        "Ampliscan ZuDE User Manual",
        "Version " AMPLISCAN_VERSION_STRING,
        // The chapters, numbered in this order.
        "1. Introduction",
        "2. Measured values",
        "3. Working in the window",
        "4. Log files",
        "5. Presets",
        "6. Preferences",
        "7. The folder table",
        "8. The command line",
        "9. The command pipe",
        "10. Files and folders",
        // Facts of the measurement.
        "the absolute gate is -70 LUFS",
        "the relative gate lies 10 LU below",
        "4 times, with the 48-tap interpolation filter",
        "PLR = min(true peak, 0) - integrated loudness",
        "Length is less than 10 seconds",
        "Word Length names the codec",
        // The real log examples, tabs shown as arrows.
        "File Name→Format→SR→Word Length→Max. TPL→LUFSi→LRA→DR (PMF)→PLR→Min. PSR",
        "Official EP/Album DR: 10",
        // The command line and the pipe.
        "--send PATH",
        "--format json",
        "Vorn_AMX2_IPC_Pipe_Rk4sWq9Tb_in",
        "0x751c7de4",
        "0xb9cf7215",
    };
    for (const auto* phrase : expected)
        EXPECT_TRUE(text.contains(juce::String::fromUTF8(phrase))) << "the manual lacks \"" << phrase << "\"";
}
