// The logo and the settings gear: embedded drawings, white on transparent.
#include "ui/Artwork.h"

#include <gtest/gtest.h>

namespace
{
// The image starts cleared, so every pixel the drawing leaves alone stays at alpha 0. stretchToFit
// scales the drawing to fill both the width and the height, whatever its own aspect.
juce::Image render(const juce::Drawable& drawable, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    drawable.drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height),
                        juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

// Tallies what coverageOf finds in a rendered image. opaque and white only count pixels that are
// already counted in drawn.
struct Coverage
{
    int drawn = 0;  // pixels not fully transparent
    int opaque = 0; // fully covered pixels
    int white = 0;  // pixels whose colour is white, at any alpha
    // Smallest rectangle holding every drawn pixel; it stays empty when nothing is drawn.
    juce::Rectangle<int> bounds;
};

Coverage coverageOf(const juce::Image& image)
{
    Coverage c;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getAlpha() == 0)
                continue;
            ++c.drawn;
            c.opaque += pixel.getAlpha() == 0xff ? 1 : 0;
            // A channel of 0xfe still counts, so a pixel one step below full white passes.
            c.white += pixel.getRed() >= 0xfe && pixel.getGreen() >= 0xfe && pixel.getBlue() >= 0xfe ? 1 : 0;
            // The first drawn pixel starts the rectangle, and each later one widens it by union.
            c.bounds =
                c.drawn == 1 ? juce::Rectangle<int>(x, y, 1, 1) : c.bounds.getUnion(juce::Rectangle<int>(x, y, 1, 1));
        }
    return c;
}
} // namespace

// Worked shares: the logo's 172 by 30 place is 5160 pixels, so more than 774 and fewer than 2580
// of them must be drawn; the gear's 484 pixels need more than about 194 and fewer than about 388.
TEST(Artwork, LogoAndGearAreWhiteOnTransparentAndFillTheirPlaces)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<juce::Drawable> drawable;
        int width, height;
        float minShare, maxShare; // of the area that is covered
        int minOpaquePercent;     // of the covered pixels: thin lettering has more soft edges
    };
    Case cases[] = { { "logo", GUI::createLogoDrawable(), 172, 30, 0.15f, 0.5f, 35 },
                     { "gear", GUI::createGearDrawable(), 22, 22, 0.4f, 0.8f, 60 } };
    for (auto& c : cases)
    {
        ASSERT_NE(c.drawable, nullptr) << c.name;
        const auto image = render(*c.drawable, c.width, c.height);
        const auto coverage = coverageOf(image);
        const float area = (float) (c.width * c.height);

        EXPECT_EQ(coverage.white, coverage.drawn) << c.name;
        // Compared in integers to avoid division: with 200 drawn gear pixels, at least 120 must be
        // fully opaque.
        EXPECT_GE(coverage.opaque * 100, coverage.drawn * c.minOpaquePercent) << c.name;
        EXPECT_GT((float) coverage.drawn / area, c.minShare) << c.name;
        EXPECT_LT((float) coverage.drawn / area, c.maxShare) << c.name;
        // The drawing uses its whole place, with at most a small margin.
        EXPECT_LE(coverage.bounds.getX(), 3) << c.name;
        // For the gear, the right edge must reach at least 19 of its 22 columns.
        EXPECT_GE(coverage.bounds.getRight(), c.width - 3) << c.name;
        EXPECT_LE(coverage.bounds.getY(), 3) << c.name;
        EXPECT_GE(coverage.bounds.getBottom(), c.height - 3) << c.name;
    }
}

TEST(Artwork, GearHasAHoleInItsMiddle)
{
    const auto gear = GUI::createGearDrawable();
    ASSERT_NE(gear, nullptr);
    const auto image = render(*gear, 24, 24);
    // The centre at 12, 12 and the corner stay clear, while the pixel 5 to the left of the centre
    // is fully covered.
    EXPECT_EQ(image.getPixelAt(12, 12).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(7, 12).getAlpha(), 0xff); // the ring around the hole
}

TEST(Artwork, TheGearsHoverImageIsLightGrey)
{
    const auto normal = GUI::createGearDrawable();
    auto hover = GUI::createGearDrawable();
    ASSERT_NE(hover, nullptr);
    // replaceColour returns true only when it found some white and swapped it.
    EXPECT_TRUE(hover->replaceColour(juce::Colours::white, juce::Colour(0xffd3d3d3)));

    const auto normalImage = render(*normal, 22, 22);
    const auto hoverImage = render(*hover, 22, 22);
    int changed = 0, grey = 0, opaque = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 22; ++x)
        {
            const auto before = normalImage.getPixelAt(x, y), after = hoverImage.getPixelAt(x, y);
            EXPECT_EQ(before.getAlpha(), after.getAlpha()) << x << ", " << y; // same shape
            changed += before != after ? 1 : 0;
            if (after.getAlpha() == 0xff)
            {
                ++opaque;
                // Only fully opaque pixels must be exactly the grey, since soft edges blend and
                // cannot match it exactly.
                grey += after.getARGB() == 0xffd3d3d3 ? 1 : 0;
            }
        }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(grey, opaque);
    // Every drawn pixel must change, so no part of the gear is drawn in any colour but white.
    EXPECT_EQ(changed, coverageOf(normalImage).drawn);
}
