// The enrolment dialog's controls on screen, for its tests on Xvfb:
// found by their control ids, clicked at their middle through the X server
// as a mouse's click, whether the live preview shows a frame, and the
// store's state of a position through the exports; and the fixture of such
// a test.
#pragma once

#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <cstdint>
#include <string>

#include "QORVI_AFIS.h"
#include "qorvi.h"
#include "tg/ui/testing/screen_script.hpp"
#include "tg/ui/testing/screen_test.hpp"
#include "tg/ui/testing/x_screen.hpp"

namespace tg::enrollment::dialog::testing {

inline constexpr int kStart = 2019, kNext = 2020, kAcquire = 2003, kStop = 2005, kDelete = 2006, kClose = 1,
                     kCancel = 2;
inline constexpr int kContrastNormal = 2021, kContrastAutomatic = 2022, kContrastMaximum = 2023;

inline Fl_Window* Dialog() { return Fl::first_window(); }

// The live preview on screen shows a frame: at least this many pixels of
// ridges (darker than this) in its area.
inline constexpr ui::Rect kPreviewArea{571, 15, 500, 500};
inline constexpr int kFramePixels = 2000, kRidgeLuminance = 80;

inline bool ShowsLiveFrame() {
  const ui::Canvas screen = ui::testing::ScreenOfWindow(*Dialog());
  return ui::testing::DarkPixels(screen, kPreviewArea, kRidgeLuminance) > kFramePixels;
}

// The dialog's control with the control id (its user_data), shown or not.
inline Fl_Widget* Control(int id) {
  Fl_Window* w = Dialog();
  if (!w) return nullptr;
  for (int i = 0; i < w->children(); ++i) {
    Fl_Widget* c = w->child(i);
    if (c->callback() && reinterpret_cast<intptr_t>(c->user_data()) == id) return c;
  }
  return nullptr;
}

inline bool Usable(int id) {
  Fl_Widget* b = Control(id);
  return b && b->visible() && b->active();
}

// A click at the middle of the control, through the X server as a mouse's.
inline bool Click(int id) {
  if (!Usable(id)) return false;
  Fl_Widget* b = Control(id);
  return ui::testing::ClickAt(*Dialog(), b->x() + b->w() / 2, b->y() + b->h() / 2);
}

// Ends the dialog as closing its window does: what a script on screen does
// once a step of it never came.
inline void CloseDialog() {
  if (Fl_Window* w = Dialog()) w->do_callback();
}

// A script of clicks in the dialog through the X server, and of what is
// seen, on the dialog's own event loop (ScreenScript), which gives up by
// closing the dialog.
struct DialogScript : ui::testing::ScreenScript {
  DialogScript() : ScreenScript(&CloseDialog) {}
};

// Runs the dialog with the script started, looking every `every` seconds;
// the script ends with the dialog, also when it throws.
template <typename RunDialog>
auto RunScripted(DialogScript& script, RunDialog run, double every = 0.02) {
  struct Ending {
    DialogScript& script;
    ~Ending() { script.End(); }
  } ending{script};
  script.Start(every);
  return run();
}

// The store's state of an AfisPosition (-1 when refused).
inline int State(int position) {
  int state = -1, quality = 0;
  Qorvi_AFIS_GetFingerprintImage(position, &state, &quality, nullptr);
  return state;
}

// A test on screen: skipped without a display (failed under CI); the
// simulated devices prepared, the SDK initialised and the store empty, as an
// application has them before its dialog, and the SDK ended after.
struct DialogOnScreen : ::testing::Test {
  virtual void PrepareDevices() {}
  void SetUp() override {
    TG_SKIP_WITHOUT_DISPLAY();
    PrepareDevices();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
    sdkStarted = true;
    Qorvi_AFIS_ResetImageBuffers();
  }
  void TearDown() override {
    if (!sdkStarted) return;
    Qorvi_AFIS_ResetImageBuffers();
    Qorvi_End();
  }
  bool sdkStarted = false;
};

}  // namespace tg::enrollment::dialog::testing
