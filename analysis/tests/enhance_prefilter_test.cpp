// The pixel prefilter: 3 x 3 smoothing, box mean, local median and contrast
// stretch, checked against direct evaluations of their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/prefilter.hpp"

namespace tg::analysis {
namespace {

std::vector<uint8_t> RandomImage(int w, int h, uint32_t seed, int lo = 0, int hi = 255) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(lo, hi);
  std::vector<uint8_t> image(size_t(w) * h);
  for (auto& p : image) p = uint8_t(level(rng));
  return image;
}

// The a-th smallest level of the window + 1 (at most 255), by sorting.
uint8_t NaiveMedian(const std::vector<uint8_t>& image, int w, int x, int y, int r, int a) {
  std::vector<uint8_t> window;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) window.push_back(image[size_t(y + dy) * w + x + dx]);
  std::sort(window.begin(), window.end());
  return uint8_t(std::min(window[size_t(a - 1)] + 1, 255));
}

TEST(Smooth3x3, InteriorIsWeightedMeanAndBorderIsCopied) {
  const int w = 5, h = 4;
  const auto src = RandomImage(w, h, 1);
  std::vector<uint8_t> out(src.size(), 0);
  Img_Smooth3x3(src.data(), w, h, out.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
        EXPECT_EQ(out[i], src[i]) << x << "," << y;
        continue;
      }
      int sum = src[i];
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += src[size_t(y + dy) * w + x + dx];
      EXPECT_EQ(out[i], sum / 10) << x << "," << y;
    }
  }
}

TEST(Smooth3x3, ImagesThinnerThanThreeAreCopied) {
  const auto src = RandomImage(2, 7, 2);
  std::vector<uint8_t> out(src.size(), 0);
  Img_Smooth3x3(src.data(), 2, 7, out.data());
  EXPECT_EQ(out, src);
}

TEST(BoxMean, MeanOfTwelveByTwelveFromFiveBeforeToSixAfter) {
  const int w = 40, h = 31;
  const auto image = RandomImage(w, h, 3);
  std::vector<uint32_t> integral(image.size());
  std::vector<uint8_t> background(image.size(), 7);
  Img_IntegralImage(image.data(), w, h, integral.data());
  Img_BoxMean(integral.data(), w, h, background.data());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (y < 6 || y > h - 8 || x < 6 || x > w - 8) {
        EXPECT_EQ(background[i], 7) << "written outside at " << x << "," << y;
        continue;
      }
      int sum = 0;
      for (int yy = y - 5; yy <= y + 6; ++yy)
        for (int xx = x - 5; xx <= x + 6; ++xx) sum += image[size_t(yy) * w + xx];
      ASSERT_EQ(background[i], sum / 144) << x << "," << y;
    }
  }
}

// The sliding histogram must give exactly what sorting each window gives,
// on noise, on flat areas (long runs of one level), on saturated levels and
// on the two-valued edges where the tracked level jumps furthest.
struct MedianCase {
  const char* name;
  int w, h, lo, hi;
  int radius;
  float share;
  int stripe = 0;  // > 0: every other band of this many columns 160 levels lighter
};
// Named by its name: the default printer would read the padding bytes.
void PrintTo(const MedianCase& c, std::ostream* os) { *os << c.name; }

// The column counts of the median, shared by the tests.
MedianColumns& Columns() {
  static const std::unique_ptr<MedianColumns> columns = std::make_unique<MedianColumns>();
  return *columns;
}

class LocalMedianExact : public ::testing::TestWithParam<MedianCase> {};

