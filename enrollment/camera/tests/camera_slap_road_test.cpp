// A slap on the simulated camera all the way to the store: the camera core
// library draws a four-finger slap, the camera scanner previews it, takes it
// again at full resolution through the frame correction, and the library's
// own slap tools (installed as the library installs them) cut it into the
// fingers of the capture's position.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "tg/enrollment/afis_module.hpp"
#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/meltra_scanner.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/sim_camera_controls.h"

namespace tg::enrollment::camera {
namespace {

class CameraSlapRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimCam_Reset();
    SimCam_SetPresent(1);
    SimCam_SetFrameLevel(-1);  // a generated slap
    CameraDriverConfig config;
    config.clock = &clock_;
    driver_ = std::make_unique<CameraDriver>(config);
    // No tools given: the scanner takes the library's own, set as the
    // library sets them when its module is first made.
    Afis_InstallSlapTools();
    scanner_ = std::make_unique<CMeltraScanner>(driver_.get(), &clock_, nullptr, [this] { return Preview(); });
    scanner_->SetStore(&store_);
    ASSERT_EQ(0, scanner_->Open());
  }
  void TearDown() override {
    scanner_.reset();
    driver_.reset();
    SimCam_Reset();
  }

  std::array<int, 4> Preview() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++previews_;
    previewed_.notify_all();
    return {-1, -1, -1, -1};
  }
  // Waits for a preview frame of the running capture.
  void WaitPreview() {
    std::unique_lock<std::mutex> lock(mutex_);
    previewed_.wait(lock, [&] { return previews_ > 0; });
  }

  platform::FakeClock clock_;
  std::mutex mutex_;
  std::condition_variable previewed_;
  int previews_ = 0;
  AfisImageStore store_;
  std::unique_ptr<CameraDriver> driver_;
  std::unique_ptr<CMeltraScanner> scanner_;
};

constexpr float kUpright = 1.5707964f;

struct FingerCut {
  int finger;
  int width, height;
  int centreX, centreY;  // of the cut's corners in the slap
};

TEST_F(CameraSlapRoadTest, SlapIsStoredAndCutIntoItsFingers) {
  struct Case {
    int position;
    int contrastMode;            // 0 normal, 1 automatic, 2 maximum
    std::array<int, 4> fingers;  // left to right in the slap
  };
  const Case cases[] = {
      {kLeftFour, 0, {kLeftLittle, kLeftRing, kLeftMiddle, kLeftIndex}},
      {kRightFour, 0, {kRightIndex, kRightMiddle, kRightRing, kRightLittle}},
      {kRightFour, 1, {kRightIndex, kRightMiddle, kRightRing, kRightLittle}},
      // Maximum contrast also cleans the background of the taken slap.
      {kLeftFour, 2, {kLeftLittle, kLeftRing, kLeftMiddle, kLeftIndex}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "position " << c.position << ", contrast mode " << c.contrastMode);
    scanner_->SetContrastMode(c.contrastMode);
    ASSERT_EQ(0, scanner_->StartCapture(c.position, 0));
    WaitPreview();
    ASSERT_EQ(0, scanner_->ForceCapture());
    int finished = 0;
    scanner_->PollCapture(&finished);
    EXPECT_EQ(1, finished);

    // The whole slap in its own slot, taken at full resolution.
    int slapWidth = 0, slapHeight = 0;
    ASSERT_NE(nullptr, store_.StoreGetOther(c.position, &slapWidth, &slapHeight));
    EXPECT_EQ(1600, slapWidth);
    EXPECT_EQ(1500, slapHeight);
    EXPECT_LE(int64_t(slapWidth) * slapHeight, AfisImageStore::OtherCapacity(c.position));
    int state = 0, quality = 0, nfiq = 0;
    store_.StoreInfoOther(c.position, &state, &quality, &nfiq);
    EXPECT_EQ(kSlotCaptured, state);

    // Its four fingers in theirs, nothing in any other finger's slot.
    EXPECT_EQ(4, store_.StoreCount().plain);
    std::vector<FingerCut> cuts;
    for (int finger : c.fingers) {
      SCOPED_TRACE(::testing::Message() << "finger " << finger);
      FingerCut cut{finger, 0, 0, 0, 0};
      ASSERT_NE(nullptr, store_.StoreGetPlain(finger, &cut.width, &cut.height));
      store_.StoreInfoPlain(finger, &state, &quality, &nfiq);
      EXPECT_EQ(kSlotCaptured, state);
      EXPECT_GT(quality, 0);
      EXPECT_GT(nfiq, 0) << "the worst NFIQ class";
      // A finger's cut: at least 248 x 380, its width a multiple of 4, within
      // the slot and at most a third of the slap's width.
      EXPECT_GE(cut.width, 248);
      EXPECT_GE(cut.height, 380);
      EXPECT_EQ(0, cut.width % 4);
      EXPECT_LE(int64_t(cut.width) * cut.height, AfisImageStore::PlainCapacity(finger));
      EXPECT_LE(cut.width, slapWidth / 3);
      SegmentCorners corners;
      float angle = 0;
      ASSERT_EQ(0, store_.StoreGetSegment(finger, &corners, &angle));
      EXPECT_NEAR(kUpright, angle, 0.3) << "fingers lean little on a slap";
      for (size_t i = 0; i < 4; ++i) {
        cut.centreX += corners.x[i];
        cut.centreY += corners.y[i];
      }
      cut.centreX /= 4;
      cut.centreY /= 4;
      EXPECT_GT(cut.centreX, 0);
      EXPECT_LT(cut.centreX, slapWidth);
      EXPECT_GT(cut.centreY, 0);
      EXPECT_LT(cut.centreY, slapHeight);
      cuts.push_back(cut);
    }
    // Each finger lies in its own quarter of the slap, in the order of the
    // position's fingers.
    for (size_t k = 0; k < cuts.size(); ++k) {
      EXPECT_EQ(int(k), std::min(cuts[k].centreX / (slapWidth / 4), 3)) << "finger " << cuts[k].finger;
    }

    ASSERT_EQ(0, scanner_->AbortCapture());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      previews_ = 0;  // the capture's stream and its previews have ended
    }
    for (int finger = 0; finger < kFingerCount; ++finger) store_.StoreClearPlain(finger);
    store_.StoreClearOther(c.position);
  }
}

}  // namespace
}  // namespace tg::enrollment::camera
