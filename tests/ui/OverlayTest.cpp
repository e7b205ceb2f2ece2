// The panel over an editor that cannot measure: its layout, its texts and its translucency.
#include "ui/Overlay.h"
#include "data/AMX2Data.h"
#include "ui/AMX2LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
const juce::String libraryPath = "/home/someone/.local/lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so";

// Builds the full missing-file text around a path. Blank lines separate its parts, so it lays out
// in separate blocks.
juce::String missingLibraryMessage(const juce::String& path)
{
    return "The following required file(s) could not be found or may be corrupted. To fix this issue, try running "
           "the installers again.\n\n"
           + path + "\n\nIf the issue persists, please contact:\n\nsupport@example.org";
}

// Fixture that deletes the shared AMX2Data instance after each test.
class OverlayTest : public ::testing::Test
{
protected:
    ~OverlayTest() override { delete AMX2Data::getInstance(); }

    GUI::AMX2LookAndFeel lookAndFeel;
};

// The glyphs a label draws, laid out as its look and feel lays them out.
juce::GlyphArrangement glyphsOf(juce::Label& label)
{
    // Repeats the label's own layout: font and border come from the look and feel. addFittedText
    // then allows as many lines as whole font heights fit, at least one, so a 60-high area at a 12
    // font gets 5. It also allows the label's minimum horizontal scale, which would squeeze the
    // text if it did not fit.
    auto& lookAndFeel = label.getLookAndFeel();
    const auto font = lookAndFeel.getLabelFont(label);
    const auto area = lookAndFeel.getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(font, label.getText(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                         (float) area.getHeight(), label.getJustificationType(),
                         juce::jmax(1, (int) ((float) area.getHeight() / font.getHeight())),
                         label.getMinimumHorizontalScale());
    return glyphs;
}

// Joins the non-whitespace glyphs, for comparison with the label text stripped of spaces and line
// breaks; a lost character shows as a mismatch.
juce::String visibleCharacters(juce::GlyphArrangement& glyphs)
{
    juce::String text;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (!glyphs.getGlyph(i).isWhitespace())
            text << juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    return text;
}

// The lines of laid-out glyphs, each from its first to its last visible glyph.
struct Line
{
    juce::String text;
    float width = 0.0f;
};

// A change of baseline between visible glyphs ends a line. Spaces between a line's first and last
// visible glyph stay in its text, so the line's natural width can be measured.
std::vector<Line> linesOf(juce::GlyphArrangement& glyphs)
{
    std::vector<Line> lines;
    float baseline = 0.0f;
    int first = -1, last = -1;
    const auto finish = [&]
    {
        if (first < 0)
            return;
        Line line;
        for (int i = first; i <= last; ++i)
            line.text << juce::String::charToString(glyphs.getGlyph(i).getCharacter());
        // Measured from the first glyph's left edge to the last glyph's right edge.
        line.width = glyphs.getGlyph(last).getRight() - glyphs.getGlyph(first).getLeft();
        lines.push_back(line);
        first = last = -1;
    };
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        auto& glyph = glyphs.getGlyph(i);
        if (glyph.isWhitespace())
            continue;
        if (first >= 0 && glyph.getBaselineY() != baseline)
            finish();
        if (first < 0)
        {
            first = i;
            baseline = glyph.getBaselineY();
        }
        last = i;
    }
    // Closes the last line, which no baseline change ends.
    finish();
    return lines;
}

juce::String withoutWhitespace(const juce::String& text)
{
    return text.removeCharacters(" \t\r\n");
}
} // namespace

TEST_F(OverlayTest, LaysOutTheMessageAndTheVersion)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> message, version;
    };
    // The message gets 10 pixels on each side and 20 above and below. The version line is 12 high
    // with its top 22 above the bottom, so 588 - 22 = 566. At 15 by 30, the message would have a
    // negative size and ends up 0 by 0.
    for (const auto& c : { Case { 816, 588, { 10, 20, 796, 548 }, { 0, 566, 816, 12 } },
                           Case { 300, 100, { 10, 20, 280, 60 }, { 0, 78, 300, 12 } },
                           Case { 15, 30, { 10, 20, 0, 0 }, { 0, 8, 15, 12 } } })
    {
        GUI::Overlay overlay("message", c.width, c.height);
        EXPECT_EQ(overlay.getWidth(), c.width);
        EXPECT_EQ(overlay.getHeight(), c.height);
        EXPECT_EQ(overlay.getMessageLabel().getBounds(), c.message) << c.width << " x " << c.height;
        EXPECT_EQ(overlay.getVersionLabel().getBounds(), c.version) << c.width << " x " << c.height;
    }

    // Resizing the panel moves the labels with it.
    GUI::Overlay overlay("message", 100, 100);
    overlay.setSize(816, 588);
    EXPECT_EQ(overlay.getMessageLabel().getBounds(), juce::Rectangle<int>(10, 20, 796, 548));
    EXPECT_EQ(overlay.getVersionLabel().getBounds(), juce::Rectangle<int>(0, 566, 816, 12));
}

