#include <gtest/gtest.h>

#include <cstring>

#include "block_test_support.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/region_threshold.hpp"
#include "tg/analysis/segment_rows.hpp"

namespace tg::analysis {
namespace {

using testing::ContextPtr;
using testing::DefaultParams;
using testing::NewContext;
using testing::SetGrid;

// A grid with energies and coherences set block by block.
class RegionFixture : public ::testing::Test {
 protected:
  void Grid(int cols, int rows) {
    c = NewContext();
    SetGrid(*c, 8, 12, cols, rows);
  }
  void Energy(int col, int row, int e, int coherence = 100) {
    c->energyMap[BlockIndex(*c, col, row)] = uint8_t(e);
    c->coherenceMap[BlockIndex(*c, col, row)] = uint8_t(coherence);
  }
  void Rectangle(int col0, int col1, int row0, int row1, int e) {
    for (int row = row0; row <= row1; ++row) {
      for (int col = col0; col <= col1; ++col) Energy(col, row, e);
    }
  }
  // Parameters whose threshold is always t.
  static AnalysisParams FixedThreshold(int t) {
    AnalysisParams p = DefaultParams();
    p.minRegionThreshold = uint8_t(t);
    p.maxRegionThreshold = uint8_t(t);
    return p;
  }
  ContextPtr c;
};

TEST_F(RegionFixture, ThresholdIsTheLowestWhenFewBlocksAreCoherent) {
  Grid(12, 10);  // n = 11 x 9 = 99; 0.2 x 99 = 19.8 coherent blocks needed
  const AnalysisParams params = DefaultParams();
  EXPECT_EQ(Img_RegionThreshold(*c, params), 5);
  Rectangle(1, 10, 1, 1, 200);  // 10 coherent interior blocks
  Rectangle(1, 9, 2, 2, 200);   // 19
  EXPECT_EQ(Img_RegionThreshold(*c, params), 5);
  Energy(1, 3, 200, 21);                           // 20: the share is reached
  EXPECT_EQ(Img_RegionThreshold(*c, params), 29);  // (200 - 1) x 0.15
  Energy(2, 3, 200, 20);                           // a coherence of 20 does not count
  EXPECT_EQ(Img_RegionThreshold(*c, params), 29);
  Rectangle(0, 11, 0, 0, 250);  // the outer ring never counts
  EXPECT_EQ(Img_RegionThreshold(*c, params), 29);
}

// The level found is one below the lowest level added while the running count
// is at most n x 0.2 (one less when that is whole) and below the coherent count.
TEST_F(RegionFixture, ThresholdFromTheTopOfTheHistogram) {
  struct Case {
    const char* what;
    int high, highCount, low, expected;
  } cases[] = {
      // n = 99, cut 19: levels are added until the count passes 19.
      {"all at one level", 100, 40, 100, 14},   // (100 - 1) x 0.15
      {"top share at 255", 255, 25, 60, 38},    // 254 x 0.15 = 38.1
      {"top share too small", 255, 10, 60, 8},  // 255 then 60: (60 - 1) x 0.15 = 8.85
      {"low energies", 30, 40, 30, 5},          // 29 x 0.15 = 4.35, below 5
  };
  for (const Case& k : cases) {
    Grid(12, 10);
    int placed = 0;
    for (int row = 1; row <= 8 && placed < 40; ++row) {
      for (int col = 1; col <= 10 && placed < 40; ++col, ++placed)
        Energy(col, row, placed < k.highCount ? k.high : k.low);
    }
    EXPECT_EQ(Img_RegionThreshold(*c, DefaultParams()), k.expected) << k.what;
  }
  Grid(12, 10);
  Rectangle(1, 10, 1, 4, 255);
  AnalysisParams steep = DefaultParams();
  steep.energyLevelFactor = 0.3f;  // 254 x 0.3 = 76.2: clamped to the highest threshold
  EXPECT_EQ(Img_RegionThreshold(*c, steep), 55);
}

TEST_F(RegionFixture, ThresholdCutIsOneLessWhenWhole) {
  // 6 x 6 grid: n = 25, 25 x 0.2 = 5 exactly, so the cut is 4. 16 interior blocks.
  Grid(6, 6);
  int placed = 0;
  for (int row = 1; row <= 4; ++row) {
    for (int col = 1; col <= 4; ++col, ++placed) Energy(col, row, placed < 5 ? 200 : 100);
  }
  // Running count 0 -> 5 at level 200 (0 <= 4), then 5 > 4 stops: L = 199.
  EXPECT_EQ(Img_RegionThreshold(*c, DefaultParams()), 29);
  // With 4 at 200 the count 4 <= 4 goes on to level 100: L = 99.
  Energy(1, 1, 100);
  EXPECT_EQ(Img_RegionThreshold(*c, DefaultParams()), 14);
}

TEST_F(RegionFixture, RectangleOfEnergyGivesARegionInsetByOneColumn) {
  Grid(12, 10);
  Rectangle(3, 8, 2, 6, 100);
  ASSERT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 0);
  EXPECT_EQ(c->regionThreshold, 60);
  EXPECT_EQ(c->firstRow, 2);
  EXPECT_EQ(c->lastRow, 6);
  for (int row = 2; row <= 6; ++row) {
    EXPECT_EQ(RegionLeft(*c, row), 4) << row;
    EXPECT_EQ(RegionRight(*c, row), 7) << row;
  }
  EXPECT_EQ(c->regionArea, 5u * 4u * 64u);
  EXPECT_EQ(c->meanEnergy, 100);
  EXPECT_EQ(c->meanCoherence, 100);
}

TEST_F(RegionFixture, PairMeansAtTheThresholdGrowTheRegionByARow) {
  Grid(12, 10);
  Rectangle(3, 8, 2, 6, 100);
  ASSERT_EQ(Img_SegmentRows(*c, FixedThreshold(50)), 0);
  EXPECT_EQ(c->firstRow, 1);
  EXPECT_EQ(c->lastRow, 7);
  EXPECT_EQ(RegionLeft(*c, 1), 4);
  EXPECT_EQ(RegionRight(*c, 7), 7);
}

TEST_F(RegionFixture, RegionOfOneBlockRowFails) {
  Grid(12, 10);
  Rectangle(3, 8, 4, 4, 100);
  c->meanEnergy = 9;
  EXPECT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 1);
  EXPECT_EQ(c->meanEnergy, 0);
  Rectangle(3, 8, 5, 5, 100);  // two rows are enough
  ASSERT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 0);
  EXPECT_EQ(c->firstRow, 4);
  EXPECT_EQ(c->lastRow, 5);
}

