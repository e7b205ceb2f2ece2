// For test binaries that show windows. Outside a JUCEApplication JUCE keeps Xlib's default error
// handler, which ends the process on the first harmless error a bare X server reports (BadAtom
// when a window is created on Xvfb without a window manager).
#pragma once

// Makes every X error non-fatal for the rest of the process. Call before the first window.
void installLenientX11ErrorHandler();

// Whether an X display can be opened at all: tests that show windows skip without one.
bool isX11DisplayAvailable();
