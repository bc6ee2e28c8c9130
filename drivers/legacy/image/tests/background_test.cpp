#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tg/legacy/background.hpp"
#include "tg/legacy/orient.hpp"

namespace tg::legacy {
namespace {

// Raw frames of 3 x 2 (W x H) holding the bytes 0..5 in delivery order.
struct OrientCase {
  int elementType, variant;
  std::vector<int> out;  // 2 rows of 3
};

TEST(ImageOrient, EveryLayoutOfTheTable) {
  // "W lines of H": raw line i is output column i, so raw byte 2i + j belongs at (row j, column i).
  const OrientCase cases[] = {
      {5, 1, {1, 3, 5, 0, 2, 4}},                                // transpose, flip vertically
      {8, 3, {5, 3, 1, 4, 2, 0}},                                // transpose, half turn: raw 0 at the bottom right
      {77, 2, {5, 3, 1, 4, 2, 0}},                               // other element type on variant 2: likewise
      {9, 2, {0, 2, 4, 1, 3, 5}},                                // transpose
      {14, 3, {2, 1, 0, 5, 4, 3}},                               // "H lines of W", mirrored
      {14, 2, {2, 1, 0, 5, 4, 3}}, {14, 1, {0, 0, 0, 0, 0, 0}},  // nothing delivered
      {15, 2, {3, 4, 5, 0, 1, 2}},                               // flipped
      {16, 2, {2, 1, 0, 5, 4, 3}}, {19, 3, {2, 1, 0, 5, 4, 3}}, {20, 4, {0, 1, 2, 3, 4, 5}},  // copy
      {11, 3, {0, 2, 4, 1, 3, 5}},  // other element type off variant 2: transpose
  };
  for (const auto& c : cases) {
    ImageStepsState st;
    st.scanner.elementType = c.elementType;
    st.scanner.protocolVariant = c.variant;
    st.scanner.sensorWidth = 3;
    st.scanner.sensorHeight = 2;
    const uint8_t raw[6] = {0, 1, 2, 3, 4, 5};
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(Image_Orient(st, raw, 6, out, 6, kFrameFull, nullptr), 0);
    EXPECT_EQ(std::vector<int>(out, out + 6), c.out) << "element type " << c.elementType << " variant " << c.variant;
  }
}

// Element type 14 reads every frame kind at the kind's own row length:
// quarter frames (kind 4, W/4 x H/4 bytes of an 8 x 8 sensor) at W/4.
TEST(ImageOrient, ElementType14QuarterFramesAtTheirOwnRowLength) {
  ImageStepsState st;
  st.scanner.elementType = 14;
  st.scanner.protocolVariant = 3;
  st.scanner.sensorWidth = 8;
  st.scanner.sensorHeight = 8;
  st.scanner.previewWidth = 4;
  st.scanner.previewHeight = 4;
  const uint8_t raw[4] = {0, 1, 2, 3};
  uint8_t out[4] = {9, 9, 9, 9};
  ASSERT_EQ(Image_Orient(st, raw, 4, out, 4, kFrameQuarter, nullptr), 0);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{1, 0, 3, 2}));  // two rows of two, mirrored
}

TEST(ImageOrient, ShortBuffersAreRefused) {
  ImageStepsState st;
  st.scanner = {20, 8, 4, 3, 2, 0, 0, false};
  uint8_t raw[6] = {}, out[6] = {};
  EXPECT_EQ(Image_Orient(st, raw, 5, out, 6, kFrameFull, nullptr), 2);
  EXPECT_EQ(Image_Orient(st, raw, 6, out, 5, kFrameFull, nullptr), 2);
  EXPECT_EQ(Image_Orient(st, raw, 6, out, 6, kFramePreview, nullptr), 2);  // no preview size
}

