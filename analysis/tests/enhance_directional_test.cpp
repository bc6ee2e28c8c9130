// The iterative 16-direction orientation: direction tables, per-pixel
// responses, block histograms, the dominant direction, histogram smoothing,
// and the whole field on gratings and curved prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "enhance_test_support.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/directional_orientation.hpp"
#include "tg/analysis/directional_responses.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/grating.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/render_map.hpp"

namespace tg::analysis {
namespace {

using testing::Contexts;
using testing::DefaultParams;
using testing::kPiD;
using testing::SetGrid;
using testing::SlotDistance;

TEST(DirectionTables, SampleOffsetsRoundHalvesAwayFromZero) {
  DirectionTables t;
  const int w = 100;
  Img_BuildDirectionTables(t, w);
  EXPECT_EQ(t.width, w);
  for (int j = -4; j <= 4; ++j) {
    EXPECT_EQ(t.offset[0][j + 4], j);      // along the row
    EXPECT_EQ(t.offset[8][j + 4], j * w);  // along the column
  }
  // 45 degrees: j cos = j sin = 0.71 j rounds to 0, 1, 1, 2, 3.
  const int diag[9] = {-3, -2, -1, -1, 0, 1, 1, 2, 3};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(t.offset[4][j], diag[j] * (w + 1));
  // 157.5 degrees: cos -0.92, sin 0.38: j = 4 gives (-4, 2), j = 2 gives (-2, 1).
  EXPECT_EQ(t.offset[14][8], -4 + 2 * w);
  EXPECT_EQ(t.offset[14][6], -2 + 1 * w);
  EXPECT_FLOAT_EQ(t.cos2[4], std::cos(2 * 4 * kPi / 16));
  EXPECT_NEAR(t.sin2[4], 1.0, 1e-6);
}

// An image of straight stripes of the given ridge direction (stored rows).
std::vector<uint8_t> Stripes(int w, int h, double angle) {
  std::vector<uint8_t> image(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double across = -x * std::sin(angle) + y * std::cos(angle);
      image[size_t(y) * w + x] = uint8_t(128 + 90 * std::cos(2 * kPiD * across / 8.0));
    }
  return image;
}

TEST(PixelDirections, StrongestAlongTheRidges) {
  const int w = 64, h = 64;
  DirectionTables t;
  Img_BuildDirectionTables(t, w);
  for (int k = 0; k < 16; ++k) {
    const auto image = Stripes(w, h, k * kPiD / 16);
    uint8_t out[16] = {};
    Img_PixelDirections(&image[size_t(30) * w + 31], out, t);
    const int strongest = int(std::max_element(out, out + 16) - out);
    EXPECT_LE(std::min(std::abs(strongest - k), 16 - std::abs(strongest - k)), 1) << "direction " << k;
    // The perpendicular direction lies at the minimum, 0.
    EXPECT_EQ(out[(strongest + 8) % 16], 0);
    int sum = 0;
    for (uint8_t v : out) sum += v;
    EXPECT_NEAR(sum, 100, 8);
  }
}

TEST(PixelDirections, EqualDifferencesKeepThePreviousBytes) {
  // A flat patch: every deviation is 0, every g is 1, every d is 0, T = 0.
  const int w = 20;
  std::vector<uint8_t> image(size_t(w) * w, 77);
  DirectionTables t;
  Img_BuildDirectionTables(t, w);
  uint8_t out[16];
  std::memset(out, 0xAB, sizeof out);
  Img_PixelDirections(&image[size_t(10) * w + 10], out, t);
  for (uint8_t v : out) EXPECT_EQ(v, 0xAB);
  // A single bright pixel: every direction sees it and eight darker samples,
  // the same deviation along all 16.
  image[size_t(10) * w + 10] = 200;
  Img_PixelDirections(&image[size_t(10) * w + 10], out, t);
  for (uint8_t v : out) EXPECT_EQ(v, 0xAB);
}

TEST(PixelDirections, RowFormGivesTheSameBytes) {
  for (int w : {37, 128, 301}) {
    const int h = 30;
    std::mt19937 rng{uint32_t(w)};
    std::vector<uint8_t> image(size_t(w) * h);
    for (auto& p : image) p = uint8_t(rng() % 4 == 0 ? 128 : rng());  // ties included
    // A flat patch: its inner pixels have T = 0 and keep their bytes.
    for (int y = 5; y < 25; ++y)
      for (int x = 10; x < 30; ++x) image[size_t(y) * w + x] = 90;
    const std::vector<int16_t> wide(image.begin(), image.end());
    DirectionTables t;
    Img_BuildDirectionTables(t, w);
    const int count = w - 8;
    std::vector<uint8_t> row(size_t(count) * 16, 0x5A), rowWide(row), single(16);
    auto scratch = std::make_unique<DirectionRowBuffers>();
    const size_t first = size_t(15) * w + 4;
    Img_PixelDirectionsRow(&image[first], count, row.data(), t, *scratch);
    Img_PixelDirectionsRow(&wide[first], count, rowWide.data(), t, *scratch);
    EXPECT_EQ(row, rowWide) << "width " << w;
    int kept = 0;
    for (int x = 0; x < count; ++x) {
      std::fill(single.begin(), single.end(), 0x5A);
      Img_PixelDirections(&image[first + x], single.data(), t);
      ASSERT_TRUE(std::equal(single.begin(), single.end(), row.begin() + 16 * x)) << "width " << w << " x " << x;
      kept += std::all_of(single.begin(), single.end(), [](uint8_t v) { return v == 0x5A; });
    }
    EXPECT_GE(kept, 10) << "width " << w;
  }
}

TEST(BlockHistogram, SumsTheFifteenByFifteenWindow) {
  Contexts c;
  c.current->width = 60;
  c.current->height = 50;
  SetGrid(*c.current, 10, 12, 4, 3);
  std::vector<uint8_t> responses(size_t(60) * 50 * 16, 0);
  // Pixel (x, y) answers 1 in bin x % 16, 2 in bin 15.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) {
      responses[(size_t(y) * 60 + x) * 16 + x % 16] += 1;
      responses[(size_t(y) * 60 + x) * 16 + 15] += 2;
    }
  int32_t h[16];
  Img_BlockHistogram(*c.current, responses.data(), 1, 2, h);  // centre (22, 32): x 15..29, y 25..39
  int32_t expected[16] = {};
  for (int x = 15; x <= 29; ++x) expected[x % 16] += 15;
  expected[15] += 2 * 225;
  for (int k = 0; k < 16; ++k) EXPECT_EQ(h[k], expected[k]) << k;
}

TEST(DominantDirection, WindowOfThreeAgainstTheFlatShare) {
  struct Case {
    const char* name;
    int32_t h[16];
    int direction, confidence;
  } cases[] = {
      // S = 160, e = 30: the best window (30, direction 0) is no better than flat.
      {"flat", {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 0, 1},
      {"empty", {}, 0, 1},
      {"peak", {0, 0, 0, 0, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 255},
      // The window wraps: bins 15, 0 and 1.
      {"wraps", {40, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30}, 0, 255},
      // Equal windows: the first one wins.
      {"firstWins", {0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0}, 1, 255},
      // S = 340: e = 63, e x 3/2 = 94; the best window (bins 12-14) is 80:
      // (80 - 63) x 255 / (94 - 63) = 139.
      {"between", {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 30, 30, 20}, 13, 139},
      // A lone bin 0 equals its windows W_15, W_0, W_1 but never exceeds h[0].
      {"loneZero", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 255},
  };
  for (const auto& c : cases) {
    const DominantDirection d = Img_DominantDirection(c.h);
    EXPECT_EQ(d.direction, c.direction) << c.name;
    EXPECT_EQ(d.confidence, c.confidence) << c.name;
  }
}

TEST(SmoothHistograms, MeanOverTheExistingNeighbours) {
  Contexts c;
  SetGrid(*c.current, 10, 12, 3, 2);
  // Bin 0 of block i holds 10 i + 1; bin 3 only of the last block is set.
  for (int i = 0; i < 6; ++i) c.current->directionHistograms[i][0] = 10 * i + 1;
  c.current->directionHistograms[5][3] = 7;
  std::vector<int32_t> scratch(kMaxBlocks * 16);
  Img_SmoothHistograms(*c.current, scratch.data());
  // Grid values 1 11 21 / 31 41 51: every block sees the 2 x 2 or 2 x 3 around it.
  const int32_t expected[6] = {(1 + 11 + 31 + 41) / 4, (1 + 11 + 21 + 31 + 41 + 51) / 6, (11 + 21 + 41 + 51) / 4,
                               (1 + 11 + 31 + 41) / 4, (1 + 11 + 21 + 31 + 41 + 51) / 6, (11 + 21 + 41 + 51) / 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.current->directionHistograms[i][0], expected[i]) << i;
  EXPECT_EQ(c.current->directionHistograms[5][3], 7 / 4);
  EXPECT_EQ(c.current->directionHistograms[0][3], 0);
  EXPECT_EQ(c.current->directionHistograms[1][3], 7 / 6);
}

// ---- the whole field ----

struct Agreement {
  int blocks = 0, within = 0;
  double Share() const { return blocks ? double(within) / blocks : 0.0; }
};

// Runs the default mode's orientation on an analysed context; returns the
// refinements run.
int IterativeField(EnhanceState& state, Contexts& c) {
  AnalysisParams params = DefaultParams();
  EXPECT_EQ(Img_Analyse(*c.current, params, kAnalysisModeIterative, MapSwitches{}, *state.analysis, c.work.get()),
            kAnalyseOk);
  return Img_IterativeOrientation(state, state.analysis->vectors, *c.current, params, c.work.get());
}

template <class Truth, class Keep>
Agreement FieldAgreement(const FingerWorkContext& c, Truth&& truth, Keep&& keep) {
  Agreement a;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      const int x = c.marginX + col * c.blockSize, y = c.marginY + row * c.blockSize;
      if (!keep(x, y)) continue;
      ++a.blocks;
      a.within += SlotDistance(c.orientationMap[BlockIndex(c, col, row)], truth(x, y)) <= 1.0;
    }
  }
  return a;
}

TEST(IterativeOrientation, GratingsWithinOneSlot) {
  EnhanceState state;
  for (int step = 0; step < 16; ++step) {
    const double angle = step * kPiD / 16 + 0.05;
    Contexts c;
    c.Load(sim::Grating_Render(testing::Grating(320, 360, angle, 10.0, 12.0, uint64_t(step))));
    const int runs = IterativeField(state, c);
    EXPECT_GE(runs, 1);
    EXPECT_LE(runs, kMaxRefinements);
    const auto inside = [&](int x, int y) {
      const double dx = (x - 159.5) / (0.45 * 320 - 20), dy = (y - 179.5) / (0.45 * 360 - 20);
      return dx * dx + dy * dy < 1.0;
    };
    const Agreement a = FieldAgreement(
        *c.current, [&](int, int) { return angle; }, inside);
    EXPECT_GT(a.blocks, 150);
    EXPECT_GE(a.Share(), 0.9) << "angle " << angle << ": " << a.within << " of " << a.blocks;
    EXPECT_EQ(c.current->orientationSmoothed, 1u);
    EXPECT_EQ(c.current->qualityValid, 1);
  }
}

// Rings around a centre: the ridge direction turns through every angle.
TEST(IterativeOrientation, CurvedRidgesWithinOneSlot) {
  EnhanceState state;
  const int w = 400, h = 440;
  const double cx = 190.3, cy = 231.7;
  GreyImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double r = std::hypot(x - cx, y - cy);
      const double v = r < 190 ? 128 - 70 * std::cos(2 * kPiD * r / 10.0) : 235;
      image.At(x, y) = uint8_t(std::lround(v));
    }
  Contexts c;
  c.Load(image);
  IterativeField(state, c);
  // Stored rows run upwards: the centre is at stored row h - 1 - cy. The
  // ridges run along the circles, perpendicular to the radius.
  const double scy = h - 1 - cy;
  const auto tangent = [&](int x, int y) { return std::atan2(y - scy, x - cx) + kPiD / 2; };
  const auto ring = [&](int x, int y) {
    const double r = std::hypot(x - cx, y - scy);
    return r > 30 && r < 170;
  };
  const Agreement a = FieldAgreement(*c.current, tangent, ring);
  EXPECT_GT(a.blocks, 600);
  EXPECT_GE(a.Share(), 0.9) << a.within << " of " << a.blocks;
}