TEST_F(RegionFixture, WidestRowOnTheLastRowStartsFromTheRowAbove) {
  Grid(12, 6);
  Rectangle(3, 8, 3, 4, 100);
  Rectangle(1, 10, 5, 5, 100);  // the widest row is the last one
  ASSERT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 0);
  EXPECT_EQ(c->firstRow, 3);
  EXPECT_EQ(c->lastRow, 5);
  EXPECT_EQ(RegionLeft(*c, 5), 4);  // grown from row 4, the edge moves at most one column out
}

TEST_F(RegionFixture, EdgesMoveAtMostEightColumns) {
  Grid(30, 6);
  Rectangle(2, 27, 1, 1, 100);
  Rectangle(12, 17, 2, 4, 100);
  ASSERT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 0);
  EXPECT_EQ(c->firstRow, 1);
  EXPECT_EQ(c->lastRow, 4);
  // Row 2 grows from the widest row's (3, 26): one column out, then inwards
  // at most 8 columns, to 10 and 19, still short of the blocks at 12..17.
  EXPECT_EQ(RegionLeft(*c, 2), 10);
  EXPECT_EQ(RegionRight(*c, 2), 19);
  EXPECT_EQ(RegionLeft(*c, 3), 13);
  EXPECT_EQ(RegionRight(*c, 3), 16);
  // The upward pass regrows the widest row itself from row 2.
  EXPECT_EQ(RegionLeft(*c, 1), 13);
  EXPECT_EQ(RegionRight(*c, 1), 16);
}

TEST_F(RegionFixture, ZeroThresholdFails) {
  Grid(12, 10);
  Rectangle(3, 8, 2, 6, 100);
  EXPECT_EQ(Img_SegmentRows(*c, FixedThreshold(0)), 1);
}

TEST_F(RegionFixture, NoEnergyAnywhereFails) {
  Grid(12, 10);
  EXPECT_EQ(Img_SegmentRows(*c, DefaultParams()), 1);
  EXPECT_EQ(c->regionThreshold, 5);
  EXPECT_EQ(c->firstRow, 0);
  EXPECT_EQ(c->lastRow, 0);
}

TEST_F(RegionFixture, SmallestGridsStayInside) {
  // 2 x 2 grids: edges stay on the grid and a full grid is a region.
  Grid(2, 2);
  Rectangle(0, 1, 0, 1, 100);
  ASSERT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 0);
  EXPECT_EQ(RegionLeft(*c, 0), 0);
  EXPECT_EQ(RegionRight(*c, 1), 1);
  Grid(3, 2);
  EXPECT_EQ(Img_SegmentRows(*c, FixedThreshold(60)), 1);
}

}  // namespace
}  // namespace tg::analysis