TEST_P(LocalMedianExact, EqualsSortedWindow) {
  const MedianCase& c = GetParam();
  auto image = RandomImage(c.w, c.h, 11, c.lo, c.hi);
  if (c.stripe > 0)
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(image[i] + (i % c.w / c.stripe % 2 ? 160 : 0));
  // A step edge in the middle rows: the window moves from all-dark to all-light.
  for (int y = c.h / 3; y < c.h / 2; ++y)
    for (int x = 0; x < c.w; ++x) image[size_t(y) * c.w + x] = x < c.w / 2 ? 0 : 255;
  std::vector<uint8_t> background(image.size(), 1);
  Img_LocalMedian(image.data(), c.w, c.h, c.radius, c.share, background.data(), Columns());
  const int side = 2 * c.radius + 1;
  const int a = int(float(side * side) * c.share);
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      const size_t i = size_t(y) * c.w + x;
      if (y < c.radius || y >= c.h - c.radius || x < c.radius || x >= c.w - c.radius) {
        ASSERT_EQ(background[i], 1) << "written outside at " << x << "," << y;
        continue;
      }
      ASSERT_EQ(background[i], NaiveMedian(image, c.w, x, y, c.radius, a)) << c.name << " at " << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, LocalMedianExact,
                         ::testing::Values(MedianCase{"noise", 61, 47, 0, 255, 6, 0.5f},
                                           MedianCase{"narrow", 37, 29, 120, 136, 6, 0.5f},
                                           MedianCase{"bright", 33, 30, 250, 255, 6, 0.5f},
                                           MedianCase{"dark", 33, 30, 0, 3, 6, 0.5f},
                                           MedianCase{"radius2", 20, 18, 0, 255, 2, 0.3f},
                                           MedianCase{"exactWindow", 13, 13, 0, 255, 6, 0.5f},
                                           // Windows of more than 255 pixels, the extreme ranks.
                                           MedianCase{"radius9", 50, 45, 0, 255, 9, 0.5f},
                                           MedianCase{"firstRank", 40, 30, 0, 255, 6, 0.006f},
                                           MedianCase{"lastRank", 40, 30, 0, 255, 6, 0.9999f},
                                           // The rank leaves a bucket and comes back within a window's
                                           // width and after more than one.
                                           MedianCase{"narrowStripes", 90, 30, 0, 40, 6, 0.5f, 9},
                                           MedianCase{"wideStripes", 120, 30, 0, 40, 6, 0.5f, 31}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalMedian, LevelPlusOneStopsAt255) {
  // All 169 pixels at 255: the 84th smallest is 255, and 256 levels are capped.
  std::vector<uint8_t> image(20 * 20, 255), background(image.size(), 0);
  Img_LocalMedian(image.data(), 20, 20, 6, 0.5f, background.data(), Columns());
  EXPECT_EQ(background[size_t(10) * 20 + 10], 255);
  // All at 0: one level is taken.
  std::fill(image.begin(), image.end(), 0);
  Img_LocalMedian(image.data(), 20, 20, 6, 0.5f, background.data(), Columns());
  EXPECT_EQ(background[size_t(10) * 20 + 10], 1);
}

TEST(LocalMedian, RadiusOrWidthBeyondTheColumnCountsIsLeftAlone) {
  const int w = kMaxImageWidth + 1, h = 2 * kMaxMedianRadius + 3;
  std::vector<uint8_t> image(size_t(w) * h, 9), background(image.size(), 3);
  Img_LocalMedian(image.data(), w, h, 6, 0.5f, background.data(), Columns());
  Img_LocalMedian(image.data(), 300, h, kMaxMedianRadius + 1, 0.5f, background.data(), Columns());
  EXPECT_TRUE(std::all_of(background.begin(), background.end(), [](uint8_t v) { return v == 3; }));
}

TEST(LocalMedian, ImageSmallerThanTheWindowIsLeftAlone) {
  std::vector<uint8_t> image(12 * 30, 9), background(image.size(), 3);
  Img_LocalMedian(image.data(), 12, 30, 6, 0.5f, background.data(), Columns());
  EXPECT_TRUE(std::all_of(background.begin(), background.end(), [](uint8_t v) { return v == 3; }));
}

TEST(StretchContrast, SquareRootAboutTheBackgroundWithSignAndClamp) {
  const int w = 20, h = 20;
  struct Case {
    int p, b, expected;
  };
  // b + 9 sign(p - b) floor(sqrt |p - b|), clamped.
  const Case cases[] = {{100, 100, 100}, {110, 100, 127}, {90, 100, 73},   {101, 100, 109}, {99, 100, 91},
                        {255, 10, 145},  {0, 250, 115},   {250, 240, 255}, {5, 20, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image(size_t(w) * h, uint8_t(c.p)), background(image.size(), uint8_t(c.b));
    std::vector<uint8_t> scratch(image.size(), 0);
    Img_StretchContrast(image.data(), w, h, background.data(), 9, scratch.data());
    const size_t inside = size_t(8) * w + 8;
    EXPECT_EQ(image[inside], c.expected) << c.p << " about " << c.b;
    EXPECT_EQ(scratch[inside], c.expected);
    // Rows and columns 6 .. size - 8 only.
    EXPECT_EQ(image[size_t(5) * w + 8], c.p);
    EXPECT_EQ(image[size_t(8) * w + 13], c.p);
    EXPECT_EQ(scratch[size_t(13) * w + 8], 0);
    EXPECT_EQ(image[size_t(12) * w + 12], c.expected);
  }
}

struct PrefilterRun {
  std::vector<uint8_t> image, scratch;
};

PrefilterRun Prefilter(EnhanceState& state, std::vector<uint8_t> image, int w, int h, int mode) {
  PrefilterRun run{std::move(image), std::vector<uint8_t>(size_t(w) * h, 0)};
  // A context is 3 MB: on the heap, as callers keep it.
  auto context = std::make_unique<FingerWorkContext>();
  context->image = run.image.data();
  context->width = uint16_t(w);
  context->height = uint16_t(h);
  Img_Prefilter(state, *context, run.scratch.data(), mode);
  return run;
}

TEST(Prefilter, FlatImageUnderEachBackground) {
  // The box mean of a flat image is the image: it stays flat. The median
  // background is one level above the pixels (the 84th level + 1), so the
  // stretch puts the stretched area at 201 - 9 sqrt(1).
  const int w = 40, h = 40;
  EnhanceState state;
  const auto box = Prefilter(state, std::vector<uint8_t>(size_t(w) * h, 200), w, h, kAnalysisModeGradient);
  EXPECT_TRUE(std::all_of(box.image.begin(), box.image.end(), [](uint8_t v) { return v == 200; }));
  const auto median = Prefilter(state, std::vector<uint8_t>(size_t(w) * h, 200), w, h, kAnalysisModeIterative);
  EXPECT_EQ(median.image[size_t(20) * w + 20], 192);
  EXPECT_EQ(median.scratch[size_t(20) * w + 20], 192);  // the stretch result, before the last smoothings
  EXPECT_EQ(median.image[0], 200);                      // outside the stretch, smoothing keeps it
}

TEST(Prefilter, DarkSpotPullsTheBoxMeanButNotTheMedian) {
  const int w = 40, h = 40;
  std::vector<uint8_t> image(size_t(w) * h, 200);
  for (int y = 18; y < 22; ++y)
    for (int x = 18; x < 22; ++x) image[size_t(y) * w + x] = 0;
  EnhanceState state;
  const auto box = Prefilter(state, image, w, h, kAnalysisModeGradient);
  const auto median = Prefilter(state, image, w, h, kAnalysisModeIterative);
  // Beside the spot the box mean lies below 200, so the stretch lifts the
  // pixel above 200; the median background stays at 201 and gives 192.
  const size_t beside = size_t(20) * w + 26;
  EXPECT_GT(box.scratch[beside], 200);
  EXPECT_EQ(median.scratch[beside], 192);
}

TEST(Prefilter, OversizedImageIsLeftAlone) {
  std::vector<uint8_t> image(size_t(kMaxImageWidth + 1) * 20, 77), scratch(image.size(), 0);
  auto context = std::make_unique<FingerWorkContext>();
  context->image = image.data();
  context->width = uint16_t(kMaxImageWidth + 1);
  context->height = 20;
  EnhanceState state;
  Img_Prefilter(state, *context, scratch.data(), kAnalysisModeIterative);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t v) { return v == 77; }));
}

}  // namespace
}  // namespace tg::analysis
