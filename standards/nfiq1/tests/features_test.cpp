// The calibration of block quality onto quality zones and reliabilities,
// and the features of a hand-made analysed context.
#include <gtest/gtest.h>

#include <algorithm>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

namespace kind = analysis::minutia_kind;

TEST(Nfiq1Calibration, ZonesAndReliabilities) {
  struct Case {
    int quality;
    int zone;
    float reliability;
  } cases[] = {
      {0, 0, 0.01f},   {1, 1, 0.05f},     {119, 1, 0.0996f}, {120, 2, 0.10f},  {164, 2, 0.2467f},
      {165, 3, 0.25f}, {168, 3, 0.4375f}, {169, 4, 0.50f},   {212, 4, 0.745f}, {255, 4, 0.99f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Nfiq1_QualityZone(c.quality), c.zone) << "quality " << c.quality;
    EXPECT_NEAR(Nfiq1_Reliability(c.quality), c.reliability, 1e-3) << "quality " << c.quality;
  }
  // A better block never makes a minutia less reliable.
  for (int q = 1; q <= 255; ++q) EXPECT_GE(Nfiq1_Reliability(q), Nfiq1_Reliability(q - 1)) << "quality " << q;
}

// A 569 dpi context whose block grid has the region of rows 2-9, columns
// 3-12 (80 blocks), every region block of one quality.
class Nfiq1Features : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context);
    analysis::AnalysisParams params{};
    analysis::Params_LoadDefaults(params);
    c.width = 200;
    c.height = 160;
    c.resolution = analysis::kDpi569;
    ASSERT_TRUE(analysis::Img_BlockGrid(c, params));
    std::fill(c.rowExtents, c.rowExtents + analysis::kRowExtentsBytes, uint8_t(0));
    c.firstRow = 2;
    c.lastRow = 9;
    for (int row = c.firstRow; row <= c.lastRow; ++row) {
      c.rowExtents[2 * row] = 3;
      c.rowExtents[2 * row + 1] = 12;
    }
    // Outside the region the quality is high, and must not count.
    std::fill(c.qualityMap, c.qualityMap + analysis::BlockCount(c), uint8_t(250));
    for (int row = c.firstRow; row <= c.lastRow; ++row)
      for (int col = 3; col <= 12; ++col) Quality(col, row) = 200;
  }
  uint8_t& Quality(int col, int row) { return c.qualityMap[analysis::BlockIndex(c, col, row)]; }
  // A record at the centre of a block.
  void Record(int n, int col, int row, uint8_t k) {
    analysis::ExtractedMinutia& m = c.minutiae[n];
    m.kind = k;
    m.x = int16_t(c.marginX + col * c.blockSize);
    m.y = int16_t(c.marginY + row * c.blockSize);
  }
  float BlockAs500() const {
    const float side = float(c.blockSize) * 500.0f / 569.0f / 8.0f;
    return side * side;
  }

  analysis::WorkContextPtr context = analysis::WorkContext_New(nullptr);
  analysis::FingerWorkContext& c = *context;
};

TEST_F(Nfiq1Features, ForegroundAndZoneShares) {
  for (int col = 3; col <= 12; ++col) {
    Quality(col, 2) = 0;    // 10 blocks of no quality: not foreground
    Quality(col, 3) = 100;  // 10 in zone 1
    Quality(col, 4) = 150;  // 10 in zone 2
    Quality(col, 5) = 166;  // 10 in zone 3
  }
  const Features f = Nfiq1_Features(c, 0);
  EXPECT_NEAR(f.foregroundBlocks, 70 * BlockAs500(), 1e-3);
  const std::array<float, kQualityZones> shares = {10 / 70.0f, 10 / 70.0f, 10 / 70.0f, 40 / 70.0f};
  for (int z = 0; z < kQualityZones; ++z) EXPECT_NEAR(f.zoneShare[z], shares[z], 1e-6) << "zone " << z + 1;
  EXPECT_EQ(f.minutiae, 0);
}

TEST_F(Nfiq1Features, MinutiaeCountedByKindAndReliability) {
  Quality(4, 3) = 255;  // reliability 0.99
  Quality(5, 3) = 212;  // 0.745
  Quality(6, 3) = 166;  // zone 3, below 0.5
  Record(0, 4, 3, kind::kEnding);
  Record(1, 5, 3, kind::kBifurcation);
  Record(2, 6, 3, kind::kLowQualityBlock);
  Record(3, 4, 3, kind::kOverMaximumCount);
  Record(4, 4, 3, kind::kClosePair);   // no minutia
  Record(5, 4, 3, kind::kNearBorder);  // no minutia
  Record(6, 4, 3, kind::kEnding);      // beyond the records given
  const Features f = Nfiq1_Features(c, 6);
  EXPECT_EQ(f.minutiae, 4);
  const std::array<float, kReliabilityLevels> reliable = {3, 3, 2, 2, 2};
  EXPECT_EQ(f.reliable, reliable);
}

TEST_F(Nfiq1Features, NoRegionNoFeatures) {
  c.firstRow = 5;
  c.lastRow = 200;  // past the grid
  const Features f = Nfiq1_Features(c, 0);
  EXPECT_EQ(f.foregroundBlocks, 0);
  EXPECT_EQ(f.zoneShare[3], 0);
}

}  // namespace
}  // namespace tg::nfiq1
