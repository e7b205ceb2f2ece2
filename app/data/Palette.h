// The window's colours as ARGB values, in one place that the look and feel and the drawings of
// the window-less core (the loudness graph) both reach.
#pragma once

#include <cstdint>

namespace Palette
{
constexpr std::uint32_t windowBackground = 0xFF505050;
constexpr std::uint32_t widgetBackground = 0xFF424242;
constexpr std::uint32_t menuBackground = 0xFF606060;
constexpr std::uint32_t outline = 0xFFA6A6A6;
constexpr std::uint32_t text = 0xFFFFFFFF;
constexpr std::uint32_t defaultFill = 0xFF21BA90;
constexpr std::uint32_t highlightedText = 0xFF000000;
constexpr std::uint32_t highlightedFill = 0xFFFFFFFF;
constexpr std::uint32_t menuText = 0xFFFFFFFF;

// The window's background at half its brightness: the header band and the graph's plot.
constexpr std::uint32_t panel = 0xFF282828;
// Progress, scroll bars and highlights.
constexpr std::uint32_t accentBlue = 0xFF27AAE1;
constexpr std::uint32_t lightBlue = 0xFFB1E0F4;
// The running file's progress strip.
constexpr std::uint32_t accentOrange = 0xFFF7941E;
// Buttons that start things ("Analyze", "Add All").
constexpr std::uint32_t actionBlue = 0xFF208FBE;
// Something the user should look at: true-peak overs.
constexpr std::uint32_t warningRed = 0xFFE8453C;
// The same on the light report view and the album view's rows: a note on a result.
constexpr std::uint32_t warningRedOnLight = 0xFFB3261E;
} // namespace Palette
