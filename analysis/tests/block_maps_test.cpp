/*
 * Tests each block-map stage on small grids built by hand: smoothing a byte map inside the region,
 * coherence-weighted smoothing of the doubled-angle field, the consistency map, orientation codes,
 * image and block quality, and the ridge fill. Each test sets a grid, and often a region, with the
 * shared helpers. It writes the context's maps directly, runs one stage and checks single blocks
 * by column and row. The fixture's cos2 and sin2 arrays hold the doubled-angle field and are
 * indexed like the maps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "block_test_support.hpp"
#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/block_smoothing.hpp"
#include "tg/analysis/consistency_map.hpp"
#include "tg/analysis/orientation_codes.hpp"
#include "tg/analysis/quality_map.hpp"

namespace tg::analysis {
namespace {

using testing::ContextPtr;
using testing::DefaultParams;
using testing::NewContext;
using testing::SetGrid;
using testing::SetRegion;

class BlockMaps : public ::testing::Test {
 protected:
  void SetUp() override { c = NewContext(); }
  // Returns a reference through BlockIndex, so the same call writes a block before a stage and
  // reads it after.
  uint8_t& At(uint8_t* map, int col, int row) { return map[BlockIndex(*c, col, row)]; }
  ContextPtr c;
  // Zeroed for each test, so any block a test does not set has no direction.
  float cos2[kMaxBlocks] = {};
  float sin2[kMaxBlocks] = {};
};

// Region rows 1..2 of a 5 x 4 grid: row 1 columns 1..3, row 2 columns 2..3.
TEST_F(BlockMaps, SmoothBlockMapAveragesRegionNeighboursOnly) {
  SetGrid(*c, 8, 12, 5, 4);
  SetRegion(*c, 1, {{1, 3}, {2, 3}});
  uint8_t* m = c->energyMap;
  // The 99s sit outside the region; if any were read, the averages below would change.
  std::fill_n(m, 20, uint8_t(99));
  At(m, 1, 1) = 10;
  At(m, 2, 1) = 20;
  At(m, 3, 1) = 30;
  At(m, 2, 2) = 40;
  At(m, 3, 2) = 50;
  Img_SmoothBlockMap(m, *c);
  // Integer division truncates 70 / 3 = 23.33 to 23.
  EXPECT_EQ(At(m, 1, 1), 23);  // (10 + 20 + 40) / 3
  EXPECT_EQ(At(m, 2, 1), 30);  // all five / 5
  EXPECT_EQ(At(m, 3, 1), 35);  // (20 + 30 + 40 + 50) / 4
  // (2, 2) averages 10 + 20 + 30 + 40 + 50 = 150 over 5. If the map were updated in place, the
  // already smoothed 23, 30 and 35 would give 35, so each average must come from the old values.
  EXPECT_EQ(At(m, 2, 2), 30);
  EXPECT_EQ(At(m, 3, 2), 35);
  EXPECT_EQ(At(m, 0, 1), 99);  // outside the region: untouched, and never read
  EXPECT_EQ(At(m, 1, 2), 99);
  EXPECT_EQ(At(m, 2, 0), 99);
  // Zeroes the 15 blocks outside the region; the 5 smoothed blocks are all non-zero, so exactly 5
  // remain.
  Img_ClearOutsideRegion(m, *c);
  int nonZero = 0;
  for (int i = 0; i < 20; ++i) nonZero += m[i] != 0;
  EXPECT_EQ(nonZero, 5);
  EXPECT_EQ(At(m, 3, 1), 35);
}

TEST_F(BlockMaps, SmoothGradientsWeighsByCoherence) {
  SetGrid(*c, 8, 12, 3, 3);
  // With zero coherence everywhere except two corners, only those two blocks carry weight.
  std::fill_n(c->coherenceMap, 9, uint8_t(0));
  At(c->coherenceMap, 0, 0) = 100;
  cos2[0] = 1.0f;
  At(c->coherenceMap, 2, 2) = 50;
  sin2[8] = 1.0f;
  cos2[4] = 0.3f;  // the centre has no weight of its own
  Img_SmoothGradients(cos2, sin2, *c);
  // The centre's 3 x 3 window holds (0, 0), weight 100 with cos2 1, and (2, 2), weight 50 with
  // sin2 1. Each sum is divided by the total weight 150. The centre's own 0.3 has weight 0.
  EXPECT_FLOAT_EQ(cos2[4], 100.0f / 150.0f);
  EXPECT_FLOAT_EQ(sin2[4], 50.0f / 150.0f);
  EXPECT_EQ(cos2[0], 1.0f);  // only itself: computed from the old field
  EXPECT_EQ(sin2[0], 0.0f);
  // Block 6's window covers blocks 3, 4, 6 and 7, all with coherence 0, so it gets zero weight and
  // a zero vector.
  EXPECT_EQ(cos2[6], 0.0f);  // (0, 2): no weight anywhere around it
  EXPECT_EQ(sin2[6], 0.0f);
}

TEST_F(BlockMaps, ConsistencyIsZeroForAgreeingNeighboursAndHighWhenTheyCancel) {
  SetGrid(*c, 8, 12, 5, 5);
  SetRegion(*c, 0, {{0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}});
  std::fill_n(c->coherenceMap, 25, uint8_t(100));
  for (int i = 0; i < 25; ++i) cos2[i] = 1.0f;
  // Identical unit vectors average to length 1, so every block gets 0.
  Img_ConsistencyMap(*c, DefaultParams(), cos2, sin2);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(c->consistencyMap[i], 0);
  // A checkerboard of perpendicular ridges: 5 against 4 inside, 2 against 2 in a corner.
  for (int i = 0; i < 25; ++i) cos2[i] = (i % 2 == 0) ? 1.0f : -1.0f;
  Img_ConsistencyMap(*c, DefaultParams(), cos2, sin2);
  // The default window is 3 x 3. At (2, 2) it holds five +1 blocks (even indices) and four -1
  // blocks, giving a mean of 1/9. At corner (0, 0) it holds 2 against 2, giving a mean of 0 and
  // the full 255.
  EXPECT_EQ(At(c->consistencyMap, 2, 2), 251);  // (1 - 1/81) x 255 = 251.85
  EXPECT_EQ(At(c->consistencyMap, 0, 0), 255);
  // Blocks without coherence do not count; none at all gives 0.
  std::fill_n(c->coherenceMap, 25, uint8_t(0));
  // Only (2, 2) counts in its own window, and a single unit vector gives 1 - 1 = 0.
  At(c->coherenceMap, 2, 2) = 1;
  Img_ConsistencyMap(*c, DefaultParams(), cos2, sin2);
  EXPECT_EQ(At(c->consistencyMap, 2, 2), 0);
  EXPECT_EQ(At(c->consistencyMap, 4, 4), 0);
}

TEST_F(BlockMaps, ConsistencyWindowFollowsTheRadius) {
  SetGrid(*c, 8, 12, 5, 5);
  SetRegion(*c, 2, {{2, 2}, {2, 2}});
  std::fill_n(c->coherenceMap, 25, uint8_t(100));
  for (int i = 0; i < 25; ++i) cos2[i] = 1.0f;
  cos2[BlockIndex(*c, 0, 0)] = -1.0f;  // two blocks away from (2, 2)
  AnalysisParams params = DefaultParams();
  Img_ConsistencyMap(*c, params, cos2, sin2);
  // Radius 1 does not reach (0, 0), so the window is uniform.
  EXPECT_EQ(At(c->consistencyMap, 2, 2), 0);
  params.consistencyRadius = 2;
  Img_ConsistencyMap(*c, params, cos2, sin2);
  // With radius 2, (2, 2) sees all 25 blocks: 24 at +1 and 1 at -1 give a mean of 23/25. The
  // result is truncated to an integer.
  EXPECT_EQ(At(c->consistencyMap, 2, 2), int((1.0f - (23.0f / 25) * (23.0f / 25)) * 255.0f));
  EXPECT_EQ(At(c->consistencyMap, 0, 0), 0) << "outside the region: not written";
}

TEST_F(BlockMaps, OrientationCodesOfRegionBlocks) {
  struct Case {
    float cos2, sin2;
    int code;
  } cases[] = {
      {1.0f, 0.0f, 128},                           // horizontal ridges
      {-1.0f, 0.0f, 0},                            // vertical: 256 wraps to 0
      {0.0f, 1.0f, 192},                           // 45 degrees
      {0.0f, -1.0f, 64},                           // -45 degrees
      {0.0f, 0.0f, 128},                           // no direction
      {std::cos(0.5f), std::sin(0.5f), 128 + 20},  // theta 0.25: 20.37
      {std::cos(2.0f), std::sin(2.0f), 128 + 81},  // theta 1.0: 81.49
      {std::cos(-2.0f), std::sin(-2.0f), 128 - 81},
      {-0.5f, -1e-6f, 0},  // just past -pi/2: code 0.00x
      {-0.5f, 1e-6f, 0},   // just below pi/2: 255.99
  };
  const int n = int(std::size(cases));
  // Rows 0 and 1 of the region span columns 0..n-1. Column n and row 2 lie outside, and each test
  // case sits in row 0 at index i.
  SetGrid(*c, 8, 12, n + 1, 3);
  std::vector<std::pair<int, int>> extents(2, {0, n - 1});
  SetRegion(*c, 0, extents);
  // The 77 and 5 fills show which blocks a stage cleared or left unwritten.
  std::fill_n(c->coherenceMap, 3 * (n + 1), uint8_t(77));
  std::fill_n(c->orientationMap, 3 * (n + 1), uint8_t(5));
  for (int i = 0; i < n; ++i) {
    cos2[i] = cases[i].cos2;
    sin2[i] = cases[i].sin2;
  }
  Img_OrientationCodes(cos2, sin2, *c);
  for (int i = 0; i < n; ++i) EXPECT_EQ(c->orientationMap[i], cases[i].code) << i;
  EXPECT_EQ(At(c->orientationMap, n, 0), 5) << "outside the region: not written";
  EXPECT_EQ(At(c->coherenceMap, n, 0), 0) << "coherence cleared outside the region";
  EXPECT_EQ(At(c->coherenceMap, 0, 2), 0);
  // (0, 1) is the region's last row, so its coherence is kept.
  EXPECT_EQ(At(c->coherenceMap, 0, 1), 77);
}

TEST(ImageQuality, FromTheMeanBlockQuality) {
  struct Case {
    float mean;
    int quality;
  } cases[] = {{0.0f, 0}, {112.99f, 0}, {113.0f, 0}, {113.8f, 1}, {184.0f, 50}, {254.0f, 99}, {255.0f, 100}};
  // The expected values equal the percentage (mean - 113) / 142, rounded. For example, 113.8 gives
  // 0.56, which rounds to 1, and 254 gives 99.3, which rounds to 99. Means at or below 113 give 0.
  for (const Case& k : cases) EXPECT_EQ(Img_ImageQuality(k.mean, 133), k.quality) << k.mean;
  EXPECT_EQ(Img_GoodQualityLevel(DefaultParams()), 133);
}

TEST_F(BlockMaps, QualityMapFromEnergyCoherenceAndConsistency) {
  struct Case {
    int energy, coherence, consistency, block, image;
  } cases[] = {
      {0, 0, 255, 0, 0},
      {255, 255, 0, 255, 100},
      {100, 150, 50, 167, 38},  // 3850 / 23 = 167.4; (167 - 113) / 142 = 38.0 %
      {40, 80, 100, 107, 0},    // 2470 / 23 = 107.4, below 113
  };
  for (const Case& k : cases) {
    // A fresh context per case, so blocks outside the region stay 0 in every map.
    c = NewContext();
    SetGrid(*c, 8, 12, 6, 5);
    SetRegion(*c, 1, {{1, 4}, {1, 4}, {2, 3}});
    for (int row = 1; row <= 3; ++row) {
      for (int col = 0; col < 6; ++col) {
        // The extents make region blocks of (1..4, 1), (1..4, 2) and (2..3, 3).
        if (!InRegion(*c, col, row)) continue;
        At(c->energyMap, col, row) = uint8_t(k.energy);
        At(c->coherenceMap, col, row) = uint8_t(k.coherence);
        At(c->consistencyMap, col, row) = uint8_t(k.consistency);
      }
    }
    Img_QualityMap(*c, DefaultParams());
    EXPECT_EQ(c->qualityValid, 1);
    EXPECT_EQ(At(c->qualityMap, 2, 2), k.block);
    EXPECT_EQ(At(c->qualityMap, 3, 3), k.block);
    EXPECT_EQ(At(c->qualityMap, 0, 0), 0);
    EXPECT_EQ(c->imageQuality, k.image);
  }
}

TEST_F(BlockMaps, QualityOfARegionWithoutBlocksIsZero) {
  SetGrid(*c, 8, 12, 6, 5);
  // Each row's first column lies past its last, so the region has no blocks and the stale 60 must
  // be reset.
  SetRegion(*c, 1, {{4, 1}, {4, 1}});  // edges crossed: no block between them
  c->imageQuality = 60;
  Img_QualityMap(*c, DefaultParams());
  EXPECT_EQ(c->imageQuality, 0);
}

TEST_F(BlockMaps, RidgeFillOfWeakCoherentBlocks) {
  SetGrid(*c, 8, 12, 4, 2);
  // Blocks 0, 1 and 4 reach the good level 133, so their ridges 40, 50 and 61 are averaged. Weaker
  // blocks with non-zero coherence (2, 3 and 5, even at quality 0) take that mean. Blocks 6 and 7
  // have zero coherence and keep 99.
  const uint8_t quality[8] = {200, 133, 132, 0, 150, 10, 10, 0};
  const uint8_t ridge[8] = {40, 50, 99, 99, 61, 99, 99, 99};
  const uint8_t coherence[8] = {9, 9, 9, 9, 9, 9, 0, 0};
  std::copy(quality, quality + 8, c->qualityMap);
  std::copy(ridge, ridge + 8, c->ridgeMap);
  std::copy(coherence, coherence + 8, c->coherenceMap);
  Img_FillRidgeMap(*c, DefaultParams());
  const uint8_t expected[8] = {40, 50, 50, 50, 61, 50, 99, 99};  // (40 + 50 + 61) / 3 = 50
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c->ridgeMap[i], expected[i]) << i;
  // With no block at 133, the fill value becomes 60. Block 6 still has zero coherence and stays
  // 99.
  std::fill_n(c->qualityMap, 8, uint8_t(100));  // no good block: 60
  Img_FillRidgeMap(*c, DefaultParams());
  EXPECT_EQ(c->ridgeMap[0], 60);
  EXPECT_EQ(c->ridgeMap[6], 99);
}

}  // namespace
}  // namespace tg::analysis
