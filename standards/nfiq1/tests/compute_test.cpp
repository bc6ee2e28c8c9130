// The whole computation on drawn prints: refusals, the resolutions, and an
// engine that keeps nothing from one image to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

// A whorl drawn at ppi: rings of a 9 pixel period at 500 ppi inside an
// elliptic finger of 300 x 400 pixels at 500 ppi on a white ground, the
// whole image width x height at 500 ppi, scaled by ppi / 500. Top row first.
std::vector<uint8_t> Whorl(int width500, int height500, int ppi, int& width, int& height) {
  const double s = ppi / 500.0;
  width = int(width500 * s);
  height = int(height500 * s);
  std::vector<uint8_t> image(size_t(width) * height, 230);
  const double cx = width / 2.0, cy = height / 2.0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double ex = (x - cx) / (150 * s), ey = (y - cy) / (200 * s);
      if (ex * ex + ey * ey > 1) continue;
      const double r = std::hypot(x - cx, y - cy + 30 * s) / s;
      image[size_t(y) * width + x] = uint8_t(std::lround(128 + 90 * std::cos(2 * M_PI * r / 9.0)));
    }
  return image;
}

class Nfiq1Compute : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine); }
  EnginePtr engine = Nfiq1_NewEngine();
};

TEST_F(Nfiq1Compute, RefusesWhatItCannotRate) {
  std::vector<uint8_t> image(size_t(2000) * 2000, 128);
  struct Case {
    const char* name;
    const uint8_t* image;
    int width, height, depth, ppi;
  } cases[] = {
      {"no image", nullptr, 400, 400, 8, 500},
      {"depth 16", image.data(), 400, 400, 16, 500},
      {"depth 1", image.data(), 400, 400, 1, 500},
      {"too narrow", image.data(), kMinSide - 1, 400, 8, 500},
      {"too low", image.data(), 400, kMinSide - 1, 8, 500},
      {"ppi too low", image.data(), 400, 400, 8, kMinPpi - 1},
      {"ppi too high", image.data(), 400, 400, 8, kMaxPpi + 1},
      {"too large at 569 dpi", image.data(), 1700, 1600, 8, 500},
      {"too large from 250 ppi", image.data(), 1000, 800, 8, 250},
  };
  for (const Case& c : cases) {
    Result result;
    result.nfiqClass = 3;
    EXPECT_EQ(Nfiq1_Compute(*engine, c.image, c.width, c.height, c.depth, c.ppi, result), kNfiq1InvalidImage) << c.name;
    EXPECT_EQ(result.nfiqClass, 0) << c.name;
  }
}

TEST_F(Nfiq1Compute, BlankImageHasNoFinger) {
  const std::vector<uint8_t> blank(size_t(400) * 500, 200);
  Result result;
  EXPECT_EQ(Nfiq1_Compute(*engine, blank.data(), 400, 500, 8, 500, result), kNfiq1NoFinger);
  EXPECT_EQ(result.nfiqClass, 0);
}

// The same finger drawn at 500, 1000 and 400 ppi covers the same area, so
// its foreground counts alike once brought to one resolution.
TEST_F(Nfiq1Compute, ForegroundDoesNotDependOnTheResolution) {
  int w = 0, h = 0;
  std::vector<uint8_t> image = Whorl(400, 500, 500, w, h);
  Result at500;
  ASSERT_EQ(Nfiq1_Compute(*engine, image.data(), w, h, 8, 500, at500), kNfiq1Ok);
  EXPECT_GE(at500.nfiqClass, 1);
  EXPECT_LE(at500.nfiqClass, 5);
  // The ellipse: pi x 150 x 200 pixels at 500 ppi, in 8 x 8 blocks.
  EXPECT_NEAR(at500.features.foregroundBlocks, M_PI * 150 * 200 / 64, 0.2 * M_PI * 150 * 200 / 64);
  for (int ppi : {1000, 400}) {
    image = Whorl(400, 500, ppi, w, h);
    Result other;
    ASSERT_EQ(Nfiq1_Compute(*engine, image.data(), w, h, 8, ppi, other), kNfiq1Ok) << ppi;
    EXPECT_NEAR(other.features.foregroundBlocks, at500.features.foregroundBlocks, 0.1 * at500.features.foregroundBlocks)
        << ppi;
  }
}

// An image rated after others gets the features it gets on a fresh engine.
TEST_F(Nfiq1Compute, NothingCarriesOverBetweenImages) {
  int w = 0, h = 0;
  const std::vector<uint8_t> whorl = Whorl(400, 500, 500, w, h);
  int lw = 0, lh = 0;
  const std::vector<uint8_t> large = Whorl(800, 700, 500, lw, lh);
  const std::vector<uint8_t> blank(size_t(400) * 500, 200);
  Result first, again, other;
  ASSERT_EQ(Nfiq1_Compute(*engine, whorl.data(), w, h, 8, 500, first), kNfiq1Ok);
  ASSERT_EQ(Nfiq1_Compute(*engine, large.data(), lw, lh, 8, 500, other), kNfiq1Ok);
  ASSERT_EQ(Nfiq1_Compute(*engine, blank.data(), 400, 500, 8, 500, other), kNfiq1NoFinger);
  ASSERT_EQ(Nfiq1_Compute(*engine, whorl.data(), w, h, 8, 500, again), kNfiq1Ok);
  EXPECT_EQ(Nfiq1_Vector(again.features), Nfiq1_Vector(first.features));
  EXPECT_EQ(again.nfiqClass, first.nfiqClass);
}

}  // namespace
}  // namespace tg::nfiq1
