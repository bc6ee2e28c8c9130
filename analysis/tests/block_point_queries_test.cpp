#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "block_test_support.hpp"
#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/point_queries.hpp"

namespace tg::analysis {
namespace {

using testing::ContextPtr;
using testing::NewContext;
using testing::SetGrid;
using testing::SetRegion;

// Block size 10, margin 12: block (c, r) is centred at (12 + 10c, 12 + 10r).
constexpr int kSize = 10;
constexpr int kMargin = 12;

ContextPtr QualityGrid(int cols, int rows) {
  ContextPtr c = NewContext();
  SetGrid(*c, kSize, kMargin, cols, rows);
  for (int i = 0; i < cols * rows; ++i) c->qualityMap[i] = uint8_t(1 + i);
  return c;
}

TEST(BlockPointQueries, QualityAtTakesTheNearestBlockCentre) {
  ContextPtr c = QualityGrid(6, 5);
  struct Case {
    int x, y, expected;
  } cases[] = {
      {12, 12, 1},  // centre of block (0, 0)
      {7, 7, 1},    // the lowest pixel rounding onto block 0
      {6, 12, 0},   // just before the grid (truncation would say block 0)
      {12, 6, 0},
      {16, 12, 1},              // 16 + 5 - 12 = 9 -> column 0
      {17, 12, 2},              // -> column 1
      {62, 52, 1 + 5 + 6 * 4},  // centre of the last block (5, 4)
      {66, 56, 1 + 5 + 6 * 4},
      {67, 52, 0},  // past the last column
      {62, 57, 0},  // past the last row
      {-100000, 5, 0},
      {2147483647, 2147483647, 0},
      {-2147483647 - 1, 12, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(Img_QualityAt(k.x, k.y, *c), k.expected) << k.x << "," << k.y;
}

// Grids a context may carry that the maps cannot hold: every query answers
// as for a context without maps, reading nothing.
TEST(BlockPointQueries, GridsTheMapsCannotHoldAnswerAsEmpty) {
  struct Case {
    const char* what;
    int size, cols, rows;
  } cases[] = {
      {"block size 0", 0, 6, 5},          {"no columns", 10, 0, 5}, {"no rows", 10, 6, 0},
      {"256 columns", 10, 256, 5},        {"215 rows", 10, 6, 215}, {"229 x 214 blocks", 10, 229, 214},
      {"255 x 255 blocks", 10, 255, 255},
  };
  for (const Case& k : cases) {
    ContextPtr c = NewContext();
    std::fill_n(c->qualityMap, kMaxBlocks, uint8_t(200));
    std::fill_n(c->coherenceMap, kMaxBlocks, uint8_t(200));
    SetGrid(*c, k.size, kMargin, 6, 5);
    SetRegion(*c, 0, {{0, 5}, {0, 5}, {0, 5}});
    SetGrid(*c, k.size, kMargin, k.cols, k.rows);
    EXPECT_EQ(Img_QualityAt(20, 20, *c), 0) << k.what;
    EXPECT_EQ(Img_InsideRegion(20, 20, *c), 0) << k.what;
    EXPECT_EQ(Img_DistanceToEdge(20, 20, *c), 0) << k.what;
    EXPECT_EQ(Img_OrientationAt(20, 20, *c), 0.0f) << k.what;
    QualityCounts counts = Img_QualityCounts(*c, 1);
    EXPECT_EQ(counts.nonZero, 0) << k.what;
    EXPECT_EQ(counts.atLeast, 0) << k.what;
    EXPECT_EQ(Img_GoodArea(*c).goodArea, 0) << k.what;
    EXPECT_EQ(Img_AdaptiveQualityThreshold(*c), kGoodBlockQuality) << k.what;
  }
}

TEST(BlockPointQueries, ContextsWithoutMapsAnswerAsEmpty) {
  // No buffers at all, as a context without its maps; on the heap, as the
  // context (3 MB) always is.
  const auto context = std::make_unique<FingerWorkContext>();
  FingerWorkContext& c = *context;
  SetGrid(c, kSize, kMargin, 6, 5);
  EXPECT_EQ(Img_QualityAt(20, 20, c), 0);
  EXPECT_EQ(Img_InsideRegion(20, 20, c), 0);
  EXPECT_EQ(Img_DistanceToEdge(20, 20, c), 0);
  EXPECT_EQ(Img_OrientationAt(20, 20, c), 0.0f);
  EXPECT_EQ(Img_QualityCounts(c, 0).atLeast, 0);
}

TEST(BlockPointQueries, CountsAndGoodAreaOverTheWholeMap) {
  ContextPtr c = NewContext();
  SetGrid(*c, 8, kMargin, 4, 3);
  const uint8_t q[12] = {0, 0, 10, 132, 133, 134, 255, 0, 200, 1, 0, 133};
  std::copy(std::begin(q), std::end(q), c->qualityMap);
  c->qualityMap[12] = 250;  // past the grid: not counted
  QualityCounts counts = Img_QualityCounts(*c, 133);
  EXPECT_EQ(counts.nonZero, 8);
  EXPECT_EQ(counts.atLeast, 5);
  EXPECT_EQ(counts.sumAtLeast, 133 + 134 + 255 + 200 + 133);
  counts = Img_QualityCounts(*c, 0);
  EXPECT_EQ(counts.atLeast, 12);
  GoodArea area = Img_GoodArea(*c);
  EXPECT_EQ(area.nonZeroArea, 8 * 64);
  EXPECT_EQ(area.goodArea, 5 * 64);
}

// Fills the first blocks of a grid with the given (count, quality) runs.
ContextPtr QualityRuns(std::initializer_list<std::pair<int, int>> runs) {
  ContextPtr c = NewContext();
  int total = 0;
  for (auto [count, quality] : runs) {
    std::fill_n(c->qualityMap + total, count, uint8_t(quality));
    total += count;
  }
  SetGrid(*c, 8, kMargin, 20, (total + 19) / 20);
  return c;
}

TEST(BlockPointQueries, AdaptiveQualityThreshold) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, int>> runs;
    int expected;
  } cases[] = {
      {"every good block saturated", {{10, 255}, {90, 40}}, 133},
      {"no good block at all (count 0 x 255 = sum 0)", {{100, 120}}, 133},
      {"half the blocks good", {{50, 140}, {50, 120}}, 133},
      {"lowered to where half the blocks are", {{30, 140}, {70, 115}}, 115},
      {"one block short of half", {{49, 140}, {51, 120}}, 120},
      {"zero blocks do not count", {{30, 140}, {30, 125}, {500, 0}}, 133},
      {"floor of 113", {{30, 140}, {70, 100}}, 113},
  };
  for (const Case& k : cases) {
    ContextPtr c = QualityRuns(k.runs);
    EXPECT_EQ(Img_AdaptiveQualityThreshold(*c), k.expected) << k.what;
  }
}

// Grid 10 x 214 (the full row count, so the row after the last one is past
// the 428-byte extents), region rows 1..3 and a last region row at the end.
class RegionQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    c = NewContext();
    SetGrid(*c, kSize, kMargin, 10, kMaxBlockRows);
    SetRegion(*c, 1, {{1, 6}, {2, 7}, {2, 5}});
  }
  ContextPtr c;
};