TEST_F(OverlayTest, ShowsTheTextAndTheVersionCentred)
{
    GUI::Overlay overlay("Library missing", 816, 588);
    const auto& message = overlay.getMessageLabel();
    const auto& version = overlay.getVersionLabel();

    EXPECT_EQ(message.getText(), "Library missing");
    EXPECT_EQ(version.getText(), juce::String("v") + AMPLISCAN_VERSION_STRING + " (64 bit)");
    EXPECT_TRUE(message.isVisible());
    EXPECT_TRUE(version.isVisible());
    EXPECT_EQ(message.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(version.getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE(message.getFont().isBold());
    EXPECT_FLOAT_EQ(message.getFont().getHeight(), 12.0f);
    EXPECT_TRUE(version.getFont().isBold());
    EXPECT_FLOAT_EQ(version.getFont().getHeight(), 15.2f);
}

TEST_F(OverlayTest, TheLibraryPathIsShownInFull)
{
    // A path too long for one line has to wrap, not shrink or lose characters; so does a
    // message of one long paragraph.
    const auto longPath = "/home/someone" + juce::String::repeatedString("/a-folder-with-a-long-name", 8)
                          + "/lib/Vorn/Ampliscan ZuDE/libVornAmpliscan2.so";
    // Forty repeated sentences make one paragraph with no line breaks of its own.
    const auto paragraph = "Could not load " + libraryPath + "."
                           + juce::String::repeatedString(" The measurements need this library.", 40);
    for (const auto& message : { missingLibraryMessage(libraryPath), missingLibraryMessage(longPath), paragraph })
    {
        GUI::Overlay overlay(message, 816, 588);
        overlay.setLookAndFeel(&lookAndFeel);
        // JUCE's font calls take the label as non-const; nothing here changes it.
        auto& label = const_cast<juce::Label&>(overlay.getMessageLabel());
        auto glyphs = glyphsOf(label);

        // Comparing without whitespace lets wrapping turn spaces into line breaks, while every
        // other character must still be there.
        EXPECT_EQ(visibleCharacters(glyphs), withoutWhitespace(label.getText())) << message;
        const auto drawn = glyphs.getBoundingBox(0, -1, true);
        // The box includes whitespace glyphs, so trailing spaces must fit inside the label too.
        EXPECT_TRUE(label.getLocalBounds().toFloat().contains(drawn)) << message << ": " << drawn.toString();

        // Every line at its natural width: nothing squeezed to fit.
        const auto font = label.getLookAndFeel().getLabelFont(label);
        for (const auto& line : linesOf(glyphs))
            EXPECT_NEAR(line.width, font.getStringWidthFloat(line.text), 1.0f) << line.text;
        overlay.setLookAndFeel(nullptr);
    }
}

TEST_F(OverlayTest, DrawsTheLinesOfTheMessageInsideItsLabel)
{
    GUI::Overlay overlay(missingLibraryMessage(libraryPath), 816, 588);
    overlay.setLookAndFeel(&lookAndFeel);
    const auto image = overlay.createComponentSnapshot(overlay.getLocalBounds(), true, 1.0f);
    // A pixel in the top margin, above the message label, showing the bare panel colour.
    const auto panel = image.getPixelAt(400, 5).getARGB();
    EXPECT_EQ(panel, 0xcb000000u);

    // Text is drawn only within the message label and the version line, the message in
    // separate bands of rows: the wrapped first sentence, the path, the request, the address.
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool text = false;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getARGB() != panel)
            {
                text = true;
                EXPECT_TRUE(overlay.getMessageLabel().getBounds().contains(x, y)
                            || overlay.getVersionLabel().getBounds().contains(x, y))
                    << x << ", " << y;
            }
        // A band starts on each text row that follows a row without text. Rows from 566 down
        // belong to the version line and are not counted.
        if (text && !inBand && y < 566)
            ++bands;
        inBand = text;
    }
    EXPECT_GE(bands, 4);
    overlay.setLookAndFeel(nullptr);
}

TEST_F(OverlayTest, LetsTheEditorShowThrough)
{
    juce::Component editor;
    editor.setSize(200, 120);
    struct WhiteEditor : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::white); }
    } white;
    white.setBounds(editor.getLocalBounds());
    editor.addAndMakeVisible(white);
    GUI::Overlay overlay("", 200, 120);
    // Added after the white child, so it is painted over it, and built at the editor's full size.
    editor.addAndMakeVisible(overlay);

    const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    // Two corners and the centre.
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 100, 60 }, std::pair { 199, 119 } })
    {
        const auto pixel = image.getPixelAt(x, y);
        // 0xcb black over white leaves 0xff - 0xcb = 0x34 of the white.
        EXPECT_EQ(pixel.getAlpha(), 0xff);
        EXPECT_NEAR(pixel.getRed(), 0x34, 1) << x << ", " << y;
        // Equal channels: a pure grey, with no tint from the panel.
        EXPECT_EQ(pixel.getRed(), pixel.getGreen());
        EXPECT_EQ(pixel.getRed(), pixel.getBlue());
    }
}
