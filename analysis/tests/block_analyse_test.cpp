#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "block_test_support.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/sim/grating.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::analysis {
namespace {

using testing::DefaultParams;
using testing::ImageContext;

constexpr double kPi = 3.141592653589793;

int Analyse(ImageContext& c, int mode = kAnalysisModeGradient) {
  return Img_Analyse(*c, DefaultParams(), mode, MapSwitches{}, testing::TestScratch());
}

// The code of a ridge angle of the image as shown (counter-clockwise from +x,
// top row first): the context stores the bottom row first, which turns it
// into the same angle measured from +x towards increasing stored rows.
int ExpectedCode(double ridgeAngle) {
  double theta = std::fmod(ridgeAngle, kPi);
  if (theta > kPi / 2) theta -= kPi;
  if (theta <= -kPi / 2) theta += kPi;
  return int(std::lround((theta + kPi / 2) * 256.0 / kPi)) & 0xFF;
}

int CodeDistance(int a, int b) {
  const int d = std::abs(a - b) & 0xFF;
  return std::min(d, 256 - d);
}

struct CodeAgreement {
  int blocks = 0;  // region blocks counted
  int within = 0;  // of those, within the tolerance
  double Share() const { return blocks ? double(within) / blocks : 0.0; }
};

// Region blocks whose gradient window lies wholly inside the grating's
// ellipse (the ellipse edge is an edge of its own and turns the blocks on it).
CodeAgreement InteriorAgreement(const FingerWorkContext& c, const sim::GratingParams& g, int expected, int tolerance) {
  const double cx = 0.5 * (g.width - 1), cy = 0.5 * (g.height - 1);
  const double inset = 8 * std::sqrt(2.0) + g.edgePx + 1;
  const double ax = 0.45 * g.width - inset, ay = 0.45 * g.height - inset;
  CodeAgreement a;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      const double dx = (c.marginX + col * c.blockSize - cx) / ax;
      const double dy = (c.marginY + row * c.blockSize - cy) / ay;
      if (dx * dx + dy * dy >= 1.0) continue;
      ++a.blocks;
      a.within += CodeDistance(c.orientationMap[BlockIndex(c, col, row)], expected) <= tolerance;
    }
  }
  return a;
}

sim::GratingParams Grating(double angle, double ppi) {
  sim::GratingParams g;
  g.width = int(320 * ppi / 569);
  g.height = int(360 * ppi / 569);
  g.ridgeAngle = angle;
  g.periodPx = 10.0 * ppi / 569;
  g.noiseSigma = 6.0;
  g.noiseSeed = 3;
  return g;
}

// Ridges at 32 angles, with the ridge period of a finger (10 pixels at 569
// dpi). The gradient masks respond as (sin kx cos ky, cos kx sin ky) to a wave
// of wave vector (kx, ky), which bends the estimate at short periods: by up to
// 5 codes at the 8.8-pixel period of 500 dpi, within 3 codes at 569 and 1000.
TEST(BlockAnalyse, GratingsGiveTheirOrientationCodes) {
  struct Case {
    int resolution, tolerance;
  } cases[] = {{500, 5}, {569, 3}, {1000, 3}};
  for (const Case& k : cases) {
    for (int step = 0; step < 32; ++step) {
      const double angle = step * kPi / 32 + 0.01;
      const sim::GratingParams g = Grating(angle, k.resolution);
      ImageContext c(sim::Grating_Render(g), k.resolution);
      ASSERT_EQ(Analyse(c), kAnalyseOk) << k.resolution << " dpi, angle " << angle;
      const CodeAgreement a = InteriorAgreement(*c, g, ExpectedCode(angle), k.tolerance);
      EXPECT_GE(a.Share(), 0.95) << k.resolution << " dpi, angle " << angle << ", " << a.blocks << " blocks";
      EXPECT_GT(a.blocks, 150);
      const double tolerance = (k.tolerance + 0.5) * kPi / 256;
      EXPECT_NEAR(Img_OrientationAt(c->width / 2, c->height / 2, *c), std::remainder(angle, kPi), tolerance)
          << k.resolution << " dpi, angle " << angle;
    }
  }
}

