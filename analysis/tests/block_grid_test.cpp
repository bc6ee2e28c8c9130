#include <gtest/gtest.h>

#include <cstring>

#include "block_test_support.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

using testing::DefaultParams;
using testing::NewContext;

struct GridCase {
  int width, height, resolution;
  int size, cols, rows;  // cols = rows = 0: refused
};

TEST(BlockGrid, SizesAndCountsFromImageAndResolution) {
  const GridCase cases[] = {
      {400, 560, 500, 8, 48, 68},  // (400 - 12) / 8 + 1 = 49, one dropped for the window
      {456, 638, 569, 10, 44, 62},     {800, 750, 1000, 17, 46, 43},
      {400, 560, 250, 5, 76, 108},  // a halved preview frame
      {400, 560, 1, 5, 76, 108},       {400, 560, 299, 5, 76, 108},
      {400, 560, 300, 10, 38, 54},                                      // other resolutions keep the 569 dpi size
      {400, 560, 0, 10, 38, 54},                                        // a crop of the image tools
      {400, 560, 600, 10, 38, 54},     {1824, 1708, 500, 8, 226, 211},  // the largest image
      {1824, 1708, 569, 10, 181, 169}, {41, 41, 569, 10, 2, 2},         // the smallest grid kept
      {2562, 200, 569, 10, 255, 18},                                    // the widest grid
  };
  const AnalysisParams params = DefaultParams();
  for (const GridCase& k : cases) {
    auto c = NewContext();
    c->width = uint16_t(k.width);
    c->height = uint16_t(k.height);
    c->resolution = k.resolution;
    EXPECT_TRUE(Img_BlockGrid(*c, params)) << k.width << "x" << k.height << "@" << k.resolution;
    EXPECT_EQ(c->blockSize, k.size) << k.resolution;
    EXPECT_EQ(c->marginX, 12);
    EXPECT_EQ(c->marginY, 12);
    EXPECT_EQ(c->blockCols, k.cols) << k.width << "x" << k.height << "@" << k.resolution;
    EXPECT_EQ(c->blockRows, k.rows) << k.width << "x" << k.height << "@" << k.resolution;
    // Every window and its border inside the image.
    const int lastX = c->marginX + c->blockSize * (c->blockCols - 1);
    const int lastY = c->marginY + c->blockSize * (c->blockRows - 1);
    EXPECT_LT(lastX + params.gradientHalfSize, k.width - 1);
    EXPECT_LT(lastY + params.gradientHalfSize, k.height - 1);
  }
}

TEST(BlockGrid, GridsTheMapsCannotHoldAreRefused) {
  const GridCase cases[] = {
      {31, 200, 569, 10, 0, 0},                                                       // one column
      {200, 31, 569, 10, 0, 0},                                                       // one row
      {20, 20, 569, 10, 0, 0},                                                        // narrower than the margin
      {1, 1, 500, 8, 0, 0},        {0, 0, 500, 8, 0, 0}, {1824, 1708, 250, 5, 0, 0},  // 5-pixel blocks: 362 columns
      {1300, 600, 250, 5, 0, 0},                                                      // 257 columns
      {600, 2400, 569, 10, 0, 0},                                                     // 239 rows
      {2562, 2152, 569, 10, 0, 0},  // 255 x 214 blocks: more than the maps hold
      {65535, 100, 569, 10, 0, 0},
  };
  const AnalysisParams params = DefaultParams();
  for (const GridCase& k : cases) {
    auto c = NewContext();
    c->width = uint16_t(k.width);
    c->height = uint16_t(k.height);
    c->resolution = k.resolution;
    c->blockCols = 7;
    c->blockRows = 7;
    EXPECT_FALSE(Img_BlockGrid(*c, params)) << k.width << "x" << k.height << "@" << k.resolution;
    EXPECT_EQ(c->blockCols, 0);
    EXPECT_EQ(c->blockRows, 0);
  }
}

TEST(BlockGrid, ParametersWhoseWindowsLeaveTheImageAreRefused) {
  struct Case {
    int blockSize, margin, halfSize;
  } cases[] = {{0, 12, 8}, {1, 12, 8}, {10, 7, 8}, {10, 12, 0}, {10, 50, 46}};
  for (const Case& k : cases) {
    AnalysisParams params = DefaultParams();
    params.blockSize = uint16_t(k.blockSize);
    params.blockMargin = uint16_t(k.margin);
    params.gradientHalfSize = uint16_t(k.halfSize);
    auto c = NewContext();
    c->width = 400;
    c->height = 400;
    c->resolution = 250;  // halves the block size: 1 becomes 0
    EXPECT_FALSE(Img_BlockGrid(*c, params)) << k.blockSize << " " << k.margin << " " << k.halfSize;
  }
}

TEST(BlockGrid, RefusedGridLeavesEveryMapUntouched) {
  std::vector<uint8_t> image(size_t(1824) * 1708, 128);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t((i * 7919) >> 3);
  auto c = NewContext(image.data());
  c->width = 1824;
  c->height = 1708;
  c->resolution = 250;
  for (uint8_t* map :
       {c->energyMap, c->coherenceMap, c->ridgeMap, c->qualityMap, c->consistencyMap, c->orientationMap}) {
    std::memset(map, 0xA5, kBlockMapBytes);
  }
  c->imageQuality = 42;
  EXPECT_EQ(Img_Analyse(*c, DefaultParams(), kAnalysisModeGradient, MapSwitches{}, testing::TestScratch()),
            kAnalyseNoRegion);
  for (uint8_t* map :
       {c->energyMap, c->coherenceMap, c->ridgeMap, c->qualityMap, c->consistencyMap, c->orientationMap}) {
    for (size_t i = 0; i < kBlockMapBytes; ++i) ASSERT_EQ(map[i], 0xA5);
  }
  EXPECT_EQ(c->imageQuality, 42);
  EXPECT_EQ(c->energyValid, 0u);
}

}  // namespace
}  // namespace tg::analysis