TEST(ImageOrient, StretchTableOfElementTypes4And7) {
  const std::pair<int, int> cases[] = {{0, 0}, {50, 0}, {51, 2}, {52, 3}, {53, 5}, {219, 254}, {220, 255}, {255, 255}};
  for (auto [in, out] : cases) EXPECT_EQ(Orient_StretchLevel(in), out) << in;
  ImageStepsState st;
  st.scanner = {7, 0, 1, 1, 2, 0, 0, false};
  const uint8_t raw[2] = {51, 219};
  uint8_t out[2] = {};
  Image_Orient(st, raw, 2, out, 2, kFrameFull, nullptr);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 254);
}

TEST(ContrastTables, StretchHasAGentleToeWhenSteep) {
  uint8_t t[256];
  Contrast_Stretch(t, 20, 200);  // slope 255 / 180
  for (int i = 0; i < 20; ++i) EXPECT_EQ(t[i], 0);
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(t[20 + k], k);
  const int e13 = 13 * 255 / 180;  // 18
  EXPECT_EQ(t[31], (20 + e13) / 3);
  EXPECT_EQ(t[32], (10 + 2 * e13) / 3);
  EXPECT_EQ(t[33], e13);
  EXPECT_EQ(t[199], 179 * 255 / 180);
  EXPECT_EQ(t[200], 255);
  // Clamps: black at most 100, white at least 150.
  Contrast_Stretch(t, 120, 100);
  EXPECT_EQ(t[99], 0);
  EXPECT_EQ(t[149], 49 * 255 / 50);
  EXPECT_EQ(t[150], 255);
}

TEST(ContrastTables, KneeIsTwoLines) {
  uint8_t t[256];
  Contrast_Knee(t, 20, 220, 120, 100);
  EXPECT_EQ(t[19], 0);
  EXPECT_EQ(t[20], 0);
  EXPECT_EQ(t[70], 50);
  EXPECT_EQ(t[120], 100);
  EXPECT_EQ(t[170], 100 + 50 * 155 / 100);
  EXPECT_EQ(t[220], 255);
}

ImageStepsState StateWithBackground(int elementType, int family) {
  ImageStepsState st;
  st.scanner.elementType = elementType;
  st.scanner.family = family;
  st.backgroundTaken = true;
  return st;
}

// The white point of a stretch table: the first saturated entry.
int WhitePoint(const std::array<uint8_t, 256>& t) { return int(std::find(t.begin(), t.end(), 255) - t.begin()); }

TEST(ContrastTables, WhitePointFromWhiteLevelAndBackgroundMean) {
  for (int a = -2; a <= 2; ++a) {
    ImageStepsState st = StateWithBackground(4, 2);  // neither class A nor B
    st.whiteLevel = 200;
    st.backgroundMean = 180;
    Contrast_BuildTables(st, a);
    EXPECT_EQ(st.whiteEstimate, 180);
    EXPECT_EQ(WhitePoint(st.normalTable), std::min(250, 229 + 5 * a)) << a;
    EXPECT_EQ(WhitePoint(st.previewTable), std::min(250, 229 + 5 * a) - 30) << a;
    // Black (a + 2) x 9: the last zero entry.
    EXPECT_EQ(st.normalTable[size_t((a + 2) * 9)], 0);
    EXPECT_EQ(st.normalTable[size_t((a + 2) * 9 + 1)], 1);
  }
}