TEST(BlockAnalyse, GratingRegionFollowsTheEllipse) {
  sim::GratingParams g = Grating(0.7, 569);
  g.width = 400;
  g.height = 500;
  g.halfAxisX = 120;
  g.halfAxisY = 180;
  ImageContext c(sim::Grating_Render(g), 569);
  ASSERT_EQ(Analyse(c), kAnalyseOk);
  const double ellipse = kPi * 120 * 180;
  EXPECT_NEAR(double(c->regionArea) / ellipse, 1.0, 0.2);
  // The rows of the region cover the ellipse's rows, centred in the image.
  const int top = c->marginY + c->blockSize * c->firstRow;
  const int bottom = c->marginY + c->blockSize * c->lastRow;
  EXPECT_NEAR(top, 250 - 180, 25);
  EXPECT_NEAR(bottom, 250 + 180, 25);
  EXPECT_EQ(Img_InsideRegion(200, 250, *c), 1);
  EXPECT_EQ(Img_InsideRegion(30, 250, *c), 0);
  EXPECT_GT(Img_DistanceToEdge(200, 250, *c), 90);
  EXPECT_GT(c->imageQuality, 50);
}

// Pixels of a noise-free print that differ from its background: the area the
// finger covers.
int FingerMaskBlocks(const FingerWorkContext& c, const GreyImage& image, uint8_t background, int* overlap) {
  int mask = 0;
  *overlap = 0;
  for (int row = 0; row < c.blockRows; ++row) {
    for (int col = 0; col < c.blockCols; ++col) {
      const int x = c.marginX + col * c.blockSize;
      const int y = image.height - 1 - (c.marginY + row * c.blockSize);  // stored bottom row first
      if (image.At(x, y) == background) continue;
      ++mask;
      *overlap += InRegion(c, col, row);
    }
  }
  return mask;
}

TEST(BlockAnalyse, PrintRegionMatchesTheFingerArea) {
  for (uint64_t seed : {1, 2, 3, 4, 5, 6}) {
    for (double ppi : {500.0, 1000.0}) {
      sim::ImpressionParams imp;
      imp.ppi = ppi;
      const sim::Print print = sim::Print_Render(sim::Finger_Create({.seed = seed}), imp);
      ImageContext c(print.image, int(ppi));
      ASSERT_EQ(Analyse(c), kAnalyseOk) << seed;
      int overlap = 0;
      const int mask = FingerMaskBlocks(*c, print.image, uint8_t(imp.background), &overlap);
      int region = 0;
      for (int row = c->firstRow; row <= c->lastRow; ++row) region += RegionRight(*c, row) - RegionLeft(*c, row) + 1;
      const double iou = double(overlap) / double(mask + region - overlap);
      EXPECT_GE(iou, 0.85) << "seed " << seed << " at " << ppi << ": mask " << mask << ", region " << region;
    }
  }
}

TEST(BlockAnalyse, UniformImageHasNoRegion) {
  ImageContext c(GreyImage(400, 560, 128), 500);
  c->imageQuality = 77;
  c->regionArea = 1234;
  EXPECT_EQ(Analyse(c), kAnalyseNoRegion);
  EXPECT_EQ(c->regionThreshold, 5);
  EXPECT_EQ(c->meanEnergy, 0);
  EXPECT_EQ(c->imageQuality, 77) << "not updated on failure";
  EXPECT_EQ(c->energyValid, 1u);
  for (int i = 0; i < BlockCount(*c); ++i) ASSERT_EQ(c->energyMap[i], 0);
}

TEST(BlockAnalyse, InputsWithoutAGridOrImageFail) {
  for (auto [w, h] : {std::pair{0, 0}, {1, 1}, {30, 30}, {40, 600}, {600, 31}}) {
    ImageContext c(GreyImage(w, h, 100), 569);
    EXPECT_EQ(Analyse(c), kAnalyseNoRegion) << w << "x" << h;
  }
  ImageContext c(sim::Grating_Render(Grating(0.3, 569)), 569);
  c->image = nullptr;
  EXPECT_EQ(Analyse(c), kAnalyseNoRegion);
}

