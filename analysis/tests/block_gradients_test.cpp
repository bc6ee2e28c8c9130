#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "block_test_support.hpp"
#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/block_gradients.hpp"
#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

using testing::DefaultParams;
using testing::ImageContext;

BlockSums Moments(int32_t xx, int32_t yy, int32_t xy) {
  BlockSums s;
  s.xx = xx;
  s.yy = yy;
  s.xy = xy;
  return s;
}

TEST(BlockGradients, VerticalRidgesGiveTheWrappedCodeZero) {
  // Gxy = 0 and Gxx > Gyy: the vector (-1, 0), theta = pi/2, code 256 -> 0.
  const BlockOutputs out = Img_BlockOutputs(Moments(1600, 160, 0), DefaultParams(), MapSwitches{});
  EXPECT_EQ(out.cos2, -1.0f);
  EXPECT_EQ(out.sin2, 0.0f);
  EXPECT_EQ(Img_OrientationCode(Img_HalfAngle(out.cos2, out.sin2)), 0);
}

TEST(BlockGradients, HorizontalRidgesAndFlatWindowsGiveCode128) {
  for (const BlockSums& s : {Moments(160, 1600, 0), Moments(0, 0, 0), Moments(800, 800, 0)}) {
    const BlockOutputs out = Img_BlockOutputs(s, DefaultParams(), MapSwitches{});
    EXPECT_EQ(out.cos2, 1.0f);
    EXPECT_EQ(out.sin2, 0.0f);
    EXPECT_EQ(Img_OrientationCode(Img_HalfAngle(out.cos2, out.sin2)), 128);
  }
}

TEST(BlockGradients, DiagonalsFollowTheSignOfGxy) {
  // gx and gy of opposite signs: ridges rising along +x +y (45 degrees, code 192).
  BlockOutputs out = Img_BlockOutputs(Moments(1600, 1600, -1600), DefaultParams(), MapSwitches{});
  EXPECT_EQ(Img_OrientationCode(Img_HalfAngle(out.cos2, out.sin2)), 192);
  out = Img_BlockOutputs(Moments(1600, 1600, 1600), DefaultParams(), MapSwitches{});
  EXPECT_EQ(Img_OrientationCode(Img_HalfAngle(out.cos2, out.sin2)), 64);
}

// Gxx = Gyy = 100, so the coherence byte is round(|Gxy| x 2.55): it shows how
// the cross sum is divided by 16 (halves away from zero, also when negative).
TEST(BlockGradients, CrossSumRoundsHalvesAwayFromZero) {
  struct Case {
    int32_t xy;
    int coherence;
  } cases[] = {{7, 0}, {8, 3}, {23, 3}, {24, 5}, {-7, 0}, {-8, 3}, {-23, 3}, {-24, 5}, {-25, 5}, {0, 0}};
  for (const Case& k : cases) {
    const BlockOutputs out = Img_BlockOutputs(Moments(1600, 1600, k.xy), DefaultParams(), MapSwitches{});
    EXPECT_EQ(out.coherence, k.coherence) << k.xy;
  }
}

TEST(BlockGradients, ByteRanges) {
  const AnalysisParams params = DefaultParams();
  // Energy: R / (225 x 16256.25) x 7000; 255.5 and above are stored as 255.
  struct EnergyCase {
    int32_t r;
    int energy;
  } energies[] = {{0, 0}, {261, 0}, {262, 1}, {133000, 255}, {133507, 255}, {400000, 255}};
  for (const EnergyCase& k : energies) {
    const BlockOutputs out = Img_BlockOutputs(Moments(16 * k.r, 0, 0), params, MapSwitches{});
    EXPECT_EQ(out.energy, k.energy) << k.r;
  }
  // Rounded moments can put the coherence above 1: stored as 255, not wrapped.
  BlockOutputs out = Img_BlockOutputs(Moments(1607, 1607, 1608), params, MapSwitches{});
  EXPECT_EQ(out.coherence, 255);
  // No adjacent-sample differences: (0 - 6) x 35 is below 1, stored as 0.
  out = Img_BlockOutputs(Moments(1600, 1600, 0), params, MapSwitches{});
  EXPECT_EQ(out.ridge, 0);
  BlockSums busy = Moments(16, 0, 0);
  busy.hx = busy.vx = busy.hy = busy.vy = 4 * 60000;
  EXPECT_EQ(Img_BlockOutputs(busy, params, MapSwitches{}).ridge, 255);
}

