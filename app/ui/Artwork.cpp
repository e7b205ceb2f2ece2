/*
 * Parses the embedded logo and gear SVG data into new drawables on every call; the caller owns
 * each result.
 */
#include "Artwork.h"

#include <AmpliscanArtwork.h>

namespace GUI
{
std::unique_ptr<juce::Drawable> createLogoDrawable()
{
    return juce::Drawable::createFromImageData(AmpliscanArtwork::logo_svg, (size_t) AmpliscanArtwork::logo_svgSize);
}

std::unique_ptr<juce::Drawable> createGearDrawable()
{
    return juce::Drawable::createFromImageData(AmpliscanArtwork::gear_svg, (size_t) AmpliscanArtwork::gear_svgSize);
}
} // namespace GUI
