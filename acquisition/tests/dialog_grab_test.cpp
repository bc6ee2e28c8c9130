// Dialog grabs on screen: the FLTK grab dialog over the grab engine, on the
// driver of the simulated build, with a fake clock that moves one timer
// interval per tick. The DialogOnScreen cases look at the X server's pixels
// and click through the server as an operator does; their screenshots go to
// the build folder. Run on Xvfb; without a display the on-screen
// cases skip (fail under CI), and the WithoutDisplay cases check that a
// dialog grab then answers 13 at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "qorviscan.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"
#include "tg/acquisition/device_calls.hpp"
#include "tg/acquisition/dialog/fltk/grab_dialog_window.hpp"
#include "tg/acquisition/dialog/preview.hpp"
#include "tg/acquisition/driver_module.hpp"
#include "tg/acquisition/grab_dialog.hpp"
#include "tg/acquisition/grab_loop.hpp"
#include "tg/acquisition/scanner_channel.hpp"
#include "tg/platform/module_loader.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/ui/testing/screen_script.hpp"
#include "tg/ui/testing/screen_test.hpp"
#include "tg/ui/testing/x_screen.hpp"

namespace tg::acquisition::testing {
namespace {

using dialog::fltk::GrabDialogWindow;

using SimControls = sim::SimScannerControls;

const SimControls& Controls() {
  static const SimControls controls = sim::SimScannerControls_Load(SIM_DRIVER_LIBRARY);
  return controls;
}

struct DialogGrab : ::testing::Test {
  ModuleDriverLibrary driver{SIM_DRIVER_LIBRARY, nullptr};
  platform::FakeClock clock{1000};
  std::unique_ptr<LibraryState> lib = std::make_unique<LibraryState>(driver, clock);
  dialog::fltk::FltkGrabDialogRunner runner;
  EngineGrabDialog dialog{*lib, runner};
  std::vector<uint8_t> image = std::vector<uint8_t>(kContextImageCapacity);
  std::unique_ptr<analysis::FingerWorkContext> context = std::make_unique<analysis::FingerWorkContext>();
  analysis::AnalysisParams params{};
  float quality = -1.0f;
  const SimControls& sim = Controls();
  // What the test does after each tick, beyond moving the clock.
  std::function<void(GrabDialogWindow&)> onTick;