// Class A (families 3, 4 and 8) sets its black point by level (0, 31, 33, 35
// at -2, 0, 1, 2), except at level -1, where it adds 20 to the black point of
// the element type's class.
TEST(ContrastTables, BlackPointOfClassAByLevel) {
  struct Case {
    int elementType, family, level, black;
  };
  const Case cases[] = {
      {11, 8, -2, 0},  {14, 8, -2, 0}, {19, 8, -2, 0},  // element types of class B
      {11, 8, -1, 43},                                  // class B below 0: 30 + 7 x -1, then + 20
      {11, 8, 0, 31},  {11, 8, 1, 33}, {11, 8, 2, 35},  //
      {4, 3, -1, 29},                                   // neither B nor C: (-1 + 2) x 9, then + 20
      {20, 8, -1, 50},                                  // class C: 30, then + 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "element type " << c.elementType << " level " << c.level);
    ImageStepsState st = StateWithBackground(c.elementType, c.family);
    st.backgroundMean = 180;
    st.exposureTarget = 220;
    Contrast_BuildTables(st, c.level);
    EXPECT_EQ(st.normalTable[size_t(c.black)], 0);
    EXPECT_EQ(st.normalTable[size_t(c.black) + 1], 1);  // the toe starts at the black point
    EXPECT_EQ(st.whiteEstimate, 220);                   // the exposure target, being above 150
  }
  // Element type 11 with its flag set keeps the plain (a + 2) x 9 rule.
  ImageStepsState st = StateWithBackground(11, 8);
  st.scanner.type11Flag = true;
  Contrast_BuildTables(st, 1);
  EXPECT_EQ(st.normalTable[27], 0);
  EXPECT_EQ(st.normalTable[28], 1);
}

TEST(ContrastTables, OnlyTheLevelIsStoredWithoutBackground) {
  ImageStepsState st;
  Contrast_BuildTables(st, 2);
  EXPECT_EQ(st.contrastLevel, 2);
  EXPECT_EQ(st.normalTable[255], 0);
}

TEST(Histogram, AnalyseHandComputed) {
  // 1000 pixels: 100 at 60, 400 at 100, 300 at 150, 196 at 200, 4 at 250.
  uint32_t h[256] = {};
  h[60] = 100, h[100] = 400, h[150] = 300, h[200] = 196, h[250] = 4;
  const HistogramLevels lv = Histogram_Analyse(h, 0);
  EXPECT_EQ(lv.peak, 100);
  EXPECT_EQ(lv.high, 250);  // 4 pixels = 4 / 1000 of them
  // From 5, 2 pixels must be passed: level 60 passes 100, so the search stops
  // at 61 and goes on while counts stay at or below that of 60 (100).
  EXPECT_EQ(lv.low, 100);
  // Levels 100 .. 239: 400 x 100 + 300 x 150 + 196 x 200 over 896.
  EXPECT_EQ(lv.mean, (40000 + 45000 + 39200) / 896);
  EXPECT_EQ(lv.q1, 101);  // 224 reached at 100
  EXPECT_EQ(lv.q2, 151);  // 448 only at 150
  EXPECT_EQ(lv.q3, 151);  // 672 there too
}

TEST(PhaseRecord, StartsAndRestartsAfterAHundredFrames) {
  // A bright frame with a fixed 2 x 2 offset: +6 on the top-left phase.
  const int w = 120, h = 100;
  std::vector<uint8_t> base(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) base[size_t(y) * w + x] = uint8_t(180 + ((x % 2 == 0 && y % 2 == 0) ? 6 : 0));
  PhaseRecord rec;
  std::vector<uint8_t> f = base;
  ASSERT_TRUE(Image_EqualisePhases(f.data(), w, h, rec));
  EXPECT_EQ(rec.count, 1);
  EXPECT_FLOAT_EQ(rec.sums[0], 186);
  // 186 -> 186 - round(4.5) ... the mean of the four is 181.5: top-left -5 (away from zero), the others +2.
  EXPECT_EQ(f[0], 181);
  EXPECT_EQ(f[1], 182);
  for (int k = 2; k <= 100; ++k) {
    f = base;
    Image_EqualisePhases(f.data(), w, h, rec);
    EXPECT_EQ(rec.count, k);
  }
  f = base;
  Image_EqualisePhases(f.data(), w, h, rec);
  EXPECT_EQ(rec.count, 1);  // the 101st frame restarts from the averages
  EXPECT_FLOAT_EQ(rec.sums[0], 186);
  // A flat frame shows no imbalance and changes nothing.
  std::vector<uint8_t> flat(size_t(w) * h, 180);
  EXPECT_FALSE(Image_EqualisePhases(flat.data(), w, h, rec));
  EXPECT_EQ(rec.count, 1);
}