TEST(BlockAnalyse, LargestImageAtEveryResolution) {
  sim::GratingParams g = Grating(1.1, 569);
  g.width = kMaxImageWidth;
  g.height = kMaxImageHeight;
  g.periodPx = 9.0;
  const GreyImage image = sim::Grating_Render(g);
  for (int resolution : {500, 569, 1000}) {
    ImageContext c(image, resolution);
    EXPECT_EQ(Analyse(c), kAnalyseOk) << resolution;
    EXPECT_LE(BlockCount(*c), int(kMaxBlocks));
    EXPECT_GT(c->imageQuality, 50);
  }
  ImageContext halved(image, 250);  // 5-pixel blocks: more than the maps hold
  EXPECT_EQ(Analyse(halved), kAnalyseNoRegion);
  EXPECT_EQ(halved->blockCols, 0);
}

TEST(BlockAnalyse, FlagsFollowTheSwitches) {
  ImageContext c(sim::Grating_Render(Grating(0.3, 569)), 569);
  ASSERT_EQ(Img_Analyse(*c, DefaultParams(), kAnalysisModeGradient,
                        MapSwitches{.energy = true, .coherence = false, .ridge = false}, testing::TestScratch()),
            kAnalyseOk);
  EXPECT_EQ(c->energyValid, 1u);
  EXPECT_EQ(c->coherenceValid, 0u);
  EXPECT_EQ(c->ridgeValid, 0u);
  EXPECT_EQ(c->qualityValid, 1);
  EXPECT_EQ(c->orientationSmoothed, 1u);
  AnalysisParams params = DefaultParams();
  params.smoothOrientation = 0;
  ImageContext d(sim::Grating_Render(Grating(0.3, 569)), 569);
  ASSERT_EQ(Img_Analyse(*d, params, kAnalysisModeGradient, MapSwitches{}, testing::TestScratch()), kAnalyseOk);
  EXPECT_EQ(d->orientationSmoothed, 0u);
  EXPECT_EQ(d->ridgeValid, 1u);
}

TEST(BlockAnalyse, MapsAreZeroOutsideTheRegion) {
  ImageContext c(sim::Grating_Render(Grating(2.0, 500)), 500);
  ASSERT_EQ(Analyse(c), kAnalyseOk);
  for (int row = 0; row < c->blockRows; ++row) {
    for (int col = 0; col < c->blockCols; ++col) {
      if (InRegion(*c, col, row)) continue;
      const size_t i = BlockIndex(*c, col, row);
      for (const uint8_t* map : {c->energyMap, c->coherenceMap, c->ridgeMap, c->qualityMap, c->consistencyMap}) {
        ASSERT_EQ(map[i], 0) << col << "," << row;
      }
    }
  }
}

// The default mode takes its orientation from the iterative preprocessing and
// marks the field smoothed and the quality valid. Its 16 directions are 16
// codes apart: every interior block within one direction step.
TEST(BlockAnalyse, DefaultModeLeavesCompleteMaps) {
  ImageContext c(sim::Grating_Render(Grating(0.5, 569)), 569);
  AnalysisParams params = DefaultParams();
  params.smoothOrientation = 0;
  auto engine = std::make_unique<EnhanceState>();
  ASSERT_EQ(Img_Analyse(*c, params, kAnalysisModeIterative, MapSwitches{}, *engine->analysis, nullptr, engine.get()),
            kAnalyseOk);
  EXPECT_EQ(c->orientationSmoothed, 1u);
  EXPECT_EQ(c->qualityValid, 1);
  EXPECT_GT(c->imageQuality, 0);
  EXPECT_GE(InteriorAgreement(*c, Grating(0.5, 569), ExpectedCode(0.5), 16).Share(), 0.9);
}

// Noise outside the finger: the quality falls as the ridges fade.
TEST(BlockAnalyse, QualityFallsWithNoise) {
  int previous = 101;
  for (double noise : {0.0, 30.0, 60.0, 120.0}) {
    sim::ImpressionParams imp;
    imp.noiseSigma = noise;
    imp.noiseSeed = 9;
    const sim::Print print = sim::Print_Render(sim::Finger_Create({.seed = 11}), imp);
    ImageContext c(print.image, 500);
    const int quality = Analyse(c) == kAnalyseOk ? c->imageQuality : 0;
    EXPECT_LE(quality, previous) << "noise " << noise;
    previous = quality;
  }
  EXPECT_LT(previous, 30);
}

}  // namespace
}  // namespace tg::analysis
