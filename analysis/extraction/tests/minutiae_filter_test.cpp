// The filtering of followed records: close pairs, border and region edge,
// block quality, the order of the accepted records and their cap.
#include <gtest/gtest.h>

#include <memory>

#include "extraction_test_support.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/extraction/minutiae_filter.hpp"

namespace tg::extraction {
namespace {

using analysis::kPi;
using testing::Blank;
using testing::Rig;
using testing::SetAnalysis;
using testing::UniformAnalysis;
namespace kind = analysis::minutia_kind;

class MinutiaeFilter : public ::testing::Test {
 protected:
  // A 400 x 600 image whose region is block columns 3..34 and rows 2..52 of
  // quality 200 (its left edge at x = 42, the bounds at 12 and 388).
  void SetUp() override {
    Blank(*rig, 400, 600, 200);
    UniformAnalysis a;
    a.left = 3;
    a.right = 34;
    a.firstRow = 2;
    a.lastRow = 52;
    SetAnalysis(*rig, a);
    settings = Follow_Settings(rig->params);
    bounds = Follow_Bounds(*rig->current, settings);
    rig->current->minutiaeCount = 0;
  }
  analysis::ExtractedMinutia& Add(int x, int y, float angle = 0.0f, uint8_t k = kind::kEnding) {
    analysis::ExtractedMinutia& m = rig->current->minutiae[rig->current->minutiaeCount++];
    m.x = int16_t(x), m.y = int16_t(y), m.angle = angle, m.kind = k;
    m.quality = 17.0f;
    return m;
  }
  // The centre of block (col, row), whose quality becomes q.
  Point Block(int col, int row, uint8_t q) {
    analysis::FingerWorkContext& c = *rig->current;
    c.qualityMap[analysis::BlockIndex(c, col, row)] = q;
    return {c.marginX + col * c.blockSize, c.marginY + row * c.blockSize};
  }
  uint8_t Kind(int k) const { return rig->current->minutiae[k].kind; }
  void Filter() { Ext_FilterMinutiae(*rig->state, *rig->current, bounds, settings); }