TEST(BackgroundModel, BlocksInterpolateThroughTheirCentres) {
  // 4 x 2 blocks of 8 on a 32 x 16 frame: centres at x = 4, 12, 20, 28 and y = 4, 12.
  const uint8_t blocks[8] = {100, 120, 140, 160, 60, 80, 100, 10};
  std::vector<uint8_t> out(32 * 16);
  int mean = 0, top = 0;
  Background_FromBlocks(blocks, 32, 16, 8, 0, false, out.data(), &mean, &top);
  auto at = [&](int x, int y) { return int(out[size_t(y) * 32 + x]); };
  EXPECT_EQ(at(4, 4), 100);
  EXPECT_EQ(at(12, 4), 120);
  EXPECT_EQ(at(28, 12), 10);
  EXPECT_EQ(at(8, 4), 110);
  EXPECT_EQ(at(8, 8), (110 + 70) / 2);
  // Left of the first centre the line goes on: 100 - 20 x 4 / 8 at x = 0.
  EXPECT_EQ(at(0, 4), 90);
  // Right of the last centre on the bottom row: 2 x 10 - 100 is clamped to 0.
  EXPECT_EQ(at(31, 12), 10 * 5 / 8);
  EXPECT_EQ(at(12, 0), 120);  // rows above the first centre copy it
  EXPECT_EQ(at(12, 15), 80);
  EXPECT_EQ(mean, (100 + 120 + 140 + 160 + 60 + 80 + 100 + 10) / 8);
  EXPECT_EQ(top, 255);  // fewer than 200 blocks
}

TEST(BackgroundModel, RampAndFirstRow) {
  const uint8_t blocks[4] = {0, 0, 100, 100};  // 2 x 2 blocks of 8
  std::vector<uint8_t> out(16 * 16);
  Background_FromBlocks(blocks, 16, 16, 8, 16, true, out.data(), nullptr, nullptr);
  EXPECT_EQ(out[4 * 16 + 4], 100);       // first row replaced by the second
  EXPECT_EQ(out[12 * 16 + 4], 100 + 8);  // ramp 16 over 2 block rows: + 8 on the second
}

TEST(BackgroundModel, BlockSizeFollowsTheFrameSize) {
  EXPECT_EQ(Background_BlockFor(500, 500), 8);
  EXPECT_EQ(Background_BlockFor(872, 459), 8);   // 400,248 pixels
  EXPECT_EQ(Background_BlockFor(872, 460), 16);  // 401,120
  EXPECT_EQ(Background_BlockFor(872, 560), 16);
  EXPECT_EQ(Background_BlockFor(1500, 1000), 16);
  EXPECT_EQ(Background_BlockFor(1600, 200), 32);
  EXPECT_EQ(Background_BlockFor(2048, 1328), 32);
}

TEST(BackgroundModel, TopLevelOfManyBlocks) {
  std::vector<uint8_t> blocks(400, 100);
  blocks[7] = 230;  // 400 / 200 = 2 blocks needed
  EXPECT_EQ(Background_TopLevel(blocks.data(), 400), 99);
  blocks[9] = 240;
  EXPECT_EQ(Background_TopLevel(blocks.data(), 400), 229);
}

