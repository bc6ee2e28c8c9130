// The enrolment dialog's window in both languages of the SDK, over a
// scripted scanner and a store that holds every slap and finger: a script
// on the window's own event loop clicks the hand map and the buttons
// through the X server, as an operator does, and at each moment checks
// that every text the window shows lies whole inside its control (its ink
// as the font draws it, unclipped): idle, with each slap, the palm and a
// finger selected, with the widest device error, during a capture, and with
// every guidance message the live feedback can compose. Screenshots go to
// the build folder. On Xvfb; without a display the cases skip (fail
// under CI).
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_on_screen.hpp"
#include "fake_dialog_peers.hpp"
#include "qorvi.h"
#include "tg/enrollment/dialog/dialog_window.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/slap_feedback.hpp"
#include "tg/enrollment/ui_texts.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/ui/testing/text_ink.hpp"
#include "tg/ui/testing/x_screen.hpp"

namespace tg::enrollment::dialog {
namespace {

using testing::DialogScript;
using testing::FakeDevice;

// The texts the dialog paints, each in its control: the group titles, the
// status and empty lines, the four feedback columns, the guidance message.
std::vector<ui::testing::TextArea> PaintedTexts(const DlgARQ& d) {
  const DialogLayout& l = EnrollmentDialogLayout();
  std::vector<ui::testing::TextArea> texts;
  const auto add = [&](int id, const std::string& text) {
    if (d.Control(id).visible && !text.empty()) texts.push_back({"control " + std::to_string(id), text, l.Of(id)});
  };
  for (int id : {kIdSequenceGroup, kIdContrastGroup, kIdSelectedGroup, kIdStatusLine, kIdEmptyLine}) {
    add(id, d.Control(id).text);
  }
  for (size_t c = 0; c < 4; ++c) {
    for (int id : {kIdFingerNames[c], kIdScores[c], kIdNfiqLabels[c]}) add(id, d.Control(id).text);
    add(kIdBars[c], d.ShownBar(int(c)).Text());
  }
  if (d.Panel().Severity() > 0) texts.push_back({"message", d.Panel().Message(), l.Of(kIdMessage)});
  return texts;
}

// Every guidance message the live feedback composes of the language's
// texts: the advice on a finger, the wrong hand, the one thumb seen, and
// the fingers of a slap not found (one, two or three of the four).
std::vector<std::string> GuidanceMessages() {
  namespace t = feedback_text;
  const auto text = [](int id) { return std::string(GetUIString(id)); };
  std::vector<std::string> messages;
  for (int id = t::kLowContrast; id <= t::kRotation; ++id) messages.push_back(text(id));
  for (int hand : {t::kLeftHand, t::kRightHand, t::kBothThumbs}) messages.push_back(text(t::kWrongHand) + text(hand));
  for (int thumb : {t::kLeftThumb, t::kRightThumb}) {
    messages.push_back(text(t::kOnly) + text(thumb) + text(t::kOneThumb));
  }
  const int fingers[] = {t::kIndex, t::kMedium, t::kRing, t::kLittle};
  for (int f : fingers) {
    messages.push_back(text(t::kFinger) + text(f) + text(t::kNotFound) + text(f) + "\n" + text(t::kPlaceExisting));
  }
  for (int missing = 0; missing < 16; ++missing) {
    std::vector<int> absent;
    for (int i = 0; i < 4; ++i) {
      if (missing & (1 << i)) absent.push_back(fingers[i]);
    }
    if (absent.size() < 2 || absent.size() > 3) continue;
    std::string s = text(t::kSomeAbsent) + text(absent[0]);
    for (size_t i = 1; i + 1 < absent.size(); ++i) s += ", " + text(absent[i]);
    messages.push_back(s + text(t::kAnd) + text(absent.back()) + "\n" + text(t::kPlaceExistingMany));
  }
  return messages;
}

// The device status whose line the status line shows widest.
int WidestDeviceError() {
  fl_font(FL_HELVETICA, 12);
  int widest = -100;
  for (int status = -230; status <= -100; ++status) {
    if (fl_width(DeviceErrorText(status).c_str()) > fl_width(DeviceErrorText(widest).c_str())) widest = status;
  }
  return widest;
}

struct Language {
  const char* name;
  int index;
};

void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

const Language kLanguages[] = {{"English", QORVI_LANGUAGE_ENGLISH}, {"Italian", QORVI_LANGUAGE_ITALIAN}};

struct DialogTexts : ::testing::TestWithParam<Language> {
  FakeDevice device;
  AfisImageStore store;
  platform::FakeClock clock{100'000};
  std::unique_ptr<HandMapPictures> pictures = MakeHandMapPictures();
  std::unique_ptr<DlgARQ> dlg;
  std::set<std::string> faults;  // a text that does not fit shows at many moments: once

  void SetUp() override {
    TG_SKIP_WITHOUT_DISPLAY();
    ASSERT_EQ(Qorvi_SetLanguage(GetParam().index), QORVI_OK);
    // Every slap, palm and finger stored at full quality and score, the
    // widest the columns show.
    std::vector<uint8_t> pixels(300 * 300, 120);
    for (int k = 0; k < 15; ++k) {
      store.StorePutOther(k, pixels.data(), 300, 300, 100, 100);
      store.StoreMarkOtherCaptured(k, 100);
      if (k < 10) {
        store.StorePutPlain(k, pixels.data(), 300, 300, 100, 100);
        store.StoreMarkPlainCaptured(k, 100);
      }
    }
    device.pollsToFinish = 1'000'000;  // a capture runs until it is stopped
    ScannerSelector select = [this](int, int flags, AfisImageStore* s, DeviceButtonSink buttons,
                                    int* roll) -> CAFISDevice* {
      device.SetStore(s);
      device.SetDeviceButtonSink(std::move(buttons));
      *roll = (flags & kFlagRolled) ? 1 : 0;
      return &device;
    };
    dlg = std::make_unique<DlgARQ>(select, clock, *pictures);
    dlg->SetupDialog(kDeviceSdk, 1, kFlagsDefault, &store);
    dlg->SetPlacement(nullptr, -1, -1);
  }
  void TearDown() override { Qorvi_SetLanguage(QORVI_LANGUAGE_ENGLISH); }

  void Look() {
    Fl_Window* window = Fl::first_window();
    std::istringstream lines(window ? ui::testing::TextsOutsideTheirControls(*window, PaintedTexts(*dlg))
                                    : "no window\n");
    for (std::string line; std::getline(lines, line);) faults.insert(line);
  }
  void Shot(const std::string& name) {
    Fl_Window* window = Fl::first_window();
    if (!window) return;
    const std::string path = std::string(TG_BINARY_DIR) + "/enrollment_dialog_" + GetParam().name + "_" + name + ".png";
    EXPECT_TRUE(ui::SavePng(ui::testing::ScreenOfWindow(*window), path)) << path;
  }
  // A click at the middle of a control, or at a point of the hand map.
  static bool ClickAt(int x, int y) {
    Fl_Window* window = Fl::first_window();
    return window && ui::testing::ClickAt(*window, x, y);
  }
  static bool ClickOn(int id) {
    const ui::Rect r = EnrollmentDialogLayout().Of(id);
    return ClickAt(r.x + r.w / 2, r.y + r.h / 2);
  }
  // A point of the hand map that picks the position.
  ui::Rect PickPoint(int position) const {
    const ui::Rect map = dlg->Map().PictureRect();
    for (int y = map.y + 1; y < map.y + map.h; y += 2) {
      for (int x = map.x + 1; x < map.x + map.w; x += 2) {
        if (dlg->Map().HitTest(x, y) == position) return {x, y, 1, 1};
      }
    }
    return {};
  }
};

TEST_P(DialogTexts, EveryTextLiesWholeInsideItsControl) {
  const int widestError = WidestDeviceError();
  DialogScript script;
  // Idle, once the window is on the screen, and with each guidance message.
  script.Then("the dialog's face on the screen", [&] {
    Fl_Window* w = Fl::first_window();
    if (!w || !w->shown()) return false;
    // The server shows the dialog's face.
    const ui::Canvas screen = ui::testing::ScreenOfWindow(*w);
    if (ui::testing::LightPixels(screen, {0, 0, screen.Width(), screen.Height()}, 150) <
        screen.Width() * screen.Height() / 2) {
      return false;
    }
    Look();
    Shot("idle");
    for (const std::string& message : GuidanceMessages()) {
      dlg->Panel().SetMessageNow(2, message);
      Look();
    }
    dlg->Panel().SetMessageNow(0, "");
    return true;
  });
  // Each slap, the palm and a finger picked on the hand map.
  for (const int position : {int(kLeftFour), int(kRightFour), int(kBothThumbs), int(kLeftPalm), int(kLeftIndex)}) {
    const std::string name = "position " + std::to_string(position);
    script.Then("a point of the hand map that picks " + name, [this, position] {
      const ui::Rect p = PickPoint(position);
      return p.w > 0 && ClickAt(p.x, p.y);
    });
    script.Then(name + " picked", [this, position] {
      if (dlg->CurrentPosition() != position) return false;
      Look();
      if (position == kLeftFour) {
        dlg->Panel().SetMessageNow(2, GuidanceMessages().back());
        Fl::first_window()->redraw();
        Shot("slap");
        dlg->Panel().SetMessageNow(0, "");
      }
      return true;
    });
  }
  // The widest device error in the status line.
  script.Then("the window, to click Start in", [this, widestError] {
    device.startStatus = widestError;
    return ClickOn(kIdStart);
  });
  script.Then("the widest device error in the status line", [this, widestError] {
    if (dlg->Control(kIdStatusLine).text != DeviceErrorText(widestError)) return false;
    Look();
    device.startStatus = 0;
    return true;
  });
  // A capture: Acquire and Stop offered, then stopped.
  script.Then("the window, to click Start in again", [] { return ClickOn(kIdStart); });
  script.Then("the capture running", [this] {
    if (!dlg->Running()) return false;
    Look();
    Shot("capture");
    return ClickOn(kIdStop);
  });
  script.Then("the capture stopped", [this] { return !dlg->Running() && ClickOn(kIdClose); });
  script.Then("the dialog closed by Close");

  const int result = testing::RunScripted(script, [&] { return RunDialogWindow(*dlg, *pictures); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(script.Awaited(), "the dialog closed by Close");
  std::string failure;
  for (const std::string& fault : faults) failure += fault + "\n";
  EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tg::enrollment::dialog
