// What the window manager needs to know of our top-level windows: a minimum size that holds for
// the content whatever frame the window manager draws around it, and the title as task bars and
// pagers read it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace GUI
{
// JUCE applies size limits to the window with its native frame, so a minimum size meant for the
// content would shrink by the frame. This keeps the content itself at least as large as given.
class ContentSizeLimits : public juce::ComponentBoundsConstrainer
{
public:
    ContentSizeLimits(juce::ResizableWindow& window, int minimumContentWidth, int minimumContentHeight);

    // Takes in the window's present frame; true when the limits changed.
    bool refresh();

    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

private:
    juce::ResizableWindow& window;
    const int minimumContentWidth, minimumContentHeight;
};

// Sets _NET_WM_NAME (and _NET_WM_ICON_NAME) to the window's name in UTF-8: JUCE sets only the
// old WM_NAME, which task bars and wmctrl do not show. Does nothing without a native window.
void publishWindowTitle(juce::Component& window);

// The frame the window manager drew around the window (_NET_FRAME_EXTENTS); nothing before the
// window was framed.
std::optional<juce::BorderSize<int>> windowManagerFrame(juce::Component& window);
} // namespace GUI
