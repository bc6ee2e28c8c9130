// Windows the program shows through another toolkit (the desktop's file
// chooser), which the dialogs' tests cannot reach through FLTK's widgets:
// found, looked at and typed into through the X server, on a connection of
// their own, so that a thread other than the one running the dialogs can
// answer them while the other toolkit's loop holds that thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tg/ui/canvas.hpp"

namespace tg::ui::testing {

class ForeignWindows {
 public:
  // Connects to the display of $DISPLAY.
  ForeignWindows();
  ~ForeignWindows();
  ForeignWindows(const ForeignWindows&) = delete;
  ForeignWindows& operator=(const ForeignWindows&) = delete;

  // False without a display or the server's XTEST extension.
  bool Usable() const { return xtest_; }

  // The top-level windows mapped now (menus and other windows that bypass
  // a window manager left out), and their titles.
  std::vector<unsigned long> Shown();
  std::string Title(unsigned long window);
  // The first mapped top-level window with this title; 0 when none.
  unsigned long Find(const std::string& title);
  // The window as the screen shows it now (empty when it is not shown), and
  // whether it shows ink (its texts, its frames).
  Canvas Picture(unsigned long window);
  bool Drawn(unsigned long window);
  // Gives the window the keyboard and presses and releases the key through
  // the server, as a user typing.
  enum class Key { Return, Escape };
  bool Press(unsigned long window, Key key);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  bool xtest_ = false;
};

}  // namespace tg::ui::testing
