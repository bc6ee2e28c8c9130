#include "tg/ui/testing/x_screen.hpp"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tg::ui::testing {
namespace {

// The window's top-left corner on the root window.
bool RootOrigin(Fl_Window& window, int* x, int* y) {
  if (!fl_display || !window.shown()) return false;
  ::Window child = 0;
  return XTranslateCoordinates(fl_display, fl_xid(&window), RootWindow(fl_display, fl_screen), 0, 0, x, y, &child);
}

// One 8-bit channel of a pixel under a visual's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

template <typename Test>
int CountPixels(const Canvas& canvas, Rect r, Test test) {
  int n = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, canvas.Height()); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, canvas.Width()); ++x) {
      const Rgb c = canvas.At(x, y);
      n += test((299 * c.r + 587 * c.g + 114 * c.b) / 1000);
    }
  }
  return n;
}

bool HasXTest() {
  int event = 0, error = 0, major = 0, minor = 0;
  return fl_display && XTestQueryExtension(fl_display, &event, &error, &major, &minor);
}

}  // namespace

Canvas ScreenOfWindow(Fl_Window& window, bool drawPending) {
  int x = 0, y = 0;
  if (drawPending) Fl::flush();
  if (!RootOrigin(window, &x, &y)) return {};
  XSync(fl_display, False);
  // The part of the window that lies on the screen.
  const int screenW = DisplayWidth(fl_display, fl_screen), screenH = DisplayHeight(fl_display, fl_screen);
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + window.w(), screenW), y1 = std::min(y + window.h(), screenH);
  Canvas canvas(window.w(), window.h());
  if (x1 <= x0 || y1 <= y0) return canvas;
  XImage* image = XGetImage(fl_display, RootWindow(fl_display, fl_screen), x0, y0, unsigned(x1 - x0), unsigned(y1 - y0),
                            AllPlanes, ZPixmap);
  if (!image) return {};
  for (int row = 0; row < y1 - y0; ++row) {
    for (int col = 0; col < x1 - x0; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      canvas.Set(x0 - x + col, y0 - y + row,
                 {Channel(p, image->red_mask), Channel(p, image->green_mask), Channel(p, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return canvas;
}

bool PointerTo(Fl_Window& window, int x, int y) {
  int rx = 0, ry = 0;
  if (!HasXTest() || !RootOrigin(window, &rx, &ry)) return false;
  XTestFakeMotionEvent(fl_display, fl_screen, rx + x, ry + y, CurrentTime);
  XFlush(fl_display);
  return true;
}

bool ClickAt(Fl_Window& window, int x, int y) {
  if (!PointerTo(window, x, y)) return false;
  XTestFakeButtonEvent(fl_display, 1, True, CurrentTime);
  XTestFakeButtonEvent(fl_display, 1, False, CurrentTime);
  XFlush(fl_display);
  return true;
}

int DarkPixels(const Canvas& canvas, Rect r, int below) {
  return CountPixels(canvas, r, [below](int luminance) { return luminance < below; });
}

int LightPixels(const Canvas& canvas, Rect r, int above) {
  return CountPixels(canvas, r, [above](int luminance) { return luminance > above; });
}

}  // namespace tg::ui::testing
