// Cleaning and contrast: the gamma table against its closed form, the
// histogram limits, the whitening level and the edge smoothing, on small
// fixtures; and that a finger too short to fit leaves the image alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tg/finder/finger_clean.hpp"

namespace tg::finder {
namespace {

// Every grey level once, as a 256 x 1 image.
std::vector<uint8_t> AllLevels() {
  std::vector<uint8_t> img(256);
  for (int g = 0; g < 256; ++g) img[size_t(g)] = uint8_t(g);
  return img;
}

TEST(ApplyGamma, MapsEveryLevelThroughThePowerCurve) {
  struct Case {
    const char* name;
    int low, high, middle;
    float level, limit, exponent;
  } cases[] = {
      {"middle maps to the level", 20, 220, 120, 0.25f, 3.0f, 2.0f},  // (1/2)^2 = 1/4
      {"middle at low: the lower clamp", 0, 200, 0, 0.5f, 1.5f, 1.0f / 1.5f},
      {"middle at high: the lower clamp too", 0, 200, 200, 0.5f, 1.5f, 1.0f / 1.5f},
      {"steep curve: the upper clamp", 0, 200, 100, 0.01f, 1.5f, 3.0f},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> img = AllLevels();
    Contrast_ApplyGamma(img.data(), 256, 1, c.low, c.high, c.middle, c.level, c.limit);
    for (int g = 0; g < 256; ++g) {
      const double t = std::clamp((g - c.low) / double(c.high - c.low), 0.0, 1.0);
      const int want = int(255.0 * std::pow(t, double(c.exponent)) + 0.5);
      ASSERT_NEAR(img[size_t(g)], want, 1) << c.name << ", level " << g;
    }
  }
}

TEST(ApplyGamma, RefusedRangesChangeNothing) {
  struct Case {
    const char* name;
    int low, high, middle;
    float limit;
  } cases[] = {{"range of 15", 100, 115, 107, 3.0f},
               {"low above high", 200, 100, 150, 3.0f},
               {"middle outside", 0, 100, 128, 3.0f},
               {"limit below 1", 0, 100, 50, 0.9f}};
  for (const Case& c : cases) {
    std::vector<uint8_t> img = AllLevels();
    Contrast_ApplyGamma(img.data(), 256, 1, c.low, c.high, c.middle, 0.5f, c.limit);
    EXPECT_EQ(img, AllLevels()) << c.name;
  }
}

// A 100 x 100 image whose levels come in the given (level, pixel count) runs.
std::vector<uint8_t> Histogram(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<uint8_t> img;
  for (auto [level, n] : runs) img.insert(img.end(), size_t(n), uint8_t(level));
  img.resize(100 * 100, 0);
  return img;
}

TEST(FindRange, LimitsAreTheWellPopulatedLevels) {
  // Threshold for 10,000 pixels: 10,000 * 5 / 25,600 = 1 pixel.
  const PixelRegion all{0, 99, 0, 99};
  int low = 0, high = 0, middle = 0;
  // Few levels: the limits stand as found, the middle between them.
  std::vector<uint8_t> few = Histogram({{40, 2999}, {90, 1}, {100, 2000}, {180, 5000}});
  Contrast_FindRange(few.data(), 100, all, low, high, middle);
  EXPECT_EQ(low, 40);  // 90 has one pixel: not above the threshold
  EXPECT_EQ(high, 180);
  EXPECT_EQ(middle, 110);
  // 40 levels of 250 pixels each from 100: P80 is level 131, so high
  // becomes (139 + 131) / 2 = 135 and the middle the median below it.
  std::vector<uint8_t> spread;
  for (int g = 100; g < 140; ++g) spread.insert(spread.end(), 250, uint8_t(g));
  Contrast_FindRange(spread.data(), 100, all, low, high, middle);
  EXPECT_EQ(low, 100);
  EXPECT_EQ(high, 135);
  EXPECT_EQ(middle, 117);
}

TEST(WhiteLevel, IsHalfwayFromTheBackgroundToWhite) {
  BlockMaps maps;
  maps.grid = {2, 2};
  maps.energy = {5, 5, 50, 20};
  maps.mean = {200, 210, 80, 10};
  int finger = 0;
  EXPECT_EQ(Clean_WhiteLevel(maps, finger), (205 + 256) / 2);
  EXPECT_EQ(finger, 80);
  maps.energy = {50, 50, 50, 20};  // no quiet block: white
  EXPECT_EQ(Clean_WhiteLevel(maps, finger), 255);
  maps.energy = {15, 15, 15, 15};  // neither quiet nor energetic
  EXPECT_EQ(Clean_WhiteLevel(maps, finger), 255);
  EXPECT_EQ(finger, 128);
}

TEST(SmoothEdges, OnlyWidens) {
  // Rows 0-20 with a notch in row 10: the notch fills, nothing narrows.
  std::vector<RowEdge> edges(21, RowEdge{10, 30});
  edges[10] = {14, 26};
  edges[5] = {8, 32};
  const std::vector<RowEdge> before = edges;
  Clean_SmoothEdges(edges.data(), 21, 20, 0);
  for (int r = 0; r <= 20; ++r) {
    EXPECT_LE(edges[r].left, before[r].left) << "row " << r;
    EXPECT_GE(edges[r].right, before[r].right) << "row " << r;
  }
  EXPECT_EQ(edges[10].left, 10);
  EXPECT_EQ(edges[10].right, 30);
}

TEST(WhitenBackground, ShortFingersLeaveTheImageAlone) {
  // Ridges in pixel rows 93-99 make one energetic block row; the trace
  // spans rows 9-11, too short to fit circles to.
  const int w = 200, h = 200;
  std::vector<uint8_t> img(size_t(w) * h, 230);
  for (int y = 93; y < 100; ++y)
    for (int x = 40; x < 160; ++x) img[size_t(y) * w + x] = (x % 4 < 2) ? 30 : 200;
  const std::vector<uint8_t> before = img;
  BlockMaps maps;
  ASSERT_TRUE(Seg_BuildBlockMaps(img.data(), w, h, maps));
  std::vector<RowEdge> edges(size_t(maps.grid.rows));
  int bottom = 0, top = 0;
  Seg_TraceRowEdges(maps.energy.data(), maps.grid.cols, maps.grid.rows, edges.data(), bottom, top);
  EXPECT_EQ(top, 9);
  EXPECT_EQ(bottom, 11);
  Clean_Image(img.data(), w, h, maps);
  EXPECT_EQ(img, before);
}

}  // namespace
}  // namespace tg::finder