TEST_F(RegionQueries, InsideRegionNeedsTheRowAndTheNextOne) {
  struct Case {
    int x, y, expected;
  } cases[] = {
      {32, 22, 1},               // block (2, 1): inside rows 1 and 2
      {22, 22, 0},               // column 1 is left of row 2's first column
      {72, 22, 0},               // column 6 is not below row 1's last column 6
      {62, 22, 1},               // column 5
      {62, 32, 0},               // row 2 needs column 5 < row 3's last column 5
      {52, 32, 1}, {52, 42, 0},  // row 3 is the last region row
      {52, 12, 0},               // row 0 is above the region
      {52, 21, 0},               // (21 - 12) / 10 is row 0
      {11, 22, 0},               // before the first column
  };
  for (const Case& k : cases) EXPECT_EQ(Img_InsideRegion(k.x, k.y, *c), k.expected) << k.x << "," << k.y;
}

TEST_F(RegionQueries, DistanceToEdgeIsTheSmallestOfFour) {
  // Pixel (45, 30): r = 1; up = 30 - 12 - 10 + 1 = 9; down = 30 + 12 - 30 = 12;
  // left = 45 - 12 - 10 * max(1, 2) = 13; right = 10 * min(6, 7) + 12 - 45 = 27.
  EXPECT_EQ(Img_DistanceToEdge(45, 30, *c), 9);
  // Pixel (33, 38): r = 2; up = 17; down = 4; left = 1; right = 29.
  EXPECT_EQ(Img_DistanceToEdge(33, 38, *c), 1);
  EXPECT_EQ(Img_DistanceToEdge(31, 38, *c), 0);  // left of the narrower extent
  EXPECT_EQ(Img_DistanceToEdge(45, 42, *c), 0);  // on the last region row
  EXPECT_EQ(Img_DistanceToEdge(45, 50, *c), 0);  // below it
  EXPECT_EQ(Img_DistanceToEdge(45, 20, *c), 0);  // above the first region row
  EXPECT_EQ(Img_DistanceToEdge(45, 5, *c), 0);   // before the grid
  EXPECT_EQ(Img_DistanceToEdge(-5, 30, *c), 0);
}

