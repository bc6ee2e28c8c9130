// The whole computation on drawn prints: refusals, NIST's class 5 by rule,
// what the resolution changes, and an engine that keeps nothing from one
// image to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

// A whorl: rings of a 9 pixel period inside an elliptic finger of 300 x 400
// pixels on a white ground, the image width x height. Top row first.
std::vector<uint8_t> Whorl(int width, int height) {
  std::vector<uint8_t> image(size_t(width) * height, 230);
  const double cx = width / 2.0, cy = height / 2.0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double ex = (x - cx) / 150, ey = (y - cy) / 200;
      if (ex * ex + ey * ey > 1) continue;
      const double r = std::hypot(x - cx, y - cy + 30);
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
  std::vector<uint8_t> image(size_t(kMaxSide + 1) * 40, 128);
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
      {"too wide", image.data(), kMaxSide + 1, 40, 8, 500},
      {"too high", image.data(), 40, kMaxSide + 1, 8, 500},
      {"ppi too low", image.data(), 400, 400, 8, kMinPpi - 1},
      {"ppi too high", image.data(), 400, 400, 8, kMaxPpi + 1},
  };
  for (const Case& c : cases) {
    Result result;
    result.nfiqClass = 3;
    EXPECT_EQ(Nfiq1_Compute(*engine, c.image, c.width, c.height, c.depth, c.ppi, result), kNfiq1InvalidImage) << c.name;
    EXPECT_EQ(result.nfiqClass, 0) << c.name;
  }
}

// NIST rates an image without foreground, or with five minutiae or fewer,
// class 5 without its network; the smallest image it analyses is rated.
TEST_F(Nfiq1Compute, ClassFiveByRule) {
  struct Case {
    const char* name;
    int width, height;
    uint8_t grey;
  } cases[] = {
      {"blank", 400, 500, 200},
      {"black", 300, 300, 0},
      {"smallest", kMinSide, kMinSide, 128},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> image(size_t(c.width) * c.height, c.grey);
    Result result;
    ASSERT_EQ(Nfiq1_Compute(*engine, image.data(), c.width, c.height, 8, 500, result), kNfiq1Ok) << c.name;
    EXPECT_EQ(result.nfiqClass, kWorstClass) << c.name;
    EXPECT_EQ(result.features.foregroundBlocks, 0) << c.name;
    EXPECT_EQ(result.outputs[kWorstClass - 1], 0) << c.name;
  }
}

// The image is analysed as given: the resolution sizes only the grey
// neighbourhood of each minutia's reliability.
TEST_F(Nfiq1Compute, ResolutionOnlyChangesReliabilities) {
  const std::vector<uint8_t> image = Whorl(400, 500);
  Result at500, at1000;
  ASSERT_EQ(Nfiq1_Compute(*engine, image.data(), 400, 500, 8, 500, at500), kNfiq1Ok);
  ASSERT_EQ(Nfiq1_Compute(*engine, image.data(), 400, 500, 8, 1000, at1000), kNfiq1Ok);
  EXPECT_GT(at500.features.foregroundBlocks, 0.8 * M_PI * 150 * 200 / 64);
  EXPECT_GT(at500.features.minutiae, kMinMinutiae);
  EXPECT_EQ(at1000.features.foregroundBlocks, at500.features.foregroundBlocks);
  EXPECT_EQ(at1000.features.minutiae, at500.features.minutiae);
  EXPECT_EQ(at1000.features.zoneShare, at500.features.zoneShare);
}

// An image rated after others gets the features it gets on a fresh engine.
TEST_F(Nfiq1Compute, NothingCarriesOverBetweenImages) {
  const std::vector<uint8_t> whorl = Whorl(400, 500);
  const std::vector<uint8_t> large = Whorl(800, 700);
  const std::vector<uint8_t> blank(size_t(400) * 500, 200);
  Result first, again, other;
  ASSERT_EQ(Nfiq1_Compute(*engine, whorl.data(), 400, 500, 8, 500, first), kNfiq1Ok);
  ASSERT_EQ(Nfiq1_Compute(*engine, large.data(), 800, 700, 8, 500, other), kNfiq1Ok);
  ASSERT_EQ(Nfiq1_Compute(*engine, blank.data(), 400, 500, 8, 500, other), kNfiq1Ok);
  ASSERT_EQ(Nfiq1_Compute(*engine, whorl.data(), 400, 500, 8, 500, again), kNfiq1Ok);
  EXPECT_EQ(Nfiq1_Vector(again.features), Nfiq1_Vector(first.features));
  EXPECT_EQ(again.nfiqClass, first.nfiqClass);
}

}  // namespace
}  // namespace tg::nfiq1