TEST(BackgroundSubtraction, FullFrameHandComputed) {
  ImageStepsState st = StateWithBackground(14, 2);
  st.scanner.sensorWidth = 4;
  st.scanner.sensorHeight = 1;
  st.lightBackground = {200, 200, 200, 200};
  st.darkBackground = {50, 50, 50, 50};
  st.darkMean = 60;
  st.backgroundMean = 180;
  uint8_t f[4] = {100, 150, 220, 25};
  Background_Subtract(st, f, kFrameFull, 4, 1);
  EXPECT_EQ(f[0], 100);  // 100 + (-20 x 50 + 10 x 100) / 150
  EXPECT_EQ(f[1], 140);  // 150 + (-20 x 100 + 10 x 50) / 150
  EXPECT_EQ(f[2], 200);  // above the light background: 220 + 180 - 200
  EXPECT_EQ(f[3], 30);   // below the dark background: 25 + 10 x 25 / 50
}

// A vignetted empty platen as a scanner delivers it: bright in the middle,
// darker towards the corners, with sensor noise.
std::vector<uint8_t> EmptyPlaten(int w, int h, unsigned seed, double level = 215) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 1.5);
  std::vector<uint8_t> f(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      f[size_t(y) * w + x] = uint8_t(std::clamp(level * (1 - 0.22 * (dx * dx + dy * dy)) + noise(rng), 0.0, 255.0));
    }
  return f;
}

TEST(BackgroundSteps, VignettedEmptyPlatenComesOutFlat) {
  const int w = 472, h = 560;
  ImageStepsState st;
  st.scanner = {14, 2, 3, w, h, 236, 280, false};
  st.compensationOn = true;
  st.exposureTarget = 220;
  std::vector<uint8_t> first = EmptyPlaten(w, h, 1);
  ASSERT_EQ(Background_IsEmptyPlaten(st, first.data(), w, h), 1);
  Image_Steps(st, first.data(), kFrameFull, w, h, nullptr);
  ASSERT_TRUE(st.backgroundTaken);
  EXPECT_GT(st.backgroundMean, 180);
  // A second empty frame: its corners are up to 90 levels darker than its
  // middle. After the subtraction the mean of every 16 x 16 block is within 2
  // of the background mean, and single pixels (noise amplified where the
  // platen was darkest) within 12.
  std::vector<uint8_t> second = EmptyPlaten(w, h, 2);
  std::vector<uint8_t> sub = second;
  Background_Subtract(st, sub.data(), kFrameFull, w, h);
  for (int by = 0; by + 16 <= h; by += 16)
    for (int bx = 0; bx + 16 <= w; bx += 16) {
      int sum = 0;
      for (int y = by; y < by + 16; ++y)
        for (int x = bx; x < bx + 16; ++x) sum += sub[size_t(y) * w + x];
      ASSERT_NEAR(sum / 256.0, st.backgroundMean, 2.0) << "block at " << bx << ", " << by;
    }
  const auto [lo, hi] = std::minmax_element(sub.begin(), sub.end());
  EXPECT_GE(*lo, st.backgroundMean - 12);
  EXPECT_LE(*hi, st.backgroundMean + 12);
  // Through the whole steps (with the contrast table) it stays flat and white.
  Image_Steps(st, second.data(), kFrameFull, w, h, nullptr);
  const auto [lo2, hi2] = std::minmax_element(second.begin(), second.end());
  EXPECT_GE(*lo2, 235);
  EXPECT_LE(*hi2 - *lo2, 20);
}

TEST(BackgroundSteps, NotAnEmptyPlatenLeavesTheFrameAsOriented) {
  const int w = 200, h = 200;
  ImageStepsState st;
  st.scanner = {14, 2, 3, w, h, 100, 100, false};
  st.compensationOn = true;
  st.exposureTarget = 220;
  std::vector<uint8_t> f = EmptyPlaten(w, h, 3);
  for (int y = 60; y < 140; ++y)
    for (int x = 60; x < 140; ++x) f[size_t(y) * w + x] = 40;  // a finger
  EXPECT_EQ(Background_IsEmptyPlaten(st, f.data(), w, h), 0);
  const std::vector<uint8_t> before = f;
  Image_Steps(st, f.data(), kFrameFull, w, h, nullptr);
  EXPECT_FALSE(st.backgroundTaken);
  EXPECT_EQ(f, before);
  // Too dark a border fails as well.
  std::vector<uint8_t> dim = EmptyPlaten(w, h, 4, 60);
  EXPECT_EQ(Background_IsEmptyPlaten(st, dim.data(), w, h), 0);
}

