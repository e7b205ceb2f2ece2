// Small parts of the window worked out without one: the progress text and a path shortened to
// its width.
#include "data/AMX2Data.h"
#include "ui/AMX2LookAndFeel.h"
#include "ui/FallbackFonts.h"
#include "ui/PathLabel.h"
#include "ui/ProgressText.h"

#include <gtest/gtest.h>

TEST(ProgressText, NamesTheFileTheCountAndTheTimes)
{
    struct Case
    {
        GUI::AnalysisProgress progress;
        juce::String text;
    };
    const Case cases[] = {
        { { 3, 8, "Song.wav", 0.25, 12.0, 0 }, "3 of 8: Song.wav   0:12 elapsed, about 0:36 left" },
        { { 1, 2, "a.wav", 0.01, 5.0, 0 }, "1 of 2: a.wav   0:05 elapsed" }, // too little done to guess
        { { 1, 1, "a.wav", 0.5, 0.4, 0 }, "1 of 1: a.wav   0:00 elapsed" },  // too soon
        { { 2, 2, "b.flac", 0.9, 3725.0, 2 }, "2 of 2: b.flac   1:02:05 elapsed, about 6:54 left   2 more waiting" },
        { { 9, 4, "", 0.5, 61.0, 0 }, "4 of 4   1:01 elapsed, about 1:01 left" },
        { { 0, 0, "x.wav", 0.5, 10.0, 0 }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUI::describeProgress(c.progress), c.text) << c.text;
    EXPECT_EQ(GUI::formatDuration(59.6), "1:00");
    EXPECT_EQ(GUI::formatDuration(-3.0), "0:00");
}

TEST(PathLabel, LongPathsKeepTheirStartAndTheFileName)
{
    const auto font = GUI::AMX2LookAndFeel::mediumFont(14.0f);
    const juce::String path = "/home/engineer/Masters/2026/Client With A Long Name/Album Vol. 2/14 Closing Track.wav";
    const auto ellipsis = juce::String::charToString((juce::juce_wchar) 0x2026);
    const auto fullWidth = font.getStringWidthFloat(path);

    EXPECT_EQ(GUI::PathLabel::elideMiddle(path, font, fullWidth + 1.0f), path);
    for (const float share : { 0.8f, 0.5f, 0.35f })
    {
        const auto shown = GUI::PathLabel::elideMiddle(path, font, fullWidth * share);
        EXPECT_LE(font.getStringWidthFloat(shown), fullWidth * share) << shown;
        EXPECT_TRUE(shown.endsWith(ellipsis + "/14 Closing Track.wav")) << shown;
        EXPECT_TRUE(shown.startsWith("/home")) << shown;
    }
    // Narrower than the file name: both ends of it, the extension among them.
    const auto narrow =
        GUI::PathLabel::elideMiddle(path, font, font.getStringWidthFloat("14 Closing Track.wav") * 0.6f);
    EXPECT_TRUE(narrow.contains(ellipsis)) << narrow;
    EXPECT_TRUE(narrow.endsWith(".wav")) << narrow;
    EXPECT_EQ(GUI::PathLabel::elideMiddle(path, font, 0.0f), ellipsis);
    delete AMX2Data::getInstance();
}

TEST(FallbackFonts, NamesInOtherScriptsGetGlyphsAndLatinColumnsStayAligned)
{
    auto* data = AMX2Data::getInstance();
    auto& mono = *data->getMonoTypeface();
    const juce::juce_wchar kanji = 0x65E5; // 日
    EXPECT_TRUE(GUI::typefaceHasGlyph(mono, 'A'));
    EXPECT_TRUE(GUI::typefaceHasGlyph(mono, 0x00E9)); // é
    EXPECT_FALSE(GUI::typefaceHasGlyph(mono, kanji));
    const auto fallback = GUI::findFallbackTypeface(kanji);
    ASSERT_NE(fallback, nullptr) << "no typeface with CJK glyphs installed (tools/install-dependencies.sh)";
    EXPECT_TRUE(GUI::typefaceHasGlyph(*fallback, kanji));

    // Two report lines whose bars stand at the same column: the name of three wide characters
    // takes six cells.
    const auto font = data->getLogFont();
    const auto name =
        juce::String::charToString(kanji) + juce::String::charToString(0x672C) + juce::String::charToString(0x8A9E);
    juce::AttributedString report;
    report.append("Name: " + name + ".wav|x\nName: 123456.wav|x", font, juce::Colours::black);
    const auto withFallback = GUI::withFallbackFonts(report, true);
    EXPECT_EQ(withFallback.getText(), report.getText());

    juce::TextLayout layout;
    layout.createLayout(withFallback, 1.0e6f);
    ASSERT_EQ(layout.getNumLines(), 2);
    // The x of the n-th glyph of a line.
    const auto glyphX = [&](int lineIndex, int n)
    {
        const auto& line = layout.getLine(lineIndex);
        int seen = 0;
        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
                if (++seen == n)
                    return glyph.anchor.x + line.lineOrigin.x;
        return -1.0f;
    };
    // The bar: the 14th character of the first line, the 17th of the second.
    EXPECT_GT(glyphX(1, 17), 0.0f);
    EXPECT_NEAR(glyphX(0, 14), glyphX(1, 17), 0.5f);

    // The wide characters are drawn in the fallback typeface, the rest in the report's.
    int fallbackGlyphs = 0;
    for (const auto* run : layout.getLine(0).runs)
        if (run->font.getTypefacePtr() != font.getTypefacePtr())
        {
            fallbackGlyphs += run->glyphs.size();
            EXPECT_TRUE(GUI::typefaceHasGlyph(*run->font.getTypefacePtr(), kanji));
        }
    EXPECT_EQ(fallbackGlyphs, 3);
    delete AMX2Data::getInstance();
}