TEST(BlockGradients, SwitchedOffBytesStayZero) {
  BlockSums s = Moments(16000, 1600, 800);
  s.hx = s.vx = 4000;
  const BlockOutputs out =
      Img_BlockOutputs(s, DefaultParams(), MapSwitches{.energy = false, .coherence = false, .ridge = false});
  EXPECT_EQ(out.energy, 0);
  EXPECT_EQ(out.coherence, 0);
  EXPECT_EQ(out.ridge, 0);
  EXPECT_NE(out.cos2, 0.0f);
}

TEST(BlockGradients, WindowMustLieInsideTheImage) {
  GreyImage image(40, 40, 100);
  ImageContext c(image, 569);
  BlockSums sums;
  EXPECT_TRUE(Img_BlockSums(*c, 8, 8, 8, sums));
  EXPECT_FALSE(Img_BlockSums(*c, 8, 7, 8, sums));
  EXPECT_FALSE(Img_BlockSums(*c, 8, 8, 32, sums));
  EXPECT_TRUE(Img_BlockSums(*c, 8, 31, 31, sums));
  EXPECT_EQ(sums.xx, 0);
  EXPECT_EQ(sums.hx, 0);
}

// Sums of a tiny window worked out by hand: h = 2 gives a 3 x 3 window.
TEST(BlockGradients, SumsOfASmallWindow) {
  // Pixel (x, y) = 10 x (column): every gx is -40, every gy 0.
  GreyImage image(7, 7);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) image.At(x, y) = uint8_t(10 * x);
  }
  ImageContext c(image, 569);
  BlockSums s;
  ASSERT_TRUE(Img_BlockSums(*c, 2, 3, 3, s));
  EXPECT_EQ(s.xx, 9 * 1600);
  EXPECT_EQ(s.yy, 0);
  EXPECT_EQ(s.xy, 0);
  EXPECT_EQ(s.hx, 0);
  // Squares x^2: gx at column x is (x-1)^2 + (x-1)^2 - (x+1)^2 - (x+1)^2 = -8x,
  // so horizontal neighbours differ by 8: 3 rows x 2 pairs x 8.
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) image.At(x, y) = uint8_t(x * x);
  }
  ImageContext d(image, 569);
  ASSERT_TRUE(Img_BlockSums(*d, 2, 3, 3, s));
  EXPECT_EQ(s.hx, 48);
  EXPECT_EQ(s.vx, 0);
  EXPECT_EQ(s.xx, 3 * (16 * 16 + 24 * 24 + 32 * 32));
}

// The whole-grid pass must give exactly what block-by-block sums give.
TEST(BlockGradients, GridPassEqualsBlockByBlock) {
  std::mt19937 random(7);
  for (int resolution : {500, 569, 1000, 250}) {
    GreyImage image(203, 157);
    for (uint8_t& p : image.pixels) p = uint8_t(random() & 0xFF);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 60; x < 140; ++x) image.At(x, y) = uint8_t(128 + 100 * std::sin(0.7 * x + 0.3 * y));
    }
    ImageContext c(image, resolution);
    const AnalysisParams params = DefaultParams();
    ASSERT_TRUE(Img_BlockGrid(*c, params));
    static float cos2[kMaxBlocks], sin2[kMaxBlocks];
    Img_GridGradients(*c, params, MapSwitches{}, testing::TestScratch().strip, cos2, sin2);
    for (int row = 0; row < c->blockRows; ++row) {
      for (int col = 0; col < c->blockCols; ++col) {
        BlockOutputs out;
        ASSERT_TRUE(Img_BlockGradients(*c, params, c->marginX + col * c->blockSize, c->marginY + row * c->blockSize,
                                       MapSwitches{}, out));
        const size_t i = BlockIndex(*c, col, row);
        ASSERT_EQ(c->energyMap[i], out.energy) << resolution << " block " << col << "," << row;
        ASSERT_EQ(c->coherenceMap[i], out.coherence);
        ASSERT_EQ(c->ridgeMap[i], out.ridge);
        ASSERT_EQ(cos2[i], out.cos2);
        ASSERT_EQ(sin2[i], out.sin2);
      }
    }
  }
}

}  // namespace
}  // namespace tg::analysis