TEST_F(RegionQueries, LastGridRowReadsNothingPastTheExtents) {
  SetRegion(*c, kMaxBlockRows - 3, {{1, 8}, {1, 8}, {1, 8}});
  const int lastCentre = kMargin + kSize * (kMaxBlockRows - 1);
  EXPECT_EQ(Img_InsideRegion(40, lastCentre + 3, *c), 0);
  EXPECT_EQ(Img_DistanceToEdge(40, lastCentre + 3, *c), 0);
  EXPECT_EQ(Img_InsideRegion(40, lastCentre - 3, *c), 1);
  EXPECT_EQ(Img_DistanceToEdge(40, lastCentre - 3, *c), 3);
}

TEST_F(RegionQueries, ARegionRowPastTheGridIsNoRegion) {
  c->blockRows = 3;  // lastRow 3 lies past the grid
  EXPECT_EQ(Img_InsideRegion(32, 22, *c), 0);
  EXPECT_EQ(Img_DistanceToEdge(45, 30, *c), 0);
}

// Orientation field: codes and coherences on a 4 x 3 grid.
class OrientationQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    c = NewContext();
    SetGrid(*c, kSize, kMargin, 4, 3);
    std::fill_n(c->coherenceMap, 12, uint8_t(200));
  }
  void Fill(uint8_t code) { std::fill_n(c->orientationMap, 12, code); }
  float CodeAngle(int code) { return float(code) * kCodeStep - kHalfPi; }
  ContextPtr c;
};

TEST_F(OrientationQueries, UniformFieldGivesItsAngleEverywhereOnTheGrid) {
  for (int code : {1, 40, 64, 100, 128, 200, 250}) {
    Fill(uint8_t(code));
    for (auto [x, y] : {std::pair{12, 12}, {17, 19}, {41, 31}, {42, 32}, {49, 39}, {51, 12}}) {
      EXPECT_NEAR(Img_OrientationAt(x, y, *c), CodeAngle(code), 1e-4f) << code << " at " << x << "," << y;
    }
  }
}

TEST_F(OrientationQueries, VerticalRidgesGiveAnEndOfTheRange) {
  Fill(0);  // code 0: theta = -pi/2, the same direction as pi/2
  const float theta = Img_OrientationAt(20, 20, *c);
  EXPECT_GE(theta, -kHalfPi);
  EXPECT_LE(theta, kHalfPi);
  EXPECT_NEAR(std::fabs(theta), kHalfPi, 1e-4f);
}

TEST_F(OrientationQueries, WeightsAreCoherenceTimesArea) {
  Fill(128);                   // horizontal
  c->orientationMap[1] = 192;  // block (1, 0): 45 degrees
  // Pixel (17, 12): block (0, 0) weighs 200 x 5 x 10, block (1, 0) 200 x 5 x 10;
  // the sum of a horizontal and a diagonal doubled-angle vector gives 22.5 degrees.
  EXPECT_NEAR(Img_OrientationAt(17, 12, *c), kPi / 8, 1e-4f);
  c->coherenceMap[1] = 0;  // no weight for the diagonal block
  EXPECT_NEAR(Img_OrientationAt(17, 12, *c), 0.0f, 1e-6f);
  std::fill_n(c->coherenceMap, 12, uint8_t(0));
  EXPECT_EQ(Img_OrientationAt(17, 12, *c), 0.0f);  // no weight at all
}

TEST_F(OrientationQueries, OffTheGridGivesZeroAndTheLastBlocksHaveNoRightOrLowerPair) {
  Fill(64);
  c->orientationMap[12] = 192;  // just past the grid: must not be read
  c->coherenceMap[12] = 255;
  EXPECT_EQ(Img_OrientationAt(11, 20, *c), 0.0f);
  EXPECT_EQ(Img_OrientationAt(20, 11, *c), 0.0f);
  EXPECT_EQ(Img_OrientationAt(52, 20, *c), 0.0f);  // column 4 is off the grid
  EXPECT_NEAR(Img_OrientationAt(48, 38, *c), CodeAngle(64), 1e-4f);
}

}  // namespace
}  // namespace tg::analysis
