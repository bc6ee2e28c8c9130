// The slap scene of the simulated slap scanner as its device library shows
// it, and what the scene tells a test of its fingers: where each finger's
// print lies, for each hand and wherever the hand is moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "livescan_4f.h"
#include "sim_slap.h"
#include "sim_slap_scene.hpp"

namespace {

using namespace tg::sim::slap;

constexpr double kPixelsPerMm = 500.0 / 25.4;
// Ridges are darker than this; the empty platen never is.
constexpr int kInk = 160;

// The whole image at full size, top row first, as the device library gives it.
std::vector<uint8_t> WholeImage() {
  std::vector<uint8_t> image(size_t(kSceneWidth) * size_t(kSceneHeight), 0);
  int session = 0, device = FP_DEVICE_HANDLE;
  EXPECT_EQ(Fp_Init(0, 0, &session, 0), 1);
  EXPECT_EQ(Fp_Init(0, 0, &device, 0), 1);
  EXPECT_EQ(Fp_AccessImageSize(0, 0, kSceneWidth, kSceneHeight, 1, 0), 1);
  const FpWindow window{0, 0, kSceneWidth, kSceneHeight};
  EXPECT_EQ(Fp_GetImage(&window, image.data()), 1);
  EXPECT_EQ(Fp_Uninit(device), 1);
  return image;
}

struct Centre {
  double x = 0.0, y = 0.0;
};

std::vector<Centre> Centres(const tg::sim::FingerMap& scene) {
  std::vector<Centre> c(scene.size.size());
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const uint8_t k = scene.map[size_t(y) * size_t(kSceneWidth) + size_t(x)];
      if (k >= c.size()) continue;
      c[k].x += x / double(scene.size[k]);
      c[k].y += y / double(scene.size[k]);
    }
  return c;
}

struct SimSlapScene : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(SimSlap_Reset(), SIMSLAP_OK);
    ASSERT_EQ(SimSlap_SetScene(SIMSLAP_SCENE_SLAP), SIMSLAP_OK);
  }
};

// Each hand's fingers, left to right, each where the image shows its print,
// and neighbours a little apart as an operator places them.
TEST_F(SimSlapScene, TheMapHoldsEachFingersPrint) {
  const std::pair<int, int> hands[] = {
      {SIMSLAP_HAND_RIGHT_FOUR, 4}, {SIMSLAP_HAND_LEFT_FOUR, 4}, {SIMSLAP_HAND_THUMBS, 2}};
  for (const auto& [hand, fingers] : hands) {
    SCOPED_TRACE(::testing::Message() << "hand " << hand);
    ASSERT_EQ(SimSlap_SetHand(hand, 0.0, 0.0), SIMSLAP_OK);
    const std::vector<uint8_t> image = WholeImage();
    const tg::sim::FingerMap scene = SceneFingers_Read();
    ASSERT_EQ(scene.count, fingers);
    std::vector<int64_t> inked(size_t(fingers), 0);
    int64_t inkOffTheMap = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      if (image[i] >= kInk) continue;
      if (scene.map[i] < fingers)
        ++inked[scene.map[i]];
      else
        ++inkOffTheMap;
    }
    EXPECT_EQ(inkOffTheMap, 0);
    for (int k = 0; k < fingers; ++k) EXPECT_GT(inked[size_t(k)] * 4, scene.size[size_t(k)]) << "finger " << k;
    const std::vector<Centre> centres = Centres(scene);
    for (int k = 1; k < fingers; ++k) EXPECT_LT(centres[size_t(k - 1)].x, centres[size_t(k)].x) << "finger " << k;
    // On every row, two fingers' prints lie at least 2 mm apart.
    int closest = kSceneWidth;
    for (int y = 0; y < kSceneHeight; ++y) {
      int lastX = -1, lastK = -1;
      for (int x = 0; x < kSceneWidth; ++x) {
        const int k = scene.map[size_t(y) * size_t(kSceneWidth) + size_t(x)];
        if (k == tg::sim::kNoFinger) continue;
        if (lastK >= 0 && k != lastK) closest = std::min(closest, x - lastX);
        lastX = x;
        lastK = k;
      }
    }
    EXPECT_GE(closest, 2.0 * kPixelsPerMm);
  }
}

// Moved right and up (as the image shows it, top row first), every finger
// moves by as much.
TEST_F(SimSlapScene, AMovedHandMovesEveryFinger) {
  const std::vector<Centre> placed = Centres(SceneFingers_Read());
  ASSERT_EQ(placed.size(), 4u);
  ASSERT_EQ(SimSlap_SetHand(SIMSLAP_HAND_RIGHT_FOUR, 4.0, 2.0), SIMSLAP_OK);
  const std::vector<Centre> moved = Centres(SceneFingers_Read());
  ASSERT_EQ(moved.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(moved[k].x - placed[k].x, 4.0 * kPixelsPerMm, 1.5) << "finger " << k;
    EXPECT_NEAR(moved[k].y - placed[k].y, -2.0 * kPixelsPerMm, 1.5) << "finger " << k;
  }
}