TEST(BackgroundModel, DarkFromLightFollowsTheGainGrid) {
  ImageStepsState st;
  const int w = 2048, h = 1328;  // beyond the grid: the edge nodes are repeated
  st.lightBackground.assign(size_t(w) * h, 250);
  Background_DarkFromLight(st, w, h);
  EXPECT_EQ(st.darkBackground[0], 250 * 1000 / 2530);
  EXPECT_EQ(st.darkBackground.back(), uint8_t(250 * 1000 / GainGrid_Node(99, 99)));
  EXPECT_GT(st.darkMean, 90);
  EXPECT_LT(st.darkMean, 106);
  EXPECT_EQ(GainGrid_Node(1, 0), 2513);
  EXPECT_EQ(GainGrid_Node(-5, -5), 2530);
}

}  // namespace
}  // namespace tg::legacy

namespace tg::legacy {
namespace {

TEST(BackgroundModel, SyntheticModelFromAFingerFrame) {
  // A vignetted platen with a finger-sized dark ellipse in the middle.
  const int w = 300, h = 360;
  std::vector<uint8_t> f = EmptyPlaten(w, h, 5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - 150) / 70.0, dy = (y - 180) / 100.0;
      if (dx * dx + dy * dy < 1) f[size_t(y) * w + x] = uint8_t(60 + 40 * ((x / 4) % 2));
    }
  std::vector<uint8_t> out(f.size());
  const int mean = Background_Synthetic(f.data(), out.data(), w, h);
  // The finger is gone from the model: its centre is at least the centre
  // floor of 200, and the model falls off towards the corners.
  EXPECT_GE(out[size_t(180) * w + 150], 195);
  EXPECT_LT(out[0], out[size_t(180) * w + 150]);
  EXPECT_GT(mean, 150);
  EXPECT_LE(mean, 215);
}

TEST(BackgroundModel, LocalMedianTakesTheWindowLevel) {
  const int w = 40, h = 40, c = 2;
  std::vector<uint8_t> in(size_t(w) * h, 100);
  for (int k = 0; k < 6; ++k) in[size_t(20) * w + 14 + k] = 0;  // a dark streak (dust)
  std::vector<uint8_t> out(in.size());
  Background_LocalMedian(in.data(), out.data(), w, h, c);
  EXPECT_EQ(out[size_t(20) * w + 16], 100);  // the streak is filtered away
  // Outside rows c .. h - 4c - 1 and columns 4c .. w - 4c - 1 the input stays.
  EXPECT_EQ(out[size_t(20) * w + 2], 100);
  EXPECT_EQ(in[size_t(20) * w + 14], 0);
  std::vector<uint8_t> edge(in.size());
  Background_LocalMedian(in.data(), edge.data(), w, h, c);
  EXPECT_EQ(edge[size_t(20) * w + 6], 100);
  // A step from 80 to 120.
  std::vector<uint8_t> split(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) split[size_t(y) * w + x] = x < 20 ? 80 : 120;
  Background_LocalMedian(split.data(), out.data(), w, h, c);
  EXPECT_EQ(out[size_t(10) * w + 10], 80);
  EXPECT_EQ(out[size_t(10) * w + 30], 120);
  EXPECT_EQ(out[size_t(10) * w + 18], 80);  // 4 of 5 columns at 80: start 78, half reached at 80
  // 3 of 5 at 80: start 86, only the 10 pixels at 120 lie above it, and half
  // of them is reached at 120 (not 255).
  EXPECT_EQ(out[size_t(10) * w + 19], 120);
}

}  // namespace
}  // namespace tg::legacy
