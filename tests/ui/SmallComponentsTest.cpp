// The DR badge, the progress bar and the separator line, drawn off screen.
#include "ui/DRNumber.h"
#include "ui/SeparatorLine.h"
#include "ui/SimpleProgressBar.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Pixels of the snapshot that are not transparent, and how many of those are white.
struct Coverage
{
    int drawn = 0;
    int white = 0;
};

Coverage coverageOf(juce::Component& component)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    Coverage c;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getAlpha() > 0)
            {
                ++c.drawn;
                c.white += pixel.getRed() == 255 && pixel.getGreen() == 255 && pixel.getBlue() == 255 ? 1 : 0;
            }
        }
    return c;
}

juce::Image snapshotOf(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

bool takesClicks(const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks(self, children);
    return self || children;
}

int filledColumns(juce::Component& component)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    int columns = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        columns += image.getPixelAt(x, image.getHeight() / 2).getAlpha() > 0 ? 1 : 0;
    return columns;
}
} // namespace

TEST(DRNumber, ShowsThePlainMarkOrTheNumberedBadge)
{
    GUI::DRNumber badge;
    badge.setSize(50, 50);
    const auto* plain = badge.getCurrent();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(badge.isOpaque());
    EXPECT_FALSE(takesClicks(badge));

    const auto plainCoverage = coverageOf(badge);
    const auto plainImage = snapshotOf(badge);
    EXPECT_GT(plainCoverage.drawn, 200); // the frame alone is 4 x 46 pixels on each side
    // More than half of the drawn pixels must be pure white, so the plain mark is white on
    // transparent rather than a dark shape.
    EXPECT_GT(plainCoverage.white, plainCoverage.drawn / 2);

    // Collects every badge Drawable seen so far; a repeat makes insert's second member false, so
    // each value from 2 to 14 must give a Drawable unlike the plain one and unlike each other.
    std::set<const juce::Drawable*> badges { plain };
    for (int n = 2; n <= 14; ++n)
    {
        badge.setValue(n);
        EXPECT_TRUE(badges.insert(badge.getCurrent()).second) << n;
        EXPECT_FALSE(sameImage(snapshotOf(badge), plainImage)) << n;
    }
    // Zero is not a numbered value, so setting it goes back to the very same plain Drawable
    // pointer.
    badge.setValue(0);
    EXPECT_EQ(badge.getCurrent(), plain);
    for (const auto* svg : { &GUI::drBadgeSvg, &GUI::drNumberBadgeSvgs[0], &GUI::drNumberBadgeSvgs[12] })
    {
        EXPECT_TRUE(svg->contains("fill=\"#fff\""));
        EXPECT_FALSE(svg->contains("#000"));
    }
    // Index 12 holds the badge for 14, which fits an index of value minus two, as the loop from 2
    // to 14 covers thirteen badges.
    EXPECT_TRUE(GUI::drNumberBadgeSvgs[12].contains(">14<"));

    // Stretched to the component, not kept square: the frame reaches every edge.
    badge.setSize(100, 20);
    const auto image = badge.createComponentSnapshot(badge.getLocalBounds(), true, 1.0f);
    // The four points are the midpoints of the left, right, top and bottom edges of the 100 by 20
    // component.
    for (auto [x, y] : { std::pair { 0, 10 }, std::pair { 99, 10 }, std::pair { 50, 0 }, std::pair { 50, 19 } })
        EXPECT_GT(image.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
}

TEST(DRNumber, BadgeForAFilesDynamicRange)
{
    struct Case
    {
        double dr;
        int badge;
    };
    // Halves round to the even neighbour: 1.5 gives 2, 8.5 gives 8, 9.5 gives 10, 14.5 gives 14. A
    // result below 2 (1.2 rounds to 1), above 14 (15.5 rounds to 16), zero or negative gives 0,
    // the plain mark.
    for (const auto& c : { Case { 1.5, 2 }, Case { 14.5, 14 }, Case { 15.5, 0 }, Case { 1.2, 0 }, Case { 8.49, 8 },
                           Case { 8.5, 8 }, Case { 9.5, 10 }, Case { 0.0, 0 }, Case { -3.0, 0 } })
        EXPECT_EQ(GUI::DRNumber::badgeFor(c.dr), c.badge) << c.dr;
}

TEST(SimpleProgressBar, FillsItsShareFromTheLeftAndHoldsOutOfRangeValues)
{
    GUI::SimpleProgressBar bar;
    // A bar built with no size set is 70 by 15.
    EXPECT_EQ(bar.getWidth(), 70);
    EXPECT_EQ(bar.getHeight(), 15);
    EXPECT_FALSE(bar.isOpaque());
    bar.setColour(juce::ProgressBar::foregroundColourId, juce::Colours::orange);

    struct Case
    {
        double progress;
        double held;
        int columns;
    };
    // held shows values clamped to 0 through 1; columns is the held share of 70, cut down: 0.5
    // gives 35, while 0.999 gives 69.93 and only 69 columns, so the 70th column stays empty rather
    // than partly drawn.
    for (const auto& c :
         { Case { 0.5, 0.5, 35 }, Case { 1.7, 1.0, 70 }, Case { -0.2, 0.0, 0 }, Case { 0.999, 0.999, 69 } })
    {
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.getProgress(), c.held) << c.progress;
        EXPECT_EQ(filledColumns(bar), c.columns) << c.progress;
    }
}

TEST(SeparatorLine, IsLightGreyAndLetsClicksThrough)
{
    GUI::SeparatorLine line;
    line.setSize(10, 1);
    const auto image = line.createComponentSnapshot(line.getLocalBounds(), true, 1.0f);
    // The line fills all of its 10 by 1 bounds, so the middle pixel must be exactly opaque light
    // grey.
    EXPECT_EQ(image.getPixelAt(5, 0).getARGB(), juce::Colours::lightgrey.getARGB());
    EXPECT_FALSE(takesClicks(line));
}