  void SetUp() override {
    TG_SKIP_WITHOUT_DISPLAY();
    ASSERT_NE(sim.reset, nullptr) << "the simulated build's driver " << SIM_DRIVER_LIBRARY;
    ASSERT_EQ(sim.reset(), SIMSCANNER_OK);
    analysis::WorkContext_Allocate(*context, image.data());
    analysis::Params_LoadDefaults(params);
    lib->dialog = &dialog;
    runner.SetObserver([this](GrabDialogWindow& w) {
      clock.Advance(kFrameTimerMs);
      if (onTick) onTick(w);
    });
  }
  void TearDown() override {
    UnbindScanner(*lib);
    analysis::WorkContext_Free(*context);
  }
  GrabRequest Request(int mode, float stableSeconds = 0.2f, float timeoutSeconds = 20.0f) {
    GrabRequest r;
    r.context = context.get();
    r.mode = mode;
    r.presenceThreshold = 20;
    r.params = &params;
    r.qualityOut = &quality;
    r.stableSeconds = stableSeconds;
    r.timeoutSeconds = timeoutSeconds;
    return r;
  }
  int Grab(int mode, float timeoutSeconds = 20.0f) {
    return Grab_Fingerprint(*lib, Request(mode, 0.2f, timeoutSeconds), GrabDialogPlacement{});
  }
};

bool IsStatusColour(ui::Rgb c) {
  return c == dialog::kStatusRed || c == dialog::kStatusGreen || c == dialog::kStatusOrange;
}

TEST_F(DialogGrab, CapturesAutomaticallyOnceAFingerIsSteady) {
  bool shot = false;
  int framesAtCapture = 0;
  onTick = [&](GrabDialogWindow& w) {
    const dialog::GrabDialogModel& m = w.Model();
    if (m.FramesShown() == 3) sim.setFinger(1);
    framesAtCapture = m.FramesShown();
    if (shot || m.PresenceBar().Position() <= 20) return;
    const ui::Canvas picture = w.Screenshot();
    const std::string path = std::string(TG_BINARY_DIR) + "/grab_dialog_mid_grab.png";
    ASSERT_TRUE(ui::SavePng(picture, path)) << path;
    const dialog::GrabDialogLayout& l = m.Layout();
    const ui::Rect square = l.Of(dialog::kIdStatusSquare);
    EXPECT_TRUE(IsStatusColour(picture.At(square.x + square.w / 2, square.y + square.h / 2)));
    // The finger's ridges: dark pixels in the middle of the preview.
    const ui::Rect preview = l.Of(dialog::kIdPreview);
    int dark = 0;
    for (int x = preview.x + 10; x < preview.x + preview.w - 10; ++x) {
      dark += picture.At(x, preview.y + preview.h / 2).r < 128;
    }
    EXPECT_GT(dark, 10);
    shot = true;
  };
  ASSERT_EQ(Grab(QORVISCAN_MODE_AUTOMATIC), QORVISCAN_OK);
  EXPECT_TRUE(shot);
  EXPECT_GE(framesAtCapture, 4);
  EXPECT_EQ(context->imageValid, 1u);
  EXPECT_EQ(context->width, 500);
  EXPECT_GT(quality, 0.0f);
  EXPECT_FALSE(lib->channel.channelOpen);
  EXPECT_FALSE(lib->grabActive);
}

TEST_F(DialogGrab, TheCancelButtonEndsTheGrabAsCancelled) {
  onTick = [](GrabDialogWindow& w) {
    if (w.Ticks() == 5) w.Press(dialog::kIdCancel);
  };
  EXPECT_EQ(Grab(QORVISCAN_MODE_AUTOMATIC), QORVISCAN_CANCELLED);
  EXPECT_EQ(context->imageValid, 0u);
  EXPECT_FALSE(lib->channel.channelOpen);
}

TEST_F(DialogGrab, NoFingerUntilTheTimeOut) {
  EXPECT_EQ(Grab(QORVISCAN_MODE_AUTOMATIC, 1.0f), QORVISCAN_TIMEOUT);
  EXPECT_EQ(context->imageValid, 0u);
}

TEST_F(DialogGrab, KeysDoNotPressTheButtons) {
  int framesAfterKeys = 0;
  onTick = [&](GrabDialogWindow& w) {
    if (w.Ticks() == 3) {
      w.TypeKey(FL_Enter);
      w.TypeKey(' ');
      w.TypeKey(FL_KP_Enter);
    }
    if (w.Ticks() == 6) {
      framesAfterKeys = w.Model().FramesShown();
      w.Press(dialog::kIdCancel);
    }
  };
  EXPECT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_CANCELLED);
  EXPECT_EQ(framesAfterKeys, 5);
}

TEST_F(DialogGrab, TheOperatorCapturesASupervisedGrab) {
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  std::string instruction;
  onTick = [&](GrabDialogWindow& w) {
    if (w.Ticks() == 4) {
      instruction = w.Model().Control(dialog::kIdInstruction).text;
      w.Press(dialog::kIdCapture);
    }
  };
  EXPECT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_OK);
  EXPECT_EQ(instruction, "You can press 'Capture' button");
  EXPECT_EQ(context->imageValid, 1u);
}

TEST_F(DialogGrab, ASimpleGrabNamesTheCurrentApplication) {
  std::string instruction, caption;
  bool presenceShown = true;
  onTick = [&](GrabDialogWindow& w) {
    instruction = w.Model().Control(dialog::kIdInstruction).text;
    caption = w.Model().Caption();
    presenceShown = w.Model().Control(dialog::kIdPresenceBar).visible;
    w.Press(dialog::kIdCancel);
  };
  lib->settings.language = 0;
  EXPECT_EQ(Grab_Simple(*lib, Request(QORVISCAN_MODE_ENROLMENT), nullptr, nullptr), QORVISCAN_CANCELLED);
  EXPECT_EQ(instruction, "current application");
  EXPECT_EQ(caption, "Acquisizione impronta (Registrazione)");
  EXPECT_FALSE(presenceShown);
}

TEST_F(DialogGrab, ACancelRequestFromAnotherThreadClosesTheDialog) {
  std::promise<void> running;
  std::future<void> started = running.get_future();
  onTick = [&](GrabDialogWindow& w) {
    if (w.Ticks() == 3) running.set_value();
  };
  std::thread other([&] {
    started.wait();
    dialog::fltk::RequestGrabDialogCancel();
  });
  EXPECT_EQ(Grab(QORVISCAN_MODE_SUPERVISED), QORVISCAN_CANCELLED);
  other.join();
}

// The dialog as the operator sees it: the X server's pixels of its window,
// and the mouse clicked through the server, so that the toolkit's own event
// path presses the buttons.