// Closed or opened, the hand keeps each finger's print, its height and the
// middle of the hand; its fingers only move along the hand, until
// neighbouring prints lie the gap asked for apart. A negative gap brings the
// spread an operator is asked for back.
struct Closing {
  const char* name;
  int hand;
  double turnDeg, gapMm;
};

void PrintTo(const Closing& c, std::ostream* out) { *out << c.name; }

struct SimSlapClosing : SimSlapScene, ::testing::WithParamInterface<Closing> {};

TEST_P(SimSlapClosing, TheHandClosesToTheGapAskedFor) {
  const Closing& c = GetParam();
  // A gap measured on the map is within a pixel of the one asked for.
  constexpr double kPixelMm = 1.0 / kPixelsPerMm;
  ASSERT_EQ(SimSlap_SetHand(c.hand, 0.0, 0.0), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetTurn(c.turnDeg), SIMSLAP_OK);
  ASSERT_EQ(SimSlap_SetFingerGap(-1.0), SIMSLAP_OK);
  const tg::sim::FingerMap spread = SceneFingers_Read();
  ASSERT_EQ(SimSlap_SetFingerGap(c.gapMm), SIMSLAP_OK);
  const tg::sim::FingerMap closed = SceneFingers_Read();
  ASSERT_EQ(closed.count, spread.count);
  for (int k = 1; k < closed.count; ++k)
    EXPECT_NEAR(tg::sim::FingerMap_Gap(closed, kScenePpi, k - 1, k), c.gapMm, 1.5 * kPixelMm) << "fingers " << k;
  const std::vector<Centre> from = Centres(spread), to = Centres(closed);
  const double along = std::tan(c.turnDeg * 3.14159265358979 / 180.0);
  double middle = 0.0;
  for (size_t k = 0; k < from.size(); ++k) {
    EXPECT_NEAR(double(closed.size[k]), double(spread.size[k]), 0.01 * double(spread.size[k])) << "finger " << k;
    // Along the hand: up (y falls) as it goes right when it is turned.
    EXPECT_NEAR(to[k].y - from[k].y, -(to[k].x - from[k].x) * along, 1.5) << "finger " << k;
    if (k > 0) {
      EXPECT_LT(to[k - 1].x, to[k].x) << "finger " << k;
    }
    middle += (to[k].x - from[k].x) / double(from.size());
  }
  EXPECT_NEAR(middle, 0.0, 1.5) << "the middle of the hand";
  ASSERT_EQ(SimSlap_SetFingerGap(-1.0), SIMSLAP_OK);
  EXPECT_EQ(SceneFingers_Read().map, spread.map) << "spread again";
}

INSTANTIATE_TEST_SUITE_P(Hands, SimSlapClosing,
                         ::testing::Values(Closing{"RightFourOpenedTo6mm", SIMSLAP_HAND_RIGHT_FOUR, 0.0, 6.0},
                                           Closing{"RightFourTouching", SIMSLAP_HAND_RIGHT_FOUR, 0.0, 0.0},
                                           Closing{"LeftFour1mmApart", SIMSLAP_HAND_LEFT_FOUR, 0.0, 1.0},
                                           Closing{"ThumbsHalfAMillimetreApart", SIMSLAP_HAND_THUMBS, 0.0, 0.5},
                                           Closing{"RightFourTurned1_5mmApart", SIMSLAP_HAND_RIGHT_FOUR, 8.0, 1.5},
                                           Closing{"LeftFourTurnedBackTouching", SIMSLAP_HAND_LEFT_FOUR, -8.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimSlapScene, RefusedArguments) {
  EXPECT_EQ(SimSlap_SetHand(-1, 0.0, 0.0), SIMSLAP_BAD_ARGUMENT);
  EXPECT_EQ(SimSlap_SetHand(SIMSLAP_HAND_THUMBS + 1, 0.0, 0.0), SIMSLAP_BAD_ARGUMENT);
  for (double mm : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(SimSlap_SetFingerGap(mm), SIMSLAP_BAD_ARGUMENT);
  for (double deg : {std::nan(""), 180.5, -200.0}) EXPECT_EQ(SimSlap_SetTurn(deg), SIMSLAP_BAD_ARGUMENT);
  std::vector<uint8_t> small(size_t(kSceneWidth) * size_t(kSceneHeight) - 1, 7);
  EXPECT_EQ(SimSlap_ReadFingerMap(small.data(), small.size()), -1);
  EXPECT_EQ(small.front(), 7) << "nothing written";
  EXPECT_EQ(SimSlap_ReadFingerMap(nullptr, size_t(kSceneWidth) * size_t(kSceneHeight)), -1);
}

}  // namespace
