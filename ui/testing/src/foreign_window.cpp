#include "tg/ui/testing/foreign_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "tg/ui/testing/x_screen.hpp"

namespace tg::ui::testing {
namespace {

// One 8-bit channel of a pixel under a visual's mask.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  return uint8_t(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// A window can go away between the listing of the windows and a question
// about it: the error that answers on this connection is no failure. The
// server's errors on the program's own connections go to the handler that
// was there (the toolkits').
std::atomic<Display*> g_tolerated{nullptr};
std::atomic<XErrorHandler> g_next{nullptr};

int TolerateGoneWindows(Display* display, XErrorEvent* error) {
  if (display == g_tolerated.load()) return 0;
  const XErrorHandler next = g_next.load();
  return next ? next(display, error) : 0;
}

// The handler is set again before each use: a toolkit may set its own when
// it starts.
void Tolerate() {
  const XErrorHandler previous = XSetErrorHandler(TolerateGoneWindows);
  if (previous != TolerateGoneWindows) g_next = previous;
}

}  // namespace

struct ForeignWindows::Connection {
  Display* display = nullptr;
};

ForeignWindows::ForeignWindows() : connection_(std::make_unique<Connection>()) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return;
  Display* display = XOpenDisplay(name);
  if (!display) return;
  connection_->display = display;
  g_tolerated = display;
  int event = 0, error = 0, major = 0, minor = 0;
  xtest_ = XTestQueryExtension(display, &event, &error, &major, &minor);
}

ForeignWindows::~ForeignWindows() {
  if (!connection_->display) return;
  XCloseDisplay(connection_->display);
  g_tolerated = nullptr;
  const XErrorHandler current = XSetErrorHandler(g_next);
  if (current != TolerateGoneWindows) XSetErrorHandler(current);
}

std::vector<unsigned long> ForeignWindows::Shown() {
  std::vector<unsigned long> shown;
  Display* d = connection_->display;
  if (!d) return shown;
  Tolerate();
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput &&
        !a.override_redirect) {
      shown.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return shown;
}

std::string ForeignWindows::Title(unsigned long window) {
  char* name = nullptr;
  Display* d = connection_->display;
  if (!d) return {};
  Tolerate();
  if (!XFetchName(d, window, &name) || !name) return {};
  std::string title = name;
  XFree(name);
  return title;
}

unsigned long ForeignWindows::Find(const std::string& title) {
  for (unsigned long w : Shown()) {
    if (Title(w) == title) return w;
  }
  return 0;
}

Canvas ForeignWindows::Picture(unsigned long window) {
  XWindowAttributes a{};
  Display* d = connection_->display;
  if (!d) return {};
  Tolerate();
  if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable) return {};
  // What the screen shows of it, read from the root window.
  const ::Window root = DefaultRootWindow(d);
  int x = 0, y = 0;
  ::Window child = 0;
  if (!XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child)) return {};
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + a.width, DisplayWidth(d, DefaultScreen(d)));
  const int y1 = std::min(y + a.height, DisplayHeight(d, DefaultScreen(d)));
  if (x1 <= x0 || y1 <= y0) return {};
  XImage* image = XGetImage(d, root, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
  if (!image) return {};
  Canvas canvas(x1 - x0, y1 - y0);
  for (int row = 0; row < y1 - y0; ++row) {
    for (int col = 0; col < x1 - x0; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      canvas.Set(col, row, {Channel(p, image->red_mask), Channel(p, image->green_mask), Channel(p, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return canvas;
}

bool ForeignWindows::Drawn(unsigned long window) {
  const Canvas picture = Picture(window);
  return DarkPixels(picture, {0, 0, picture.Width(), picture.Height()}, 80) > 0;
}

bool ForeignWindows::Press(unsigned long window, Key key) {
  Display* d = connection_->display;
  if (!Usable()) return false;
  const KeyCode code = XKeysymToKeycode(d, key == Key::Return ? XK_Return : XK_Escape);
  if (!code) return false;
  Tolerate();
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  XSync(d, False);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  return true;
}

}  // namespace tg::ui::testing
