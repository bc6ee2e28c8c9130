// A window's picture as a canvas, for screenshots of the dialogs.
#pragma once

#include <FL/Enumerations.H>

#include "tg/ui/canvas.hpp"

class Fl_Window;

namespace tg::ui::fltk {

// Draws window off screen on a background of the given colour and returns
// what it drew, the window's size; a blank canvas when the toolkit gives no
// RGB picture. Call on the thread that runs the window.
Canvas CaptureWindow(Fl_Window& window, Fl_Color background);

}  // namespace tg::ui::fltk
