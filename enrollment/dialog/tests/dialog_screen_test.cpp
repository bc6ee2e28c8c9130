// The enrolment dialog as an application shows it: libQORVI_AFIS.so beside
// libqorvi.so, the slap scanner missing so that the camera scanner (over the
// simulated camera core library) takes its place. A script on the dialog's
// own event loop moves and clicks the mouse through the X server as an
// operator would, and checks on the server's pixels that every control the
// dialog enables is on the screen; the test then reads the images through
// the exports and writes the subject's transaction. Screenshots of the
// screen go to the build folder. On Xvfb; without a display the
// on-screen cases skip (fail under CI).
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QORVI_AFIS.h"
#include "allocation_counter.hpp"
#include "dialog_on_screen.hpp"
#include "qorvi.h"
#include "record_reader.hpp"
#include "tg/sim/sim_camera_controls.h"
#include "tg/ui/canvas.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/ui/testing/x_screen.hpp"

namespace {

using namespace tg::enrollment::dialog::testing;

// A point of the hand map over the right four (slaps-only map).
constexpr int kRightFourX = 411, kRightFourY = 111;
// A control on screen: its label's ink (at least this many pixels darker
// than this) on its light face or the dialog's (more than half of its
// rectangle lighter than this).
constexpr int kInkPixels = 12, kInkLuminance = 80, kFaceLuminance = 150;
// The hand map on screen.
constexpr tg::ui::Rect kHandMap{12, 12, 500, 380};

std::vector<uint8_t> HandMapOf(const tg::ui::Canvas& screen) {
  tg::ui::Canvas map(kHandMap.w, kHandMap.h);
  map.CopyFrom(screen, kHandMap.x, kHandMap.y, 0, 0, kHandMap.w, kHandMap.h);
  return {map.data(), map.data() + size_t(kHandMap.w) * size_t(kHandMap.h) * 3};
}

// Checks that each of `expected` is enabled and that every enabled control
// of the dialog shows its label on the screen: the server's pixels in the
// control's rectangle hold the label's ink. Saves the screen as seen when
// shot is not empty. Returns what is wrong, empty when nothing is.
std::string CheckScreen(const std::string& moment, std::initializer_list<int> expected, const std::string& shot) {
  Fl_Window* w = Dialog();
  if (!w) return moment + ": no dialog on screen\n";
  const tg::ui::Canvas screen = tg::ui::testing::ScreenOfWindow(*w);
  if (!shot.empty()) tg::ui::SavePng(screen, shot);
  std::string wrong;
  for (int id : expected)
    if (!Usable(id)) wrong += moment + ": control " + std::to_string(id) + " is not enabled\n";
  for (int i = 0; i < w->children(); ++i) {
    Fl_Widget* c = w->child(i);
    if (!c->callback() || !c->visible() || !c->active()) continue;
    const tg::ui::Rect r{c->x(), c->y(), c->w(), c->h()};
    const int ink = tg::ui::testing::DarkPixels(screen, r, kInkLuminance);
    const int face = tg::ui::testing::LightPixels(screen, r, kFaceLuminance);
    if (ink < kInkPixels || face < r.w * r.h / 2) {
      wrong += moment + ": control " + std::to_string(reinterpret_cast<intptr_t>(c->user_data())) + " (\"" +
               (c->label() ? c->label() : "") + "\") is enabled but not on the screen (" + std::to_string(ink) +
               " pixels of ink, " + std::to_string(face) + " of its face)\n";
    }
  }
  return wrong;
}

// The operator, on the dialog's own event loop, looking every quarter of a
// second: the mouse over the hand map, then Start; for each slap in the
// ring's order (right four, left four, both thumbs) a few looks of live
// preview, Acquire, and Next once the slap is stored; Close at the end. At
// each moment the screen must show every control the dialog enables.
struct Operator {
  std::vector<int> slaps = {20, 21, 22};  // AfisPosition
  int liveLooks = 0;
  std::vector<std::string> shots;
  std::string prefix;
  std::string failure;
  tg::ui::Canvas beforeHover;
  DialogScript script;

