// JUCE's X11 declarations, for the one window property it does not set itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/WindowSizing.h"

namespace GUI
{
// Until refresh adds a frame, the minimum is the content minimum alone.
ContentSizeLimits::ContentSizeLimits(juce::ResizableWindow& w, int minimumWidth, int minimumHeight)
    : window(w), minimumContentWidth(minimumWidth), minimumContentHeight(minimumHeight)
{
    setMinimumSize(minimumWidth, minimumHeight);
}

bool ContentSizeLimits::refresh()
{
    // The frame is the window's content border plus, when the peer reports one, the window
    // manager's frame, summed side by side; a 20-pixel top border and a 4-pixel native top give a
    // top of 24.
    auto frame = window.getContentComponentBorder();
    if (auto* peer = window.getPeer())
        if (const auto nativeFrame = peer->getFrameSizeIfPresent())
            frame = { frame.getTop() + nativeFrame->getTop(), frame.getLeft() + nativeFrame->getLeft(),
                      frame.getBottom() + nativeFrame->getBottom(), frame.getRight() + nativeFrame->getRight() };

    // Example: a 400x300 content minimum with 4-pixel sides, a top of 24 and a bottom of 4 gives a
    // minimum of 408 by 328.
    const int width = minimumContentWidth + frame.getLeftAndRight();
    const int height = minimumContentHeight + frame.getTopAndBottom();
    // When nothing changed the constrainer is left untouched, so the calls from checkBounds cost
    // only the frame lookup.
    if (width == getMinimumWidth() && height == getMinimumHeight())
        return false;
    setMinimumSize(width, height);
    return true;
}

void ContentSizeLimits::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                    const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                    bool isStretchingBottom, bool isStretchingRight)
{
    // The frame is measured again on every bounds check, so a frame drawn or changed after the
    // window appears is already counted in the limits the base class applies next.
    refresh();
    juce::ComponentBoundsConstrainer::checkBounds(bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                  isStretchingBottom, isStretchingRight);
}

// Returns at once when there is no peer, no X window system instance or no display;
// getInstanceWithoutCreating does not start one.
void publishWindowTitle(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    auto* display = system->getDisplay();
    // The peer's native handle is the X window id; it passes through pointer_sized_uint to reach
    // ::Window.
    const auto handle = (::Window)(juce::pointer_sized_uint) peer->getNativeHandle();
    const auto title = window.getName().toStdString();
    // The lock is held across interning and both property writes, so no other JUCE code uses the
    // display in between.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto utf8 = x->xInternAtom(display, "UTF8_STRING", False);
    // Both properties receive the same UTF-8 bytes in format 8, with the byte count as their
    // length; PropModeReplace overwrites any earlier title.
    for (const auto* property : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        x->xChangeProperty(display, handle, x->xInternAtom(display, property, False), utf8, 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(title.data()), (int) title.size());
    // Flushing sends the new title to the server at once instead of leaving it queued in Xlib.
    x->xFlush(display);
#else
    juce::ignoreUnused(window);
#endif
}

// The same absent peer, system or display gives no frame here.
std::optional<juce::BorderSize<int>> windowManagerFrame(juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return std::nullopt;

    auto* x = juce::X11Symbols::getInstance();
    auto* display = system->getDisplay();
    const auto handle = (::Window)(juce::pointer_sized_uint) peer->getNativeHandle();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const auto extents = x->xInternAtom(display, "_NET_FRAME_EXTENTS", False);
    std::optional<juce::BorderSize<int>> frame;
    // Asks for exactly four 32-bit CARDINALs; an unset property, another format or fewer values
    // leave the result empty. Xlib returns format-32 data as longs, hence the long cast below.
    if (x->xGetWindowProperty(display, handle, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining,
                              &data)
            == Success
        && data != nullptr && format == 32 && count == 4)
    {
        const auto* values = reinterpret_cast<const long*>(data); // left, right, top, bottom
        // BorderSize takes top, left, bottom, right, so the indices are picked as 2, 0, 3, 1.
        frame = juce::BorderSize<int>((int) values[2], (int) values[0], (int) values[3], (int) values[1]);
    }
    // The data is freed whether or not its values were used.
    if (data != nullptr)
        x->xFree(data);
    return frame;
#else
    juce::ignoreUnused(window);
    return std::nullopt;
#endif
}
} // namespace GUI