// A label on screen: at least this many pixels darker than this; a button's
// face: more than half of its rectangle lighter than this.
constexpr int kInkPixels = 12, kInkLuminance = 80, kFaceLuminance = 150;

// The screen as the dialog left it: nothing is drawn for it first.
ui::Canvas Screen() {
  Fl_Window* w = Fl::first_window();
  return w ? ui::testing::ScreenOfWindow(*w, false) : ui::Canvas{};
}

bool Click(const dialog::GrabDialogModel& m, int id) {
  Fl_Window* w = Fl::first_window();
  const ui::Rect r = m.Layout().Of(id);
  return w && ui::testing::ClickAt(*w, r.x + r.w / 2, r.y + r.h / 2);
}

// Pixels of the rectangle where the screen differs from the expected picture.
int Differing(const ui::Canvas& screen, const ui::Canvas& expected, ui::Rect r) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) n += !(screen.At(x, y) == expected.At(x, y));
  }
  return n;
}

// What is wrong on the screen with the controls the dialog shows now, one
// line per control; empty when each shows what the dialog holds: a button
// its label on its face, a text its ink, a bar its filled part and its
// percentage, the status square its colour, the preview the frame or image
// the dialog holds, pixel for pixel.
std::string CheckScreen(const std::string& moment, const dialog::GrabDialogModel& m, const ui::Canvas& screen) {
  const dialog::GrabDialogLayout& l = m.Layout();
  if (screen.Width() != l.width || screen.Height() != l.height) return moment + ": the dialog is not on the screen\n";
  std::string wrong;
  const auto fault = [&](int id, const std::string& what) {
    const bool bar = id == dialog::kIdPresenceBar || id == dialog::kIdQualityBar;
    wrong += moment + ": control " + std::to_string(id) + " (" + (bar ? "bar" : "\"" + m.Control(id).text + "\"") +
             ") " + what + "\n";
  };
  const auto ink = [&](ui::Rect r) { return ui::testing::DarkPixels(screen, r, kInkLuminance); };
  for (const dialog::ControlTemplate& t : dialog::GrabDialog_Template()) {
    const dialog::ControlState& c = m.Control(t.id);
    const ui::Rect r = l.Of(t.id);
    if (!c.visible || !c.enabled) continue;
    switch (t.kind) {
      case dialog::ControlKind::Button:
      case dialog::ControlKind::DefaultButton: {
        const int face = ui::testing::LightPixels(screen, r, kFaceLuminance);
        if (ink(r) < kInkPixels || face < r.w * r.h / 2) {
          fault(t.id, "is not on the screen (" + std::to_string(ink(r)) + " pixels of ink, " + std::to_string(face) +
                          " of its face)");
        }
        break;
      }
      case dialog::ControlKind::Text:
        if (t.id == dialog::kIdStatusSquare) {
          ui::Canvas expected(l.width, l.height, dialog::ColourOf(m.ShownColour()));
          if (const int n = Differing(screen, expected, r)) {
            fault(t.id, "is not in the status colour (" + std::to_string(n) + " pixels differ)");
          }
        } else if (!c.text.empty() && ink(r) < kInkPixels) {
          fault(t.id, "has " + std::to_string(ink(r)) + " pixels of ink");
        }
        break;
      case dialog::ControlKind::ProgressBar: {
        // The bar's bottom row inside its frame (under the percentage), and
        // the percentage's ink (navy over the green bar and the grey rest).
        const ui::GradientBar& bar = t.id == dialog::kIdPresenceBar ? m.PresenceBar() : m.QualityBar();
        ui::Canvas expected(l.width, l.height);
        bar.Paint(expected, r.x, r.y);
        const int n = Differing(screen, expected, {r.x + 1, r.y + r.h - 2, r.w - 2, 1});
        int text = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
          for (int x = r.x; x < r.x + r.w; ++x) {
            const ui::Rgb p = screen.At(x, y);
            text += p.b > p.r && p.b > p.g;
          }
        }
        if (n || text < kInkPixels) {
          fault(t.id, "does not show " + bar.Text() + " (" + std::to_string(n) + " pixels of the bar differ, " +
                          std::to_string(text) + " of its text)");
        }
        break;
      }
      case dialog::ControlKind::Frame: {
        ui::Canvas expected(l.width, l.height);
        dialog::DrawPreview(expected, r, m.PreviewImage(), m.PreviewWidth(), m.PreviewHeight());
        const ui::Rect area{r.x + dialog::kPreviewInset, r.y + dialog::kPreviewInset, r.w - 2 * dialog::kPreviewInset,
                            r.h - 2 * dialog::kPreviewInset};
        if (const int n = Differing(screen, expected, area)) {
          fault(t.id, "does not show the dialog's image (" + std::to_string(n) + " pixels differ)");
        }
        break;
      }
      case dialog::ControlKind::Bitmap:
      case dialog::ControlKind::GroupBox:
        // The logo, and the frame around the instruction (checked as its own
        // text).
        break;
    }
  }
  return wrong;
}

