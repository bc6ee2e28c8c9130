// The extraction never reads or writes outside its buffers, whatever the
// image and the parameters: random images of many sizes, parameters at and
// beyond the ends of their ranges, and ridges running into every edge of
// the largest image (run under the address sanitizer in the asan build).
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "extraction_test_support.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/sim/grating.hpp"

namespace tg::extraction {
namespace {

using testing::Rig;

bool KnownStatus(int s) { return s == kExtractOk || s == kExtractTooFewMinutiae || s == kExtractRejected; }

// What an extraction that got as far as following leaves must hold together
// whatever its status. (One whose analysis failed leaves the minutiae of the
// context as they were, with minutiaeValid as the load left it: 0.)
void ExpectConsistent(const analysis::FingerWorkContext& c) {
  if (c.minutiaeValid == 0) return;
  ASSERT_LE(c.minutiaeCount, 99);
  for (int k = 0; k < c.minutiaeCount; ++k) {
    const analysis::ExtractedMinutia& m = c.minutiae[k];
    EXPECT_TRUE(m.kind == 1 || m.kind == 2) << k;
    EXPECT_GE(m.x, 0);
    EXPECT_LT(m.x, c.width);
    EXPECT_GE(m.y, 0);
    EXPECT_LT(m.y, c.height);
  }
}

TEST(Robustness, RandomImagesAndSizes) {
  auto rig = std::make_unique<Rig>();
  std::mt19937 random(9);
  std::uniform_int_distribution<int> side(1, 700);
  for (int k = 0; k < 24; ++k) {
    const int w = side(random), h = side(random);
    const GreyImage image = k % 2 ? sim::Noise_Render(w, h, uint64_t(k))
                                  : sim::Grating_Render({.width = w,
                                                         .height = h,
                                                         .ridgeAngle = k * 0.3,
                                                         .periodPx = 6.0 + k % 7,
                                                         .noiseSigma = 20.0,
                                                         .noiseSeed = uint64_t(k)});
    rig->Load(image, 569);
    const int status = rig->Extract();
    EXPECT_TRUE(KnownStatus(status)) << w << "x" << h << ": " << status;
    ExpectConsistent(*rig->current);
  }
}

// Ridges cover the whole largest image, so the region reaches the grid's
// edge and start points lie next to the bounds; the parameters then push
// the bounds in as far as they go and every reach out as far as it goes.
TEST(Robustness, RidgesIntoEveryEdgeOfTheLargestImage) {
  auto rig = std::make_unique<Rig>();
  const int w = analysis::kMaxImageWidth, h = analysis::kMaxImageHeight;
  const GreyImage full = sim::Grating_Render(
      {.width = w, .height = h, .ridgeAngle = 0.7, .periodPx = 10.0, .halfAxisX = 2.0 * w, .halfAxisY = 2.0 * h});
  for (const bool extreme : {false, true}) {
    analysis::Params_LoadDefaults(rig->params);
    if (extreme) {
      rig->params.sectionHalfLength = 0;
      rig->params.followStep = 60000;  // clamped to 8
      rig->params.profileSmoothHalfWidth = 60000;
      rig->params.markHalfWidth = 60000;
      rig->params.followedTestRadius = 60000;
      rig->params.startGridStep = 0;  // clamped to 1, never an endless row
      rig->params.stepLengthsPerAdvance = 60000;
      rig->params.minRidgePoints = 60000;  // clamped to 399: a history that fills the trace
      rig->params.maxTurnPerStep = 3.2f;
      rig->params.borderDistance = 0;
      rig->params.maxExtractedMinutiae = 60000;
      rig->params.blockMargin = 8;  // the grid, and so the bounds, as close to the edge as the analysis allows
    }
    rig->Load(full, 569);
    const int status = rig->Extract();
    EXPECT_TRUE(KnownStatus(status)) << extreme << ": " << status;
    EXPECT_EQ(rig->current->minutiaeValid, 1) << extreme;  // the ridges were followed
    ExpectConsistent(*rig->current);
  }
}

}  // namespace
}  // namespace tg::extraction
