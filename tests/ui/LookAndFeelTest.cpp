// The look and feel's colours, fonts, table header cells and progress bars, drawn off screen.
#include "data/AMX2Data.h"
#include "ui/AMX2LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Fixture giving each test a fresh look and feel, plus helpers that compare fonts against the
// medium typeface.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // Each test ends by deleting the shared AMX2Data instance that medium() takes its typeface
    // from.
    ~LookAndFeelTest() override { delete AMX2Data::getInstance(); }

    juce::Typeface* medium() const { return AMX2Data::getInstance()->getMediumTypeface().get(); }

    // Compares the typeface object by pointer, not just by name, and also checks the height and
    // that the font is neither bold nor italic.
    void expectMedium(const juce::Font& font, float height, const char* what) const
    {
        EXPECT_EQ(font.getTypefacePtr().get(), medium()) << what;
        EXPECT_FLOAT_EQ(font.getHeight(), height) << what;
        EXPECT_FALSE(font.isBold()) << what;
        EXPECT_FALSE(font.isItalic()) << what;
    }

    GUI::AMX2LookAndFeel lookAndFeel;
};

juce::uint32 argbAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}
} // namespace

TEST_F(LookAndFeelTest, ColourSchemeAndExplicitColours)
{
    struct Case
    {
        int id;
        juce::uint32 argb;
        const char* what;
    };
    // Each id is looked up on the look and feel itself, with no component, so only its own scheme
    // and set colours can answer.
    for (const auto& c : {
             Case { juce::ResizableWindow::backgroundColourId, 0xFF505050, "window background" },
             Case { juce::TextEditor::backgroundColourId, 0xFF424242, "widget background" },
             Case { juce::PopupMenu::backgroundColourId, 0xFF606060, "menu background" },
             Case { juce::TextEditor::outlineColourId, 0xFFA6A6A6, "outline" },
             Case { juce::Label::textColourId, 0xFFFFFFFF, "default text" },
             Case { juce::Slider::thumbColourId, 0xFF21BA90, "default fill" },
             Case { juce::TextEditor::highlightedTextColourId, 0xFF000000, "highlighted text" },
             Case { juce::PopupMenu::highlightedBackgroundColourId, 0xFFFFFFFF, "highlighted fill" },
             Case { juce::PopupMenu::textColourId, 0xFFFFFFFF, "menu text" },
             Case { juce::ProgressBar::backgroundColourId, 0xFF000000, "progress background" },
             Case { juce::ProgressBar::foregroundColourId, 0xFF27AAE1, "progress foreground" },
             Case { juce::TextEditor::highlightColourId, 0xFFB1E0F4, "text highlight" },
             Case { juce::ScrollBar::thumbColourId, 0xFF27AAE1, "scroll bar thumb" },
         })
        EXPECT_EQ(lookAndFeel.findColour(c.id).getARGB(), c.argb) << c.what;

    // Neither covers the table header: its colours stay JUCE's.
    juce::LookAndFeel_V4 plain;
    // Compared as Colour values against a default LookAndFeel_V4, so the test follows whatever
    // JUCE's defaults are.
    for (int id : { juce::TableHeaderComponent::textColourId, juce::TableHeaderComponent::backgroundColourId,
                    juce::TableHeaderComponent::outlineColourId, juce::TableHeaderComponent::highlightColourId })
        EXPECT_EQ(lookAndFeel.findColour(id), plain.findColour(id)) << juce::String::toHexString(id);
}

TEST_F(LookAndFeelTest, EveryTextFontIsTheMediumTypefaceAtItsHeight)
{
    juce::TextButton button("Browse");
    // 13.2 is 0.6 of the 22-pixel height. 44 high would give 26.4, so the result stops at 16. A
    // height of 0 still yields a 0.1-high font, not zero.
    expectMedium(lookAndFeel.getTextButtonFont(button, 22), 13.2f, "button 22 high");
    expectMedium(lookAndFeel.getTextButtonFont(button, 44), 16.0f, "button 44 high: capped");
    expectMedium(lookAndFeel.getTextButtonFont(button, 0), 0.1f, "button 0 high: the smallest font");
    expectMedium(lookAndFeel.getPopupMenuFont(), 17.0f, "popup menu");

    juce::ComboBox box;
    box.setSize(100, 22);
    // The font follows the box's own height: 22 high gives 16, and 10 high gives 8.5.
    expectMedium(lookAndFeel.getComboBoxFont(box), 16.0f, "combo box 22 high");
    box.setSize(100, 10);
    expectMedium(lookAndFeel.getComboBoxFont(box), 8.5f, "combo box 10 high");

    // Only the label's height survives: style and typeface are replaced.
    juce::Label label;
    label.setFont(juce::Font(14.0f, juce::Font::bold | juce::Font::italic));
    expectMedium(lookAndFeel.getLabelFont(label), 14.0f, "bold italic label");
    // A request for 20000 comes back at 10000, so the label font's height is capped there.
    label.setFont(juce::Font(20000.0f));
    EXPECT_FLOAT_EQ(lookAndFeel.getLabelFont(label).getHeight(), 10000.0f);

    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab("Global", bar);
    // 30 high gives 18, again 0.6 of the height.
    expectMedium(lookAndFeel.getTabButtonFont(tab, 30.0f), 18.0f, "tab 30 high");
}