// Synthetic prints: loops, whorls and arches with minutiae, noise and
// distortion; the truth is the direction of the finger's smooth ridge phase
// carried to the image through the impression's own map.
TEST(IterativeOrientation, SyntheticPrintsWithinOneSlot) {
  EnhanceState state;
  for (uint64_t seed : {1, 2, 3, 4, 5}) {
    const sim::Finger finger = sim::Finger_Create({.seed = seed});
    sim::ImpressionParams imp = sim::Impression_Draw(seed);
    imp.ppi = 569.0;
    const sim::Print print = sim::Print_Render(finger, imp);
    const sim::Placement pl = sim::Placement_Of(imp, print.image.width, print.image.height);
    const sim::RenderMap map = sim::Map_Build(pl, finger, print.image.width, print.image.height);
    Contexts c;
    c.Load(print.image);
    IterativeField(state, c);
    const int h = print.image.height;
    const auto truth = [&](int x, int y) {
      const sim::Vec2 pixel{double(x), double(h - 1 - y)};
      const sim::Vec2 g = sim::Finger_SmoothGradient(finger, sim::Map_At(map, pixel), -1);
      const sim::Mat2 j = sim::Map_Jacobian(map, pixel);
      const sim::Vec2 gp = sim::Transposed(j) * g;  // phase gradient per pixel, y down
      return std::atan2(-gp.y, gp.x) + kPiD / 2;    // ridges run across it; stored rows run up
    };
    const FingerWorkContext& k = *c.current;
    // Blocks at least two blocks inside the region, away from its edge.
    const auto interior = [&](int x, int y) {
      const int col = (x - k.marginX) / k.blockSize, row = (y - k.marginY) / k.blockSize;
      for (int r = row - 2; r <= row + 2; ++r)
        for (int q = col - 2; q <= col + 2; ++q)
          if (r < 0 || r >= k.blockRows || q < 0 || q >= k.blockCols || !InRegion(k, q, r)) return false;
      return true;
    };
    const Agreement a = FieldAgreement(k, truth, interior);
    EXPECT_GT(a.blocks, 300) << "seed " << seed;
    EXPECT_GE(a.Share(), 0.9) << "seed " << seed << ": " << a.within << " of " << a.blocks;
  }
}

