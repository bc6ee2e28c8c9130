// The live guidance of the camera scanner as an operator meets it: the
// simulated camera shows a scene on its platen (the hand its indication
// LEDs ask for, or an operator's mistake), the camera scanner streams it
// through the frame correction, and the library's live-frame router (with
// the slap tools the library installs) turns each preview frame into the
// finger verdicts and the guidance message of the dialog's panel. A hand
// whose fingers close up is also taken, and what the library's slap tools
// cut from it is judged against where the scene put the fingers, carried
// through the frame correction.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera_scene_fingers.hpp"
#include "recording_panel.hpp"
#include "slap_scene_check.hpp"
#include "tg/enrollment/afis_module.hpp"
#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/live_router.hpp"
#include "tg/enrollment/meltra_scanner.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/ui_texts.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/sim_camera_controls.h"

namespace tg::enrollment::camera {
namespace {

using enrollment::testing::Guidance;
using enrollment::testing::RecordingPanel;

std::string Text(std::initializer_list<int> ids) {
  std::string s;
  for (int id : ids) s += id == '\n' ? std::string("\n") : std::string(GetUIString(id));
  return s;
}

// Scenes: the hand the LEDs ask for, placed well, but for one change.
SimCamScene Placed() { return SimCamScene{}; }
SimCamScene Hand(int hand) {
  SimCamScene s{};
  s.hand = hand;
  return s;
}
SimCamScene Touching(unsigned fingers) {
  SimCamScene s{};
  s.touching = fingers;
  return s;
}
SimCamScene Moved(double rightMm, double upMm) {
  SimCamScene s{};
  s.shiftXMm = rightMm;
  s.shiftYMm = upMm;
  return s;
}
SimCamScene Turned(double degrees) {
  SimCamScene s{};
  s.turnDeg = degrees;
  return s;
}
SimCamScene Inked(int ink) {
  SimCamScene s{};
  s.ink = ink;
  return s;
}

class CameraGuidanceRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimCam_Reset();
    SimCam_SetPresent(1);
    CameraDriverConfig config;
    config.clock = &clock_;
    driver_ = std::make_unique<CameraDriver>(config);
    // The library's own slap tools, set as the library sets them.
    Afis_InstallSlapTools();
    scanner_ = std::make_unique<CMeltraScanner>(driver_.get(), &clock_);
    scanner_->SetStore(&store_);
    ASSERT_EQ(0, scanner_->Open());
    SetLivePanel(&panel_);
  }
  void TearDown() override {
    SetLivePanel(nullptr);
    scanner_.reset();
    driver_.reset();
    SimCam_Reset();
  }

  Guidance Capture(int position, const SimCamScene& scene) {
    SimCam_SetScene(&scene);
    panel_.Restart();
    EXPECT_EQ(0, scanner_->StartCapture(position, 0));
    const Guidance g = panel_.AfterFrames(kSettledFrames);
    EXPECT_EQ(0, scanner_->AbortCapture());
    return g;
  }

  static constexpr size_t kSettledFrames = 4;
  platform::FakeClock clock_;
  AfisImageStore store_;
  std::unique_ptr<CameraDriver> driver_;
  std::unique_ptr<CMeltraScanner> scanner_;
  RecordingPanel panel_;
};