TEST_F(LookAndFeelTest, ButtonsFitTheirTextPlusTheirHeight)
{
    for (const auto* text : { "Browse", "Analyze", "Project Data", "" })
    {
        juce::TextButton button(text);
        const auto font = juce::Font(medium()).withHeight(13.2f);
        // The expected width is the text at the 13.2 height used for a 22-high button, plus that
        // height; the empty text gives just 22.
        EXPECT_EQ(lookAndFeel.getTextButtonWidthToFitText(button, 22), font.getStringWidth(text) + 22) << text;
    }
}

TEST_F(LookAndFeelTest, ProgressBarFillsItsShareOverTheBackground)
{
    // ProgressBar needs a double to watch. The progress is passed straight to drawProgressBar
    // instead.
    double unused = 0.0;
    juce::ProgressBar bar(unused);
    // Makes findColour on the bar fall back to this look and feel's colours; it is detached at the
    // end, before the bar goes out of scope.
    bar.setLookAndFeel(&lookAndFeel);
    const juce::uint32 background = 0xFF000000, foreground = 0xFF27AAE1;

    struct Case
    {
        double progress;
        int filled;
    };
    // The filled width is the progress times 101, rounded down. 0.5 gives 50.5, so 50 columns;
    // 0.999 gives 100.9, so 100; 1.0 fills all 101. Both 0 and the negative indeterminate value
    // fill nothing.
    for (const auto& c : { Case { 0.5, 50 }, Case { 1.0, 101 }, Case { 0.0, 0 }, Case { 0.999, 100 },
                           Case { -1.0, 0 } /* indeterminate */ })
    {
        juce::Image image(juce::Image::ARGB, 101, 8, true);
        {
            // Scoped so that drawing is finished before the pixels are read.
            juce::Graphics g(image);
            // "50%" is passed as the text, yet the pixel check below leaves no room for it to
            // appear.
            lookAndFeel.drawProgressBar(g, bar, 101, 8, c.progress, "50%");
        }
        // Filled from the left, the background after it; every row alike: no text, no outline.
        for (int x = 0; x < 101; ++x)
            for (int y = 0; y < 8; ++y)
                EXPECT_EQ(argbAt(image, x, y), x < c.filled ? foreground : background)
                    << c.progress << " at " << x << ", " << y;
    }

    // Colours set on the bar win over the look and feel's.
    bar.setColour(juce::ProgressBar::foregroundColourId, juce::Colours::orange);
    juce::Image image(juce::Image::ARGB, 10, 3, true);
    {
        juce::Graphics g(image);
        lookAndFeel.drawProgressBar(g, bar, 10, 3, 0.5, {});
    }
    // At 0.5, the 10-wide bar fills columns 0 to 4: x 4 is the last orange one and x 5 the first
    // background one.
    EXPECT_EQ(argbAt(image, 4, 1), juce::Colours::orange.getARGB());
    EXPECT_EQ(argbAt(image, 5, 1), background);
    bar.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, SortColumnHeaderIsWhiteWithAnArrowAtItsRightEnd)
{
    // Three 100-wide columns span x 0 to 300; column 2, the sort column, covers x 100 to 200.
    juce::TableHeaderComponent header;
    header.setLookAndFeel(&lookAndFeel);
    header.addColumn("DR", 1, 100);
    header.addColumn("Peak", 2, 100);
    header.addColumn("LUFS", 3, 100);
    header.setSize(360, 24); // the last 60 pixels show the bare header background

    for (bool forwards : { true, false })
    {
        header.setSortColumnId(2, forwards);
        const auto image = header.createComponentSnapshot(header.getLocalBounds(), true, 1.0f);
        // Counts pixels darker than half brightness in row y, from fromX up to but not including
        // toX.
        const auto darkIn = [&image](int y, int fromX, int toX)
        {
            int n = 0;
            for (int x = fromX; x < toX; ++x)
                n += image.getPixelAt(x, y).getBrightness() < 0.5f ? 1 : 0;
            return n;
        };

        // The other cells keep the header's background, away from their text and dividers,
        // and have no arrow.
        for (int x : { 60, 90, 260, 290 })
            EXPECT_EQ(argbAt(image, x, 3), argbAt(image, 330, 3)) << forwards << " at " << x;
        // Row 23, the bottom line, is left out. These spans lie inside columns 1 and 3 and must
        // hold no dark pixel.
        for (int y = 0; y < 23; ++y)
            EXPECT_EQ(darkIn(y, 40, 98) + darkIn(y, 250, 298), 0) << forwards << " row " << y;

        // The sort cell: white down to the header's bottom line, between its text and arrow.
        for (int y = 0; y < 23; ++y)
            for (int x : { 100, 150, 170, 180, 198 })
                EXPECT_EQ(argbAt(image, x, y), 0xFFFFFFFFu) << forwards << " at " << x << ", " << y;
        // Row 23 of the sort cell matches the bare header at x 330, so the white stops above the
        // bottom line.
        EXPECT_EQ(argbAt(image, 150, 23), argbAt(image, 330, 23)) << forwards;

        // The arrow (0x99000000 over white) lies in the cell's rightmost half-height square, which
        // is x 184 to 196 once the cell's 4-pixel margin is taken off; wide at its base and narrow
        // at its tip, pointing up when sorted forwards.
        int firstRow = -1, lastRow = -1;
        for (int y = 0; y < 23; ++y)
        {
            // Every dark pixel in the cell's right half lies within x 184 to 196.
            EXPECT_EQ(darkIn(y, 150, 200), darkIn(y, 184, 196)) << forwards << " row " << y;
            if (darkIn(y, 184, 196) > 0)
            {
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
        }
        // The arrow must span at least four rows, so comparing its first and last rows means
        // something.
        ASSERT_GE(lastRow - firstRow, 3) << forwards;
        // Sorted forwards, the top row has fewer dark pixels than the bottom row, so the tip
        // points up; sorted backwards, it is the reverse.
        if (forwards)
            EXPECT_LT(darkIn(firstRow, 184, 196), darkIn(lastRow, 184, 196));
        else
            EXPECT_GT(darkIn(firstRow, 184, 196), darkIn(lastRow, 184, 196));
    }
    header.setLookAndFeel(nullptr);
}

namespace
{
// sRGB relative luminance: each channel is linearised, by a straight division below 0.03928 and by
// a power curve above it, then weighted by how bright each primary looks.
double relativeLuminance(juce::Colour c)
{
    const auto channel = [](juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

double contrast(juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter luminance over the darker, each plus 0.05, so the ratio runs from 1 for equal
    // colours to 21 for black on white.
    return (juce::jmax(la, lb) + 0.05) / (juce::jmin(la, lb) + 0.05);
}

// The colour of the drawn pixel in the area that differs most from the background.
juce::Colour strongestInk(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    // Starts at the background itself, with contrast 1, so an area with no ink returns the
    // background and fails any threshold above 1.
    auto best = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (contrast(image.getPixelAt(x, y), background) > contrast(best, background))
                best = image.getPixelAt(x, y);
    return best;
}
} // namespace

TEST_F(LookAndFeelTest, FileDialogSizesAndDatesAreReadable)
{
    juce::TimeSliceThread thread("listing");
    // There is no filter and no directory; the row is drawn directly, not from the list's
    // contents.
    juce::DirectoryContentsList contents(nullptr, thread);
    juce::FileListComponent list(contents);
    list.setLookAndFeel(&lookAndFeel);
    // Read after the look and feel is set, so it is the colour the list would really use.
    const auto background = list.findColour(juce::ListBox::backgroundColourId);

    for (const bool selected : { false, true })
    {
        const int width = 600, height = 20;
        juce::Image row(juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g(row);
            const auto fill =
                selected ? list.findColour(juce::DirectoryContentsDisplayComponent::highlightColourId) : background;
            // The row is painted with the plain or highlighted fill first, so readability is
            // measured against what a real row shows.
            g.fillAll(fill);
            lookAndFeel.drawFileBrowserRow(g, width, height, juce::File(), "Song.wav", nullptr, "42.1 MB",
                                           "12 Dec 2026 3:04pm", false, selected, 0, list);
        }
        // Sampled near the right end, past the date area, so it is the fill behind the text.
        const auto rowBackground = row.getPixelAt(width - 2, 1);
        // The areas where the size text and the date text are expected in a 600-wide row: x 420 to
        // 480 and x 480 to 592.
        for (const auto& area : { juce::Rectangle<int>(420, 0, 60, height), juce::Rectangle<int>(480, 0, 112, height) })
        {
            const auto ink = strongestInk(row, area, rowBackground);
            // The strongest ink must reach at least 4.5 to 1 against the row's fill.
            EXPECT_GE(contrast(ink, rowBackground), 4.5)
                << selected << " " << area.toString() << " " << ink.toDisplayString(true);
        }
    }
    list.setLookAndFeel(nullptr);
}