// A refinement only ever lowers a block's consistency, and stops once
// nothing changes.
TEST(IterativeOrientation, RefinementsLowerTheConsistency) {
  EnhanceState state;
  const sim::Finger finger = sim::Finger_Create({.seed = 9});
  sim::ImpressionParams imp = sim::Impression_Draw(9);
  imp.ppi = 569.0;
  imp.noiseSigma = 30.0;
  Contexts c;
  c.Load(sim::Print_Render(finger, imp).image);
  AnalysisParams params = DefaultParams();
  ASSERT_EQ(Img_Analyse(*c.current, params, kAnalysisModeIterative, MapSwitches{}, *state.analysis, c.work.get()),
            kAnalyseOk);
  Img_DirectionalInit(state, state.analysis->vectors, *c.current, params);
  const FingerWorkContext& k = *c.current;
  std::vector<uint8_t> before(k.consistencyMap, k.consistencyMap + kBlockMapBytes);
  bool changed = true;
  int runs = 0;
  while (changed && runs < 10) {
    changed = Img_DirectionalIterate(state, state.analysis->vectors, *c.current, *c.work, params);
    ++runs;
    for (size_t i = 0; i < kBlockMapBytes; ++i) ASSERT_LE(k.consistencyMap[i], before[i]);
    const bool moved = !std::equal(before.begin(), before.end(), k.consistencyMap);
    EXPECT_EQ(moved, changed);
    before.assign(k.consistencyMap, k.consistencyMap + kBlockMapBytes);
  }
  EXPECT_GE(runs, 2);
}

}  // namespace
}  // namespace tg::analysis
