// The SDK scanner class on the road an application takes: this program
// links libqorvi.so only (its run path names the simulated build's folder,
// where libqorvi.so and libqorviscan.so sit beside the driver wired to the
// simulated scanner and the stand-in libraries of the slap scanner). The
// class opens the scanner, grabs in its capture thread through the SDK's
// callback grab and stores the SDK's image; the slap scanner's live frames
// go through the library's router to the preview panel.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qorvi.h"
#include "recording_panel.hpp"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"
#include "sim_slap.h"
#include "sim_slap_scene.hpp"
#include "slap_scene_check.hpp"
#include "tg/enrollment/enrollment_slap_tools.hpp"
#include "tg/enrollment/live_router.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/tessarigon_scanner.hpp"
#include "tg/enrollment/ui_texts.hpp"

namespace tg::enrollment {
namespace {

const tg::sim::SimScannerControls& Sim() {
  static const tg::sim::SimScannerControls controls =
      tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

struct SdkScannerRoad : ::testing::Test {
  void SetUp() override {
    ASSERT_NE(Sim().reset, nullptr) << "the simulated driver beside libqorvi.so: " << Sim().path;
    ASSERT_NE(Sim().path.find("/sim/lib/"), std::string::npos) << "libqorvi.so of the simulated build";
    ASSERT_EQ(Sim().reset(), SIMSCANNER_OK);
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  }
  void TearDown() override { Qorvi_End(); }
};

// Polls the capture until it has ended. The simulated scanners run on the
// system clock; the wait only guards against a capture that never ends.
void WaitForTheCapture(CTessarigonScanner& scanner, int* finished, int* status) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!*finished && std::chrono::steady_clock::now() < guard) {
    *status = scanner.PollCapture(finished);
    if (!*finished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The capture is taken once a force meets a finger on the platen.
TEST_F(SdkScannerRoad, ACaptureIsStoredInItsSlot) {
  ASSERT_EQ(Sim().setGeneratedImage(5, 0), SIMSCANNER_OK);
  ASSERT_EQ(Sim().setFinger(1), SIMSCANNER_OK);
  AfisImageStore store;
  CTessarigonScanner scanner(0, 0);
  scanner.SetStore(&store);
  ASSERT_EQ(scanner.Open(), 0);
  ASSERT_EQ(scanner.StartCapture(kRightIndex, 0), 0);
  scanner.ForceCapture();
  int finished = 0, status = 0;
  WaitForTheCapture(scanner, &finished, &status);
  ASSERT_EQ(finished, 1) << "the capture ended";
  ASSERT_EQ(status, 0);

  int state = 0, width = 0, height = 0;
  store.StoreInfoPlain(kRightIndex, &state, nullptr, nullptr);
  const uint8_t* stored = store.StoreGetPlain(kRightIndex, &width, &height);
  EXPECT_EQ(state, kSlotCaptured);
  // The slot holds the SDK's current image at 500 dpi.
  QorviBuffer image{};
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&image), QORVI_OK);
  int dpi = 0;
  ASSERT_EQ(Qorvi_Fing_SaveToMemory(&image, QORVI_KIND_500, &dpi), QORVI_OK);
  ASSERT_EQ(width, image.width);
  ASSERT_EQ(height, image.height);
  EXPECT_GT(width, 0);
  const uint8_t* current = Qorvi_Mem_GetImageRow(&image, 0);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(stored, stored + size_t(width) * size_t(height)),
            std::vector<uint8_t>(current, current + size_t(width) * size_t(height)));
  Qorvi_Mem_DeleteBuffer(&image);
  for (int k = 0; k < kFingerCount; ++k) {
    if (k == kRightIndex) continue;
    store.StoreInfoPlain(k, &state, nullptr, nullptr);
    EXPECT_EQ(state, kSlotEmpty) << k;
  }
  EXPECT_EQ(scanner.Close(), 0);
  EXPECT_FALSE(scanner.CaptureRunning());
}

// With the scanner unplugged the class does not open.
TEST_F(SdkScannerRoad, AnUnpluggedScannerDoesNotOpen) {
  ASSERT_EQ(Sim().setPlugged(0), SIMSCANNER_OK);
  CTessarigonScanner scanner(0, 0);
  EXPECT_EQ(scanner.Open(), 118);
  ASSERT_EQ(Sim().setPlugged(1), SIMSCANNER_OK);
}

// ---- the slap scanner ----

using testing::Guidance;
using testing::RecordingPanel;

// The slap's full-resolution image, drawn at the end of a capture, is no
// preview frame: narrower frames are.
constexpr int kFullSlapWidth = 1600;

std::string Text(std::initializer_list<int> ids) {
  std::string s;
  for (int id : ids) s += GetUIString(id);
  return s;
}

struct SlapScannerRoad : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
    ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_SLAP), SIMSLAP_OK);
    ASSERT_EQ(Qorvi_Init(), QORVI_OK);
    // The library's own slap tools, as the library installs them (the NFIQ
    // score aside: this program binds no image tools).
    ASSERT_TRUE(InstallEnrollmentSlapTools(nullptr));
  }
  void TearDown() override {
    SetSlapToolsMaker(nullptr);
    Qorvi_End();
  }
};