// One scene per rule of the guidance. The verdicts of the fingers drawn are
// checked where the rule sets them; where the message comes from one rule
// while the fingers are judged by others, only the message is.
TEST_F(CameraGuidanceRoadTest, EachPlacementGetsItsGuidance) {
  struct Case {
    const char* name;
    int position;
    SimCamScene scene;
    Guidance expected;
    bool verdicts = true;
  };
  const int right = SIMCAM_HAND_RIGHT_FOUR, left = SIMCAM_HAND_LEFT_FOUR;
  const Case cases[] = {
      // Each position's own hand placed well: no advice, every finger good.
      {"right four", kRightFour, Placed(), {0, "", {0, 0, 0, 0}}},
      {"left four", kLeftFour, Placed(), {0, "", {0, 0, 0, 0}}},
      {"both thumbs", kBothThumbs, Placed(), {0, "", {0, 0}}},
      {"the right index", kRightIndex, Placed(), {0, "", {}}},
      {"the left thumb", kLeftThumb, Placed(), {0, "", {}}},
      // The operator's mistakes.
      {"the left hand on the right four", kRightFour, Hand(left), {2, Text({63, 52}), {0, 0, 0, 0}}},
      {"the right hand on the left four", kLeftFour, Hand(right), {2, Text({63, 51}), {0, 0, 0, 0}}},
      {"four fingers for the thumbs", kBothThumbs, Hand(right), {2, Text({63, 53}), {2, 2}}},
      {"the left thumb alone", kBothThumbs, Touching(0b01), {2, Text({64, 49, 65}), {}}, false},
      {"the right four without the ring finger",
       kRightFour,
       Touching(0b1011),
       {2, Text({66, 44, 67, 44, '\n', 68}), {}},
       false},
      {"the left four with the ring and middle fingers only",
       kLeftFour,
       Touching(0b0110),
       {2, Text({69, 45, 70, 42, '\n', 71}), {}},
       false},
      {"both thumbs too far left", kBothThumbs, Moved(-12.0, 0.0), {2, Text({60}), {2, 2}}},
      {"both thumbs too far right", kBothThumbs, Moved(12.0, 0.0), {2, Text({61}), {2, 2}}},
      {"the right four too high", kRightFour, Moved(0.0, 16.0), {2, Text({58}), {2, 2, 2, 2}}},
      {"the right four too low", kRightFour, Moved(0.0, -16.0), {2, Text({59}), {2, 2, 2, 2}}},
      {"both thumbs turned", kBothThumbs, Turned(40.0), {1, Text({62}), {}}, false},
      {"a faint print", kRightIndex, Inked(SIMCAM_INK_FAINT), {2, Text({54}), {}}},
      {"a dark print", kRightIndex, Inked(SIMCAM_INK_DARK), {2, Text({56}), {}}},
  };
  for (const Case& c : cases) {
    const Guidance g = Capture(c.position, c.scene);
    EXPECT_EQ(g.severity, c.expected.severity) << c.name << ": " << g.text;
    EXPECT_EQ(g.text, c.expected.text) << c.name;
    if (c.verdicts) {
      EXPECT_EQ(g.verdicts, c.expected.verdicts) << c.name;
    }
  }
}

// ---- a hand whose fingers close up ----

using enrollment::testing::ClosingHandAt;

struct CameraCloseFingers : CameraGuidanceRoadTest, ::testing::WithParamInterface<ClosingHandAt> {};

// The fingers the live preview finds are those the capture stores, each
// stored finger holds its own print and no other's but for a rim, and
// every finger 1 mm or more from its neighbours is stored in its own
// position.
TEST_P(CameraCloseFingers, NoPositionHoldsTwoFingers) {
  const auto& [c, gapMm] = GetParam();
  SimCamScene scene{};
  scene.turnDeg = c.turnDeg;
  SimCam_SetScene(&scene);
  ASSERT_EQ(SIMCAM_OK, SimCam_SetFingerGap(gapMm));
  panel_.Restart();
  ASSERT_EQ(0, scanner_->StartCapture(c.position, 0));
  const Guidance live = panel_.AfterFrames(kSettledFrames);
  ASSERT_EQ(0, scanner_->ForceCapture());
  SCOPED_TRACE(::testing::Message() << "live: \"" << live.text << "\"");
  enrollment::testing::ExpectEachFingerStoredAlone(store_, c.position, enrollment::testing::SlapFingers(c.position),
                                                   testing::StoredSceneFingers(driver_->Map(testing::kSlapFrameMode)),
                                                   GetLiveFingerVerdicts(), c.position == kBothThumbs ? 1 : 0);
  ASSERT_EQ(0, scanner_->AbortCapture());
}

INSTANTIATE_TEST_SUITE_P(EachHand, CameraCloseFingers, enrollment::testing::EveryClosingHand(),
                         enrollment::testing::ClosingHandName);

}  // namespace
}  // namespace tg::enrollment::camera