// The operator's script looks at the dialog after each tick, and gives up by
// cancelling the dialog.
struct DialogOnScreen : DialogGrab {
  // Long enough never to end a grab that waits for the operator's click.
  static constexpr float kNoTimeOut = 600.0f;
  std::string failure;
  std::vector<std::string> shots;
  ui::testing::ScreenScript script{&dialog::fltk::RequestGrabDialogCancel};
  GrabDialogWindow* shown = nullptr;  // the dialog of the tick looked at

  void SetUp() override {
    DialogGrab::SetUp();
    onTick = [this](GrabDialogWindow& w) {
      shown = &w;
      script.Look();
    };
  }
  // Checks the screen at this moment and saves it as seen.
  void Look(const std::string& moment, const dialog::GrabDialogModel& m, const std::string& shot) {
    const ui::Canvas screen = Screen();
    failure += CheckScreen(moment, m, screen);
    shots.push_back(std::string(TG_BINARY_DIR) + "/grab_dialog_screen_" + shot + ".png");
    ui::SavePng(screen, shots.back());
  }
  // The script: once the dialog has shown `frames` live frames, look sees
  // it and the control is clicked through the server, which ends the
  // dialog.
  void ClickAfter(int frames, int id, const std::function<void(const dialog::GrabDialogModel&)>& look) {
    script.Then(std::to_string(frames) + " live frames", [this, frames, id, look] {
      const dialog::GrabDialogModel& m = shown->Model();
      if (m.FramesShown() < frames) return false;
      look(m);
      if (!Click(m, id)) {
        failure += "the pointer cannot be clicked (no XTEST)\n";
        shown->Press(dialog::kIdCancel);
      }
      return true;
    });
    script.Then("the dialog ended by the click on control " + std::to_string(id));
  }
  int GrabUntilTheClick(int mode) {
    script.Start();
    const int result = Grab_Fingerprint(*lib, Request(mode, 0.2f, kNoTimeOut), GrabDialogPlacement{});
    script.End();
    return result;
  }
};

// Supervised, a finger on the platen: after live frames the operator sees
// every control, clicks Capture with the mouse, and sees the final image
// with the status green before the dialog closes. Half preview: the live
// frames come decimated, so the final image differs from the last of them.
TEST_F(DialogOnScreen, TheOperatorSeesEveryControlAndClicksCapture) {
  ASSERT_EQ(sim.setFinger(1), SIMSCANNER_OK);
  lib->channel.previewMode = QORVISCAN_PREVIEW_HALF;
  bool closed = false;
  ClickAfter(6, dialog::kIdCapture, [this](const dialog::GrabDialogModel& m) { Look("live", m, "live"); });
  runner.SetClosingObserver([&](GrabDialogWindow& w) {
    closed = true;
    if (w.Model().DialogResult() == QORVISCAN_OK) Look("captured", w.Model(), "captured");
  });
  const int result = GrabUntilTheClick(QORVISCAN_MODE_SUPERVISED);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(result, QORVISCAN_OK);
  EXPECT_TRUE(closed);
  EXPECT_EQ(context->imageValid, 1u);
  for (const std::string& shot : shots) EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
  EXPECT_EQ(shots.size(), 2u);
}

// Automatic, no finger, with the latent measure and the Clean button shown:
// the operator sees every control while the dialog waits, and clicks Cancel.
TEST_F(DialogOnScreen, TheOperatorSeesEveryControlWhileWaitingAndClicksCancel) {
  lib->settings.fakeDetection = true;
  ASSERT_EQ(CleanImageOnStart(*lib, 0, 1), QORVISCAN_OK);
  ClickAfter(6, dialog::kIdCancel, [this](const dialog::GrabDialogModel& m) {
    EXPECT_TRUE(m.Control(dialog::kIdClean).visible);
    EXPECT_TRUE(m.Control(dialog::kIdLatentValue).visible);
    Look("waiting", m, "waiting");
  });
  const int result = GrabUntilTheClick(QORVISCAN_MODE_AUTOMATIC);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(result, QORVISCAN_CANCELLED);
  EXPECT_EQ(context->imageValid, 0u);
  EXPECT_EQ(shots.size(), 1u);
}