// A slap taken into the store: the guidance of the first live frame, then
// the capture forced and waited for.
void CaptureSlap(CTessarigonScanner& scanner, AfisImageStore& store, int position, Guidance& live) {
  scanner.SetStore(&store);
  RecordingPanel panel(kFullSlapWidth);
  scanner.SetPreviewPanel(&panel);
  if (scanner.StartCapture(position, 0) != 0) {
    scanner.SetPreviewPanel(nullptr);
    FAIL() << "the capture did not start";
  }
  live = panel.AfterFrames(1);
  scanner.ForceCapture();
  int finished = 0, status = 0;
  WaitForTheCapture(scanner, &finished, &status);
  scanner.SetPreviewPanel(nullptr);
  ASSERT_EQ(finished, 1) << "the capture ended";
  ASSERT_EQ(status, 0);
}

// A hand on the slap scanner's platen through the whole road: its live
// frames reach the router at the preview's resolution, which finds the
// fingers of the position and guides the operator by where they lie; the
// slap taken is stored whole and cut into its fingers, each finger alone in
// the slot of the finger the scene put there.
TEST_F(SlapScannerRoad, EachFingerIsFoundLiveAndStoredAlone) {
  struct Case {
    const char* name;
    int position;
    int hand;
    double rightMm, upMm;
    Guidance live;                    // severity, text, verdicts
    std::array<int, 4> liveVerdicts;  // the router's latest, in the four-finger places
  };
  const Case cases[] = {
      {"the right four", kRightFour, SIMSLAP_HAND_RIGHT_FOUR, 0, 0, {0, "", {0, 0, 0, 0}}, {0, 0, 0, 0}},
      // The right hand for the left four: the fingers are stored by their
      // places all the same.
      {"wrong hand", kLeftFour, SIMSLAP_HAND_RIGHT_FOUR, 0, 0, {2, Text({63, 51}), {0, 0, 0, 0}}, {0, 0, 0, 0}},
      {"the left four", kLeftFour, SIMSLAP_HAND_LEFT_FOUR, 0, 0, {0, "", {0, 0, 0, 0}}, {0, 0, 0, 0}},
      {"both thumbs", kBothThumbs, SIMSLAP_HAND_THUMBS, 0, 0, {0, "", {0, 0}}, {-1, 0, 0, -1}},
      {"moved right and down", kRightFour, SIMSLAP_HAND_RIGHT_FOUR, 3, -8, {2, Text({59}), {2, 2, 2, 2}}, {2, 2, 2, 2}},
      {"moved left and up", kLeftFour, SIMSLAP_HAND_LEFT_FOUR, -3, 8, {2, Text({58}), {2, 2, 2, 2}}, {2, 2, 2, 2}},
  };
  // Opened once, as the dialogs keep it open.
  CTessarigonScanner scanner(1, 0);
  ASSERT_EQ(scanner.Open(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> fingers = testing::SlapFingers(c.position);
    ASSERT_EQ(SimSlap_SetHand(c.hand, c.rightMm, c.upMm), SIMSLAP_OK);
    const tg::sim::FingerMap scene = tg::sim::slap::SceneFingers_Read();
    ASSERT_EQ(scene.count, int(fingers.size()));

    AfisImageStore store;
    Guidance live;
    ASSERT_NO_FATAL_FAILURE(CaptureSlap(scanner, store, c.position, live));
    EXPECT_EQ(live.verdicts, c.live.verdicts);
    EXPECT_EQ(live.severity, c.live.severity);
    EXPECT_EQ(live.text, c.live.text);
    // Those of the last preview frame: the final image is only drawn.
    EXPECT_EQ(GetLiveFingerVerdicts(), c.liveVerdicts);

    // Far apart as the fingers lie, none holds any of another's print.
    testing::ExpectEachFingerStoredAlone(store, c.position, fingers, scene, GetLiveFingerVerdicts(),
                                         c.position == kBothThumbs ? 1 : 0, 0);
  }
  EXPECT_EQ(scanner.Close(), 0);
}

using testing::ClosingHandAt;

// The stand-in's hand that lies in a position.
int SimHand(int position) {
  return position == kRightFour  ? SIMSLAP_HAND_RIGHT_FOUR
         : position == kLeftFour ? SIMSLAP_HAND_LEFT_FOUR
                                 : SIMSLAP_HAND_THUMBS;
}

// A hand whose fingers close up, straight and turned: at every gap, the
// fingers the live preview finds are those the capture stores, each stored
// finger holds its own print and no other's but for a rim, and every finger
// 1 mm or more from its neighbours is stored in its own position.
struct SlapScannerCloseFingers : SlapScannerRoad, ::testing::WithParamInterface<ClosingHandAt> {};

TEST_P(SlapScannerCloseFingers, NoPositionHoldsTwoFingers) {
  const auto& [c, gapMm] = GetParam();
  CTessarigonScanner scanner(1, 0);
  ASSERT_EQ(scanner.Open(), 0);
  ASSERT_EQ(SimSlap_SetHand(SimHand(c.position), 0.0, 0.0), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetTurn(c.turnDeg), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetFingerGap(gapMm), SIMSLAP_OK);
  AfisImageStore store;
  Guidance live;
  ASSERT_NO_FATAL_FAILURE(CaptureSlap(scanner, store, c.position, live));
  SCOPED_TRACE(::testing::Message() << "live: \"" << live.text << "\"");
  testing::ExpectEachFingerStoredAlone(store, c.position, testing::SlapFingers(c.position),
                                       tg::sim::slap::SceneFingers_Read(), GetLiveFingerVerdicts(),
                                       c.position == kBothThumbs ? 1 : 0);
  EXPECT_EQ(scanner.Close(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachHand, SlapScannerCloseFingers, testing::EveryClosingHand(), testing::ClosingHandName);

}  // namespace
}  // namespace tg::enrollment
