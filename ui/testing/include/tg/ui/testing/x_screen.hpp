// The dialogs as the X server shows them, for their tests on screen: the
// pixels read back from the server, and the pointer moved and clicked through
// the server (its XTEST extension), so that the toolkit receives the events
// an operator's mouse would give. Call on the thread that runs the toolkit,
// while the window is shown.
#pragma once

#include "tg/ui/canvas.hpp"

class Fl_Window;

namespace tg::ui::testing {

// The window's rectangle as the screen shows it now, read from the root
// window once the server has carried out every drawing request sent so far:
// what covers the window is what is seen. The toolkit first draws what it
// has been asked to redraw, unless drawPending is false: then the screen is
// read as the program left it. An empty canvas when the window is not shown.
Canvas ScreenOfWindow(Fl_Window& window, bool drawPending = true);

// Moves the pointer to (x, y) of the window. False when the server has no
// XTEST extension or the window is not shown.
bool PointerTo(Fl_Window& window, int x, int y);

// Moves the pointer to (x, y) of the window and presses and releases the
// first button there. False as PointerTo.
bool ClickAt(Fl_Window& window, int x, int y);

// Pixels of the rectangle (clipped to the canvas) whose luminance is below
// `below`: the ink of a label, a frame or a picture.
int DarkPixels(const Canvas& canvas, Rect r, int below);
// Pixels of the rectangle whose luminance is above `above`.
int LightPixels(const Canvas& canvas, Rect r, int above);

}  // namespace tg::ui::testing
