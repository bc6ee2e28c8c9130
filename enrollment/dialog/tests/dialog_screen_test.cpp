// The enrolment dialog as an application shows it: libQORVI_AFIS.so beside
// libqorvi.so, the slap scanner missing so that the camera scanner (over the
// simulated camera core library) takes its place. A script on the dialog's
// own event loop presses the buttons as an operator would; the test then
// reads the images through the exports and writes the subject's
// transaction. Under xvfb-run; without a display the on-screen cases skip.
#include <gtest/gtest.h>
// (Google Test before the toolkit, whose X11 headers define None.)
#include <FL/Fl.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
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
#include "qorvi.h"
#include "record_reader.hpp"
#include "tg/sim/sim_camera_controls.h"
#include "tg/ui/canvas.hpp"
#include "tg/ui/png_file.hpp"

namespace {

constexpr int kStart = 2019, kNext = 2020, kAcquire = 2003, kClose = 1, kCancel = 2;

// The dialog's button with the control id (its user_data), shown or not.
Fl_Widget* Button(int id) {
  Fl_Window* w = Fl::first_window();
  if (!w) return nullptr;
  for (int i = 0; i < w->children(); ++i) {
    Fl_Widget* c = w->child(i);
    if (c->callback() && reinterpret_cast<intptr_t>(c->user_data()) == id) return c;
  }
  return nullptr;
}

bool Usable(int id) {
  Fl_Widget* b = Button(id);
  return b && b->visible() && b->active();
}

bool Press(int id) {
  if (!Usable(id)) return false;
  Button(id)->do_callback();
  return true;
}

int State(int position) {
  int state = -1, quality = 0;
  Qorvi_AFIS_GetFingerprintImage(position, &state, &quality, nullptr);
  return state;
}

bool Screenshot(const std::string& path) {
  Fl_Window* w = Fl::first_window();
  if (!w) return false;
  Fl::flush();
  Fl_Image_Surface surface(w->w(), w->h());
  surface.set_current();
  surface.draw(w);
  std::unique_ptr<Fl_RGB_Image> image(surface.image());
  Fl_Display_Device::display_device()->set_current();
  if (!image || image->d() < 3) return false;
  tg::ui::Canvas canvas(image->w(), image->h());
  const int depth = image->d();
  const int stride = image->ld() ? image->ld() : image->w() * depth;
  const auto* px = static_cast<const uint8_t*>(static_cast<const void*>(image->data()[0]));
  for (int y = 0; y < image->h(); ++y) {
    for (int x = 0; x < image->w(); ++x) {
      const uint8_t* p = px + size_t(y) * size_t(stride) + size_t(x) * size_t(depth);
      canvas.set(x, y, {p[0], p[1], p[2]});
    }
  }
  return tg::ui::SavePng(canvas, path);
}

// The operator: Start, then for each slap in the ring's order (right four,
// left four, both thumbs) a few seconds of live preview, Acquire, and Next
// once the slap is stored; Close at the end.
struct Operator {
  std::vector<int> slaps = {20, 21, 22};  // AfisPosition
  size_t index = 0;
  int phase = 0;  // 0 start, 1 live, 2 stored?
  int ticks = 0, liveTicks = 0;
  bool liveShot = false, finalShot = false;
  std::string shots;
  std::string failure;

  static void Tick(void* self) {
    auto* op = static_cast<Operator*>(self);
    if (op->step()) Fl::repeat_timeout(0.25, &Operator::Tick, self);
  }
  // False once the script is done.
  bool step() {
    if (++ticks > 4 * 300) {
      failure = "the enrolment did not end within the guard";
      Press(kCancel);
      return false;
    }
    switch (phase) {
      case 0:
        if (Press(kStart)) phase = 1;
        return true;
      case 1:
        if (!Usable(kAcquire)) return true;
        if (++liveTicks < 8) return true;
        if (!liveShot) liveShot = Screenshot(shots + "_live.png");
        Press(kAcquire);
        phase = 2;
        return true;
      default:
        if (Usable(kAcquire) || State(slaps[index]) != 2) return true;
        if (++index < slaps.size()) {
          liveTicks = 0;
          if (Press(kNext)) phase = 1;
          return true;
        }
        finalShot = Screenshot(shots + ".png");
        Press(kClose);
        return false;
    }
  }
};

bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

TEST(WithoutDisplay, TheDialogFailsAndLeavesTheStoreAsItWas) {
  ASSERT_FALSE(HaveDisplay());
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

struct OnScreen : ::testing::Test {
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display: run under xvfb-run";
    SimCam_Reset();
    SimCam_SetPresent(1);
    SimCam_SetFrameLevel(-1);
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
    Qorvi_AFIS_ResetImageBuffers();
  }
  void TearDown() override {
    if (!HaveDisplay()) return;
    Qorvi_AFIS_ResetImageBuffers();
    Qorvi_End();
  }
};

TEST_F(OnScreen, TheCameraTakesTheThreeSlapsAndTheTransactionIsWritten) {
  Operator op;
  op.shots = std::string(TG_BINARY_DIR) + "/enrollment_dialog_screen";
  Fl::add_timeout(0.25, &Operator::Tick, &op);
  const int result = Qorvi_AFIS_EnrollmentDlg(2, 1, nullptr, -1, -1, 0x4000);
  Fl::remove_timeout(&Operator::Tick, &op);
  ASSERT_EQ(op.failure, "");
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(op.liveShot);
  EXPECT_TRUE(op.finalShot);
  for (int p : op.slaps) EXPECT_EQ(State(p), 2) << "slap " << p;
  int fingers = 0;
  for (int p = 0; p < 10; ++p) fingers += State(p) == 2;
  EXPECT_GT(fingers, 0) << "fingers are cut out of the slaps";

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

TEST_F(OnScreen, CancelEmptiesTheStore) {
  struct Canceller {
    static void Tick(void*) {
      if (!Press(kCancel)) Fl::repeat_timeout(0.25, &Canceller::Tick, nullptr);
    }
  };
  std::vector<uint8_t> pixels(300 * 400, 120);
  QorviBuffer buffer{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(pixels.data(), 300, 400, &buffer), QORVI_OK);
  ASSERT_EQ(Qorvi_AFIS_SetFingerprintImage(3, &buffer, 40), 0);
  Qorvi_Mem_DeleteBuffer(&buffer);
  Fl::add_timeout(0.25, &Canceller::Tick, nullptr);
  EXPECT_EQ(Qorvi_AFIS_EnrollmentDlg(0, 1, nullptr, 10, 10, 0xC7FF), 16);
  EXPECT_EQ(State(3), 0);
}

}  // namespace