  std::unique_ptr<Rig> rig = std::make_unique<Rig>();
  FollowSettings settings;
  Bounds bounds;
};

// Facing pairs within 6 pixels lose both records (angles at least
// pi - 0.436319 apart); records within 2 pixels lose the earlier one.
TEST_F(MinutiaeFilter, ClosePairs) {
  const struct {
    int dx, dy;
    float angleGap;
    uint8_t first, second;
  } cases[] = {
      {5, 0, kPi - 0.40f, kind::kClosePair, kind::kClosePair},  // facing, 5 pixels
      {6, 0, kPi, kind::kClosePair, kind::kClosePair},          // facing, exactly 6
      {4, 5, kPi, kind::kEnding, kind::kEnding},                // facing, 6.4 pixels
      {5, 0, kPi - 0.45f, kind::kEnding, kind::kEnding},        // not quite facing
      {2, 0, 0.0f, kind::kClosePair, kind::kEnding},            // 2 pixels: the earlier goes
      {1, 1, 1.0f, kind::kClosePair, kind::kEnding},
      {2, 1, 0.0f, kind::kEnding, kind::kEnding},  // 2.2 pixels
  };
  for (const auto& c : cases) {
    rig->current->minutiaeCount = 0;
    Add(200, 200, 0.5f);
    Add(200 + c.dx, 200 + c.dy, 0.5f + c.angleGap);
    Ext_RejectClosePairs(*rig->current, settings);
    EXPECT_EQ(Kind(0), c.first) << c.dx << "," << c.dy << " " << c.angleGap;
    EXPECT_EQ(Kind(1), c.second) << c.dx << "," << c.dy << " " << c.angleGap;
    EXPECT_EQ(rig->current->minutiae[1].quality, 0.0f);
  }
  // A record already rejected takes no part in later pairs.
  rig->current->minutiaeCount = 0;
  Add(200, 200, 0.0f);
  Add(205, 200, kPi);
  Add(200, 201, 0.0f);
  Ext_RejectClosePairs(*rig->current, settings);
  EXPECT_EQ(Kind(2), kind::kEnding);
}

// 12 pixels from the bounds and from the region edge is the least distance kept.
TEST_F(MinutiaeFilter, BorderAndRegionEdge) {
  const struct {
    int x, y;
    uint8_t expected;
  } cases[] = {
      {200, 12 + 11, kind::kNearBorder},   // 11 from the lower bound (and the region)
      {200, 588 - 11, kind::kNearBorder},  // 11 from the upper bound (beyond the region too)
      {42 + 11, 300, kind::kNearBorder},   // 11 from the region's left edge
      {42 + 12, 300, kind::kEnding},
      {352 - 11, 300, kind::kNearBorder},  // 11 from its right edge (x = 12 + 34 x 10)
      {352 - 12, 300, kind::kEnding},
      {200, 31 + 11, kind::kNearBorder},  // 11 above its first row (y = 12 + 2 x 10 - 1)
      {200, 31 + 12, kind::kEnding},
  };
  for (const auto& c : cases) {
    rig->current->minutiaeCount = 0;
    Add(c.x, c.y);
    Ext_RejectBorderAndQuality(*rig->current, bounds, settings);
    EXPECT_EQ(Kind(0), c.expected) << c.x << "," << c.y;
  }
}

// Records in blocks below the adaptive threshold are rejected, the others
// carry their block's quality.
TEST_F(MinutiaeFilter, BlockQuality) {
  const Point poor = Block(10, 10, 120), good = Block(20, 20, 250);
  Add(poor.x, poor.y);
  Add(good.x, good.y);
  Add(200, 300);
  Ext_RejectBorderAndQuality(*rig->current, bounds, settings);
  EXPECT_EQ(Kind(0), kind::kLowQualityBlock);
  EXPECT_EQ(Kind(1), kind::kEnding);
  EXPECT_EQ(rig->current->minutiae[1].quality, 250.0f);
  EXPECT_EQ(rig->current->minutiae[2].quality, 200.0f);
}

// 90 accepted records in pairs of equal quality (the farther from the centre
// first), with rejected ones among them: the 80 best are counted, each pair
// with its nearer record first, the other ten accepted ones become
// kOverMaximumCount, and the rejected ones follow in their own order.
TEST_F(MinutiaeFilter, BestEightyCountedTiesTowardTheCentre) {
  std::vector<int> nearX, farX;
  for (int j = 0; j < 45; ++j) {
    const uint8_t q = uint8_t(240 - 2 * j);
    const Point nearer = Block(19, 5 + j, q), farther = Block(11, 5 + j, q);  // centre x = 200
    if (j % 9 == 4) Add(100 + j, 300, 0.0f, kind::kNearBorder);
    Add(farther.x, farther.y);
    Add(nearer.x, nearer.y);
    nearX.push_back(nearer.x), farX.push_back(farther.x);
  }
  Add(200, 300, 0.0f, kind::kLowQualityBlock);
  const int total = rig->current->minutiaeCount;
  Filter();
  const analysis::FingerWorkContext& c = *rig->current;
  ASSERT_EQ(c.minutiaeCount, 80);
  EXPECT_EQ(c.minutiaeValid, 1);
  for (int j = 0; j < 45; ++j) {
    EXPECT_EQ(c.minutiae[2 * j].x, nearX[size_t(j)]) << j;
    EXPECT_EQ(c.minutiae[2 * j + 1].x, farX[size_t(j)]) << j;
    EXPECT_EQ(c.minutiae[2 * j].quality, 240 - 2 * j) << j;
    EXPECT_EQ(Kind(2 * j), j < 40 ? kind::kEnding : kind::kOverMaximumCount) << j;
  }
  for (int k = 90; k < total - 1; ++k) {
    EXPECT_EQ(Kind(k), kind::kNearBorder) << k;
    EXPECT_EQ(c.minutiae[k].x, 100 + 4 + 9 * (k - 90)) << k;
  }
  EXPECT_EQ(Kind(total - 1), kind::kLowQualityBlock);
}

// Equal quality and equal distance in x: the one nearer to the middle row first.
TEST_F(MinutiaeFilter, EqualXDistanceFallsToTheRow) {
  const Point a = Block(16, 10, 200), b = Block(24, 27, 200), d = Block(24, 40, 200);  // x 172 and 252, centre 200
  Add(a.x, a.y);  // 28 left of the centre, 102 below
  Add(b.x, b.y);  // 52 right of it
  Add(d.x, d.y);
  Add(a.x + 56, a.y + 160);  // 28 right of the centre, 28 above
  Filter();
  EXPECT_EQ(rig->current->minutiae[0].y, a.y + 160);
  EXPECT_EQ(rig->current->minutiae[1].y, a.y);
  EXPECT_EQ(rig->current->minutiae[2].y, b.y);
  EXPECT_EQ(rig->current->minutiae[3].y, d.y);
}

// With a cap of 100 or more the count is still cut to 99.
TEST_F(MinutiaeFilter, CountCutBelowOneHundred) {
  rig->params.maxExtractedMinutiae = 150;
  settings = Follow_Settings(rig->params);
  for (int k = 0; k < 120; ++k) Add(60 + 2 * (k % 40) * 3, 60 + 40 * (k / 40) + 5 * (k % 2));
  Filter();
  EXPECT_EQ(rig->current->minutiaeCount, 99);
}

}  // namespace
}  // namespace tg::extraction
