// Any image content, size and resolution, and the parameter ranges the grid
// accepts, give a status and a consistent region, reading and writing only
// inside the image and the maps (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "block_test_support.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/point_queries.hpp"

namespace tg::analysis {
namespace {

using testing::DefaultParams;
using testing::ImageContext;

// Random blobs of stripes on noise, so that some images have a region.
GreyImage RandomImage(std::mt19937& random, int width, int height) {
  GreyImage image(width, height);
  // Kind 0 is pure noise. Kind 1 has stripes inside a centred disc on a flat 230. Kind 2 has
  // stripes everywhere.
  const int kind = int(random() % 3);
  // The stripe direction is in hundredths of a radian, 0 to 6.27, and the period is 4 to 17
  // pixels.
  const double angle = double(random() % 628) / 100.0;
  const double period = 4.0 + double(random() % 14);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double stripes = 128 + 100 * std::cos((x * std::cos(angle) + y * std::sin(angle)) * 6.2832 / period);
      const double noise = double(random() % 256);
      // The disc's squared radius is width x height / 6.
      const bool inside = (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) < width * height / 6;
      image.At(x, y) = uint8_t(kind == 0 ? noise : (kind == 1 && !inside ? 230 : stripes));
    }
  }
  return image;
}

// Checks the region invariants: at least two rows, all rows on the grid, and each row's left edge
// strictly before its right, on the grid. The image quality is a percentage of at most 100.
void ExpectConsistentRegion(const FingerWorkContext& c) {
  ASSERT_LT(c.firstRow, c.lastRow);
  ASSERT_LT(c.lastRow, c.blockRows);
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    ASSERT_LT(RegionLeft(c, row), RegionRight(c, row));
    ASSERT_LT(RegionRight(c, row), c.blockCols);
  }
  ASSERT_LE(c.imageQuality, 100);
}

void ExpectQueriesStayInside(const FingerWorkContext& c) {
  // Samples every 7th pixel, starting 3 pixels before the image and ending past it. The ignored
  // results of InsideRegion and QualityAt still exercise their reads under the sanitizers.
  for (int y = -3; y < c.height + 3; y += 7) {
    for (int x = -3; x < c.width + 3; x += 7) {
      const float theta = Img_OrientationAt(x, y, c);
      // 1.5708 is slightly above pi/2, which leaves room for rounding at either end of the range.
      ASSERT_TRUE(theta >= -1.5708f && theta <= 1.5708f);
      ASSERT_GE(Img_DistanceToEdge(x, y, c), 0);
      Img_InsideRegion(x, y, c);
      Img_QualityAt(x, y, c);
    }
  }
}

TEST(BlockRobustness, RandomImagesSizesAndResolutions) {
  // A fixed seed makes the 120 trials repeatable.
  std::mt19937 random(2024);
  // Resolutions cycle with trial % 6, including the edge values 0 and 1, while the analysis mode
  // alternates on odd and even trials.
  const int resolutions[] = {0, 250, 500, 569, 1000, 1};
  int regions = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const int width = 20 + int(random() % 400);
    const int height = 20 + int(random() % 400);
    ImageContext c(RandomImage(random, width, height), resolutions[trial % 6]);
    const int status = Img_Analyse(*c, DefaultParams(), trial % 2 ? kAnalysisModeGradient : kAnalysisModeIterative,
                                   MapSwitches{}, testing::TestScratch());
    ASSERT_TRUE(status == kAnalyseOk || status == kAnalyseNoRegion);
    if (status == kAnalyseOk) {
      ++regions;
      ExpectConsistentRegion(*c);
    }
    ExpectQueriesStayInside(*c);
  }
  // Requires enough images with a region so that the region invariants are really exercised.
  EXPECT_GT(regions, 30);
}

TEST(BlockRobustness, ParameterExtremesTheGridAccepts) {
  struct Case {
    int blockSize, margin, halfSize;
  } cases[] = {{1, 1, 1}, {2, 45, 45}, {40, 8, 8}, {3, 2, 2}, {255, 12, 8}};
  std::mt19937 random(3);
  for (const Case& k : cases) {
    AnalysisParams params = DefaultParams();
    params.blockSize = uint16_t(k.blockSize);
    params.blockMargin = uint16_t(k.margin);
    params.gradientHalfSize = uint16_t(k.halfSize);
    params.consistencyRadius = 3;
    for (int size : {60, 200, 300}) {
      ImageContext c(RandomImage(random, size, size + 17), 569);
      const int status = Img_Analyse(*c, params, kAnalysisModeGradient, MapSwitches{}, testing::TestScratch());
      // The region is checked only on success, while the queries must stay inside the maps
      // whatever the status.
      if (status == kAnalyseOk) ExpectConsistentRegion(*c);
      ExpectQueriesStayInside(*c);
    }
  }
}

}  // namespace
}  // namespace tg::analysis
