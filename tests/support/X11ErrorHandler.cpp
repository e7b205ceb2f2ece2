// Kept apart from JUCE: Xlib's Font, Drawable and Window clash with JUCE's names.
#include "X11ErrorHandler.h"

#include <X11/Xlib.h>

void installLenientX11ErrorHandler()
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

bool isX11DisplayAvailable()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}