  std::string Shot(const std::string& name) {
    shots.push_back(prefix + "_" + name + ".png");
    return shots.back();
  }
  Operator() {
    script.Then("the dialog's face on the screen, Start offered", [this] {
      if (!Usable(kStart) || !Dialog()->shown()) return false;
      beforeHover = tg::ui::testing::ScreenOfWindow(*Dialog());
      if (tg::ui::testing::LightPixels(beforeHover, {0, 0, beforeHover.Width(), beforeHover.Height()}, kFaceLuminance) <
          beforeHover.Width() * beforeHover.Height() / 2) {
        return false;
      }
      if (!tg::ui::testing::PointerTo(*Dialog(), kRightFourX, kRightFourY)) {
        failure += "the pointer cannot be moved (no XTEST)\n";
        CloseDialog();
      }
      return true;
    });
    script.Then("the hovered slap drawn on the hand map", [this] {
      if (HandMapOf(tg::ui::testing::ScreenOfWindow(*Dialog())) == HandMapOf(beforeHover)) return false;
      failure +=
          CheckScreen("over the hand map",
                      {kStart, kClose, kCancel, kContrastNormal, kContrastAutomatic, kContrastMaximum}, Shot("hover"));
      return Click(kStart);
    });
    for (size_t i = 0; i < slaps.size(); ++i) {
      const std::string slap = "slap " + std::to_string(slaps[i]);
      // A few looks of live frames, counted from the first on the screen.
      script.Then("live frames of " + slap + " on the screen", [this, i, slap] {
        if (!Usable(kAcquire)) return false;
        if (liveLooks == 0 && !ShowsLiveFrame()) return false;
        if (++liveLooks < 8) return false;
        failure += CheckScreen("live, " + slap, {kAcquire, kStop},
                               i == 0   ? Shot("live")
                               : i == 2 ? Shot("thumbs")
                                        : "");
        if (!Click(kAcquire)) return false;
        liveLooks = 0;
        return true;
      });
      script.Then(slap + " stored", [this, i, slap] {
        if (Usable(kAcquire) || State(slaps[i]) != 2) return false;
        failure += CheckScreen("captured, " + slap, {kStart, kDelete, kClose, kCancel, kContrastNormal},
                               i == 0 ? Shot("captured") : "");
        return Click(i + 1 < slaps.size() ? kNext : kClose);
      });
    }
    script.Then("the dialog closed by Close");
  }
};

TEST(WithoutDisplay, TheDialogFailsAndLeavesTheStoreAsItWas) {
  ASSERT_NE(tg::ui::testing::NoDisplay(), "");
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  Qorvi_AFIS_ResetImageBuffers();
  std::vector<uint8_t> pixels(300 * 400, 120);
  QorviBuffer buffer{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(pixels.data(), 300, 400, &buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 40), 0);
  EXPECT_EQ(Qorvi_AFIS_EnrollmentDlg(2, 1, nullptr, -1, -1, 0xC7FF), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(State(3), 1);
  int state = 0, quality = 0;
  QorviBuffer out{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&out), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_GetFingerprintImage(3, &state, &quality, &out), 0);
  EXPECT_EQ(quality, 40);
  EXPECT_EQ(out.width, 300);
  Qorvi_Mem_DeleteBuffer(&out);
  Qorvi_Mem_DeleteBuffer(&buffer);
  Qorvi_AFIS_ResetImageBuffers();
  Qorvi_End();
}

struct OnScreen : DialogOnScreen {
  void PrepareDevices() override {
    SimCam_Reset();
    SimCam_SetPresent(1);
    SimCam_SetFrameLevel(-1);
  }
};

TEST_F(OnScreen, TheCameraTakesTheThreeSlapsAndTheTransactionIsWritten) {
  Operator op;
  op.prefix = std::string(TG_BINARY_DIR) + "/enrollment_dialog";
  const int result = RunScripted(
      op.script, [] { return Qorvi_AFIS_EnrollmentDlg(2, 1, nullptr, -1, -1, 0x4000); }, 0.25);
  EXPECT_EQ(op.failure, "");
  EXPECT_EQ(op.script.Awaited(), "the dialog closed by Close");
  EXPECT_EQ(result, 0);
  for (const std::string& shot : op.shots) EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
  for (int p : op.slaps) EXPECT_EQ(State(p), 2) << "slap " << p;
  int fingers = 0;
  for (int p = 0; p < 10; ++p) fingers += State(p) == 2;
  EXPECT_EQ(fingers, 10) << "the fingers are cut out of the slaps";

  const std::string path =
      (std::filesystem::path(::testing::TempDir()) / ("enrollment_dialog_" + std::to_string(::getpid()) + ".an2"))
          .string();
  Qorvi_Subject_ResetRecord();
  ASSERT_EQ(Qorvi_Subject_SetName("BIANCHI", "LUCA"), 0);
  ASSERT_EQ(Qorvi_Subject_ExportITL2007(path.c_str(), "DAI", "ORI", 0.75f), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  const auto read = tg::an2k::testing::RecordReader_Transaction(bytes);
  ASSERT_TRUE(read.ok) << read.error;
  int type4 = 0;
  for (const auto& r : read.records) type4 += r.type == 4;
  // The slaps; the fingers cut from them are not written beside them.
  EXPECT_EQ(type4, 3);
}

// A dialog cancelled at once, clicking Cancel once the dialog shows it: 16.
int CancelledDialog() {
  DialogScript script;
  script.Then("Cancel offered", [] { return Click(kCancel); });
  script.Then("the dialog closed by Cancel");
  return RunScripted(
      script, [] { return Qorvi_AFIS_EnrollmentDlg(0, 1, nullptr, 10, 10, 0xC7FF); }, 0.25);
}

// Memory that cannot be had for a dialog is QORVI_NO_MEMORY, and the dialog
// does not stay marked running: the next one opens rather than answering 18.
// (A dialog first, so that the failure falls in the dialog's own set-up, not
// in the display's.)
TEST_F(OnScreen, AnAllocationThatFailsIsNoMemoryAndTheNextDialogOpens) {
  ASSERT_EQ(CancelledDialog(), 16);
  bool failed = false;
  EXPECT_EQ(tg::testing::FirstAllocationFails([] { return Qorvi_AFIS_EnrollmentDlg(0, 1, nullptr, 10, 10, 0xC7FF); },
                                              &failed),
            QORVI_NO_MEMORY);
  EXPECT_TRUE(failed);
  EXPECT_EQ(CancelledDialog(), 16);
}

// A display named but not there, as $DISPLAY names it: a local one whose
// socket does not exist (no server is reached over the network).
std::string UnservedDisplay() {
  for (int n = 4000;; ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) && !std::filesystem::exists("/tmp/.X" + number + "-lock"))
      return "unix:" + number;
  }
}

// A dialog that reaches no display answers 18; the display is tried again
// at the next dialog, which opens once there is one. (The first dialog of
// its process: a ctest of its own runs it.)
TEST(DisplayLater, TheNextDialogOpensOnceThereIsADisplay) {
  TG_SKIP_WITHOUT_DISPLAY();
  const std::string display = std::getenv("DISPLAY");
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  ASSERT_EQ(setenv("DISPLAY", UnservedDisplay().c_str(), 1), 0);
  EXPECT_EQ(Qorvi_AFIS_EnrollmentDlg(0, 1, nullptr, 10, 10, 0xC7FF), QORVI_INVALID_PARAMETER);
  ASSERT_EQ(setenv("DISPLAY", display.c_str(), 1), 0);
  EXPECT_EQ(CancelledDialog(), 16);
  Qorvi_End();
}

TEST_F(OnScreen, CancelEmptiesTheStore) {
  std::vector<uint8_t> pixels(300 * 400, 120);
  QorviBuffer buffer{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(pixels.data(), 300, 400, &buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 40), 0);
  Qorvi_Mem_DeleteBuffer(&buffer);
  EXPECT_EQ(CancelledDialog(), 16);
  EXPECT_EQ(State(3), 0);
}

}  // namespace
