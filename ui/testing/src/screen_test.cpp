#include "tg/ui/testing/screen_test.hpp"

#include <X11/Xlib.h>
#include <strings.h>

#include <cstdlib>

namespace tg::ui::testing {

std::string NoDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    return std::getenv("TG_NO_XVFB") ? "$DISPLAY is not set, and xvfb-run is not installed"
                                     : "$DISPLAY is not set (run under xvfb-run)";
  }
  // The connection stays open: a server whose last client goes may reset,
  // and refuse the toolkit's connection made a moment later while it does.
  static std::string answered;
  static Display* connection = nullptr;
  if (connection && answered == name) return "";
  Display* display = XOpenDisplay(name);
  if (!display) return std::string("the display \"") + name + "\" does not answer";
  if (connection) XCloseDisplay(connection);
  connection = display;
  answered = name;
  return "";
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::string(ci) != "0" && strcasecmp(ci, "false") != 0;
}

}  // namespace tg::ui::testing