// The deliverable of the simulated build, loaded by path: its dialog grab
// exports reach the dialog on screen.
struct Exports {
  decltype(&::QORVISCAN_GrabFingerprint) grab = nullptr;
  decltype(&::QORVISCAN_GrabFingerprintSimple) simple = nullptr;
  decltype(&::QORVISCAN_UnloadScanDLL) unload = nullptr;
};

const Exports& Deliverable() {
  static const Exports exports = [] {
    platform::Module module = platform::Module::Open(SIM_QORVISCAN_LIBRARY, nullptr);
    Exports e;
    e.grab = reinterpret_cast<decltype(e.grab)>(module.Symbol("QORVISCAN_GrabFingerprint"));
    e.simple = reinterpret_cast<decltype(e.simple)>(module.Symbol("QORVISCAN_GrabFingerprintSimple"));
    e.unload = reinterpret_cast<decltype(e.unload)>(module.Symbol("QORVISCAN_UnloadScanDLL"));
    module.Release();
    return e;
  }();
  return exports;
}

TEST_F(DialogGrab, TheExportedDialogGrabShowsTheDialog) {
  const Exports& e = Deliverable();
  ASSERT_NE(e.grab, nullptr) << SIM_QORVISCAN_LIBRARY;
  float q = -1.0f;
  // No finger: the dialog runs on the library's own clock until its
  // time-out, whatever the machine's speed.
  EXPECT_EQ(e.grab(reinterpret_cast<QorviscanWorkContext*>(context.get()), nullptr, -1, -1, QORVISCAN_MODE_AUTOMATIC,
                   20, reinterpret_cast<const QorviscanAnalysisParams*>(&params), &q, 0.2f, 1.0f),
            QORVISCAN_TIMEOUT);
  EXPECT_EQ(e.unload(), QORVISCAN_OK);  // its driver session ends before the process does
}

struct WithoutDisplay : ::testing::Test {
  ModuleDriverLibrary driver{SIM_DRIVER_LIBRARY, nullptr};
  platform::FakeClock clock;
  LibraryState lib{driver, clock};
  dialog::fltk::FltkGrabDialogRunner runner;
  EngineGrabDialog dialog{lib, runner};
  std::vector<uint8_t> image = std::vector<uint8_t>(kContextImageCapacity);
  std::unique_ptr<analysis::FingerWorkContext> context = std::make_unique<analysis::FingerWorkContext>();
  analysis::AnalysisParams params{};

  void SetUp() override {
    ::unsetenv("DISPLAY");
    ASSERT_EQ(Controls().reset(), SIMSCANNER_OK);
    analysis::WorkContext_Allocate(*context, image.data());
    analysis::Params_LoadDefaults(params);
    lib.dialog = &dialog;
  }
  void TearDown() override {
    UnbindScanner(lib);
    analysis::WorkContext_Free(*context);
  }
};

TEST_F(WithoutDisplay, ADialogGrabCannotStart) {
  GrabRequest r;
  r.context = context.get();
  r.mode = QORVISCAN_MODE_AUTOMATIC;
  r.params = &params;
  EXPECT_EQ(Grab_Fingerprint(lib, r, GrabDialogPlacement{}), QORVISCAN_START_FAILED);
  EXPECT_EQ(Grab_Simple(lib, r, "app", nullptr), QORVISCAN_START_FAILED);
  EXPECT_EQ(context->imageValid, 0u);
  EXPECT_FALSE(lib.channel.channelOpen);
  EXPECT_FALSE(lib.leds.grabRunning);
}

TEST_F(WithoutDisplay, TheExportedDialogGrabsAnswer13) {
  const Exports& e = Deliverable();
  ASSERT_NE(e.grab, nullptr) << SIM_QORVISCAN_LIBRARY;
  auto* ctx = reinterpret_cast<QorviscanWorkContext*>(context.get());
  const auto* p = reinterpret_cast<const QorviscanAnalysisParams*>(&params);
  float q = 0.0f;
  int q100 = 0;
  EXPECT_EQ(e.grab(ctx, nullptr, -1, -1, QORVISCAN_MODE_AUTOMATIC, 20, p, &q, 0.2f, 5.0f), QORVISCAN_START_FAILED);
  EXPECT_EQ(e.simple(ctx, QORVISCAN_MODE_VERIFICATION, 20, p, nullptr, &q100, 5), QORVISCAN_START_FAILED);
  EXPECT_EQ(e.unload(), QORVISCAN_OK);
}

}  // namespace
}  // namespace tg::acquisition::testing
