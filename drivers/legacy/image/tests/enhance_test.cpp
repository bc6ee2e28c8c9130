/*
 * Tests for the twelve-bit enhancement stage of the legacy image steps: tone curves, histogram
 * classification, ridge-balancing size limits and morphology radii, the finger mask and block
 * contrast, then whole runs on simulated scanner frames. SimOptics lights a print rendered by the
 * sim library under a vignetted illumination with noise. Each run first passes an empty platen
 * through Image_Steps so that a background is taken, then a print frame through the same state and
 * PhaseRecord. CentreSpread measures the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tg/legacy/background.hpp"
#include "tg/legacy/enhance.hpp"
#include "tg/legacy/orient.hpp"
#include "tg/legacy/ridges.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::legacy {
namespace {

// The table has one entry per twelve-bit level, so an 8-bit level v sits at index 16v. Both
// segments are 720 entries wide (320 to 1040 and 1040 to 1760), so their midpoints 680 and 1400
// land halfway up each line.
TEST(ToneCurve, InvalidHistogramIsTwoLines) {
  ToneClass invalid;  // black 20, white 120, knee 70
  std::array<uint8_t, 4096> t{};
  Enhance_ToneCurve(invalid, false, 10, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[320], 0);
  EXPECT_EQ(t[680], 64);
  EXPECT_EQ(t[1039], 127);
  EXPECT_EQ(t[1040], 128);
  EXPECT_EQ(t[1400], 128 + 360 * 127 / 720);
  EXPECT_EQ(t[1759], 254);
  EXPECT_EQ(t[1760], 255);
  EXPECT_EQ(t[4095], 255);
}

// Class C has a third segment: from 3040 (190 x 16) the curve climbs from 250 by 5 over half the
// span to 4096. That is 528 entries, so saturation starts at s = 3568. The knee at 2400 is 150 x
// 16.
TEST(ToneCurve, NarrowFingerHistogramHasAThirdSegment) {
  ToneClass tc;
  tc.valid = tc.finger = tc.narrow = true;
  tc.black = 100, tc.knee = 150, tc.white = 200, tc.spread = 60;
  std::array<uint8_t, 4096> t{};
  Enhance_ToneCurve(tc, true, 10, t);  // class C: black 100, knee (150, 94), white 190
  EXPECT_EQ(t[1599], 0);
  EXPECT_EQ(t[2400], 94);
  EXPECT_EQ(t[3040], 250);
  const int s = 3040 + (4096 - 3040) / 2;
  EXPECT_EQ(t[size_t(s) - 1], 250 + (s - 1 - 3040) * 5 / (s - 3040));
  EXPECT_EQ(t[size_t(s)], 255);
  // Not class C: black 3 x 100 / 4 = 75, knee ((190 / 2 + 75 + 150) / 2 = 160, 128).
  Enhance_ToneCurve(tc, false, 10, t);
  // Black 75 maps to index 1200, so 1199 is the last zero. The knee 160 maps to 2560.
  EXPECT_EQ(t[75 * 16 - 1], 0);
  EXPECT_EQ(t[160 * 16], 128);
}

TEST(ToneCurve, ClassificationOfHistograms) {
  uint32_t h[256] = {};
  EXPECT_FALSE(Enhance_Classify(h, 0).valid);  // empty
  // A single level at 100 puts the high level below 120, which the classification refuses.
  h[100] = 1000;                               // high below 120
  EXPECT_FALSE(Enhance_Classify(h, 0).valid);
  // A platen with nothing on it: one narrow bright peak.
  std::fill(h, h + 256, 0u);
  // Nine levels of 100 pixels each, with nothing dark, classify as valid but not a finger.
  for (int v = 196; v <= 204; ++v) h[v] = 100;
  ToneClass tc = Enhance_Classify(h, 0);
  EXPECT_TRUE(tc.valid);
  EXPECT_FALSE(tc.finger);
  EXPECT_EQ(tc.black, 60);
  // A print: a ridge bump around 80 and a larger valley bump around 200.
  // The low level stops on the rising flank of the ridges once 2 / 1000 of
  // the pixels are passed.
  std::fill(h, h + 256, 0u);
  // The ridge bump holds 1681 pixels and the valley bump twice that, 5043 in all, so 2 / 1000 is
  // about 10 pixels. Levels 40 to 43 hold 1, 2, 3 and 4, which adds up to exactly 10.
  for (int v = 40; v <= 120; ++v) h[v] = uint32_t(41 - std::abs(v - 80));
  for (int v = 160; v <= 240; ++v) h[v] = uint32_t(2 * (41 - std::abs(v - 200)));
  const HistogramLevels lv = Histogram_Analyse(h, 0);
  EXPECT_EQ(lv.low, 44);  // 1 + 2 + 3 + 4 pixels passed at 43, and 44 rises
  tc = Enhance_Classify(h, 0);
  EXPECT_TRUE(tc.finger);
  EXPECT_FALSE(tc.narrow);
  EXPECT_GE(tc.spread, 80);
  // For a print, the black point follows the analysed low level and the white point averages high
  // and q3.
  EXPECT_EQ(tc.black, lv.low);
  EXPECT_EQ(tc.white, (lv.high + lv.q3) / 2);
}

// Both sides must exceed 500. 2000 x 500 fails on its height. The pixel cap admits exactly
// 6,000,000 (3000 x 2000) but not 3001 x 2000.
TEST(RidgeBalancing, SizeLimitsAndRadii) {
  EXPECT_FALSE(Enhance_BalanceApplies(500, 500));
  EXPECT_TRUE(Enhance_BalanceApplies(501, 501));
  EXPECT_FALSE(Enhance_BalanceApplies(2000, 500));
  EXPECT_FALSE(Enhance_BalanceApplies(3001, 2000));  // above 6,000,000 pixels
  EXPECT_TRUE(Enhance_BalanceApplies(3000, 2000));
  struct Case {
    int ratio, height, opening, closing;
  };
  // Above 1000 rows, a low ratio (650) widens the opening and a high one (1400) widens the
  // closing. At 1328 rows the closing widens only above 1300.
  const Case cases[] = {{650, 1000, 1, 1}, {1400, 1000, 1, 1}, {650, 1001, 2, 1}, {1400, 1001, 1, 2},
                        {700, 1328, 1, 1}, {1300, 1328, 1, 1}, {1301, 1328, 1, 2}};
  for (const Case& c : cases) {
    int o = 0, d = 0;
    Enhance_MorphologyRadii(c.ratio, c.height, &o, &d);
    EXPECT_EQ(o, c.opening) << c.ratio << " " << c.height;
    EXPECT_EQ(d, c.closing) << c.ratio << " " << c.height;
  }
  // The choice splits the ratio into three bands: 1 below 700, 0 from 700 through 1300, and 2
  // above.
  EXPECT_EQ(Enhance_MorphologyChoice(699), 1);
  EXPECT_EQ(Enhance_MorphologyChoice(700), 0);
  EXPECT_EQ(Enhance_MorphologyChoice(1300), 0);
  EXPECT_EQ(Enhance_MorphologyChoice(1301), 2);
}

// The bright rectangle covers rows 50 to 249 and columns 60 to 139. Inside takes the column first:
// (150, 150) lies right of column 139.
TEST(FingerMask, FromAContrastRegion) {
  const int w = 200, h = 300;
  std::vector<uint8_t> c(size_t(w) * h, 0);
  for (int y = 50; y < 250; ++y)
    for (int x = 60; x < 140; ++x) c[size_t(y) * w + x] = 200;
  FingerMask m;
  ASSERT_TRUE(Enhance_FindMask(c.data(), w, h, 100, m));
  EXPECT_EQ(m.first, 50);
  EXPECT_EQ(m.last, 249);
  EXPECT_TRUE(m.Inside(100, 150));
  EXPECT_FALSE(m.Inside(100, 20));
  EXPECT_FALSE(m.Inside(150, 150));
  EXPECT_EQ(m.left[150], 60);
  EXPECT_EQ(m.right[150], 139);
  // A threshold below 20, or a region shorter than a sixth of the height, gives no mask.
  EXPECT_FALSE(Enhance_FindMask(c.data(), w, h, 19, m));
  // A failed search leaves no inside region from the earlier mask.
  EXPECT_FALSE(m.Inside(100, 150));
  std::vector<uint8_t> shortRegion(size_t(w) * h, 0);
  for (int y = 100; y < 140; ++y)
    for (int x = 60; x < 140; ++x) shortRegion[size_t(y) * w + x] = 200;
  // 40 rows fall short of a sixth of 300, which is 50.
  EXPECT_FALSE(Enhance_FindMask(shortRegion.data(), w, h, 100, m));
}

TEST(EvenShading, BlockContrast) {
  const int w = 64, h = 64;
  std::vector<int16_t> flat(size_t(w) * h, 2000);
  // A flat block has zero contrast, and 4-pixel stripes of 0 and 1024 saturate the result at 255.
  EXPECT_EQ(Enhance_BlockContrast(flat.data(), w, h, 32, 32, 16), 0);
  // Vertical stripes 4 pixels wide, 0 and 1024: strong contrast, capped at 255.
  std::vector<int16_t> stripes(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) stripes[size_t(y) * w + x] = int16_t((x / 4) % 2 ? 1024 : 0);
  EXPECT_EQ(Enhance_BlockContrast(stripes.data(), w, h, 32, 32, 16), 255);
}

// A simulated legacy scanner: the print's reflectance under a vignetted
// illumination, with sensor noise, in its 8-bit range.
struct SimOptics {
  int width, height;
  double level = 215;  // the platen's brightest level
  double vignetting = 0.22;

  // Light falls off quadratically from the centre. At a corner dx = dy = 1, giving 215 x 0.56,
  // about 120.
  double Light(int x, int y) const {
    const double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
    return level * (1 - vignetting * (dx * dx + dy * dy));
  }
  // A null print gives an empty platen (reflectance 1). Noise with a sigma of 1.2 is added, and
  // the result is clamped to 0..255.
  std::vector<uint8_t> Frame(const GreyImage* print, unsigned seed) const {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 1.2);
    std::vector<uint8_t> f(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double r = print ? print->At(x, y) / 255.0 : 1.0;
        f[size_t(y) * width + x] = uint8_t(std::clamp(Light(x, y) * r + noise(rng), 0.0, 255.0));
      }
    return f;
  }
};

// The ppi stretches the print over about 85% of the height, capped at 2000; 780 rows give about
// 918. Contrast 60 gives level 215.
GreyImage RenderPrint(int w, int h, uint64_t seed, double contrast) {
  sim::FingerParams fp;
  fp.seed = seed;
  const sim::Finger finger = sim::Finger_Create(fp);
  sim::ImpressionParams imp;
  imp.ppi = std::min(2000.0, h / 0.85);  // the print fills most of the frame, as on the platen
  imp.width = w;
  imp.height = h;
  imp.contrast = contrast;
  imp.level = 255 - contrast / 2 - 10;
  imp.background = 255;
  return sim::Print_Render(finger, imp).image;
}

// Standard deviation of the centre quarter of a frame: the print lies there.
double CentreSpread(const std::vector<uint8_t>& f, int w, int h) {
  // Covers rows and columns from 3/8 to 5/8 of the frame. The standard deviation comes from E[v²]
  // - m².
  double s = 0, s2 = 0;
  int n = 0;
  for (int y = 3 * h / 8; y < 5 * h / 8; ++y)
    for (int x = 3 * w / 8; x < 5 * w / 8; ++x) {
      const double v = f[size_t(y) * w + x];
      s += v, s2 += v * v, ++n;
    }
  const double m = s / n;
  return std::sqrt(s2 / n - m * m);
}

struct FamilyCase {
  int family, elementType, width, height;
  double printContrast;
};

class TwelveBitFrames : public ::testing::TestWithParam<FamilyCase> {};

// The empty frame must go first so that backgroundTaken is set before the print arrives. The
// spread must rise by more than 30%, and a finger mask must be found.
TEST_P(TwelveBitFrames, RaiseRidgeContrast) {
  const FamilyCase c = GetParam();
  ImageStepsState st;
  st.scanner = {c.elementType, c.family, 3, c.width, c.height, c.width / 2, c.height / 2, false};
  st.compensationOn = true;
  st.exposureTarget = 220;
  const SimOptics optics{c.width, c.height};
  PhaseRecord phase;
  std::vector<uint8_t> empty = optics.Frame(nullptr, 1);
  Image_Steps(st, empty.data(), kFrameFull, c.width, c.height, &phase);
  ASSERT_TRUE(st.backgroundTaken);
  const GreyImage print = RenderPrint(c.width, c.height, 7, c.printContrast);
  std::vector<uint8_t> frame = optics.Frame(&print, 2);
  const double before = CentreSpread(frame, c.width, c.height);
  Image_Steps(st, frame.data(), kFrameFull, c.width, c.height, &phase);
  const double after = CentreSpread(frame, c.width, c.height);
  EXPECT_GT(after, before * 1.3) << "family " << c.family << ": spread " << before << " -> " << after;
  EXPECT_TRUE(st.enhance.mask.valid);
}

// The four cases cover families 3, 4 and 8, with two element types and sizes for family 8. Test
// names read like Family3Element14.
INSTANTIATE_TEST_SUITE_P(Families, TwelveBitFrames,
                         ::testing::Values(FamilyCase{3, 14, 1188, 780, 60}, FamilyCase{4, 19, 1188, 780, 120},
                                           FamilyCase{8, 11, 872, 560, 60}, FamilyCase{8, 20, 2048, 1328, 120}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                           return "Family" + std::to_string(info.param.family) + "Element" +
                                  std::to_string(info.param.elementType);
                         });

// The background is set by hand, so the enhancement runs without an empty-platen frame. Refused
// frames come back untouched.
TEST(TwelveBitChain, DarkOrDullFramesAreLeftAsTheyWere) {
  const int w = 400, h = 300;
  ImageStepsState st;
  st.scanner = {11, 8, 3, w, h, 200, 150, false};
  st.backgroundTaken = st.compensationOn = true;
  st.lightBackground.assign(size_t(w) * h, 200);
  st.backgroundMean = 200;
  // Mean 39.
  std::vector<uint8_t> dark(size_t(w) * h, 39);
  std::vector<uint8_t> copy = dark;
  EXPECT_FALSE(Enhance_Frame(st, copy.data(), w, h, false));
  EXPECT_EQ(copy, dark);
  // Histogram peak at 127 (mean well above 40).
  std::vector<uint8_t> dull(size_t(w) * h, 127);
  // Every third pixel at 100 keeps the peak at 127. A uniform 128 is accepted, so the refusal
  // limit lies between these two peaks.
  for (size_t k = 0; k < dull.size(); k += 3) dull[k] = 100;
  copy = dull;
  EXPECT_FALSE(Enhance_Frame(st, copy.data(), w, h, false));
  EXPECT_EQ(copy, dull);
  dull.assign(dull.size(), 128);
  copy = dull;
  EXPECT_TRUE(Enhance_Frame(st, copy.data(), w, h, false));
}

TEST(TwelveBitChain, ShortFramesKeepTheEightBitPath) {
  // 159 rows would give shading blocks of size 0.
  EXPECT_FALSE(Enhance_Applies(400, 159));
  EXPECT_TRUE(Enhance_Applies(400, 160));
  const int w = 400, h = 159;
  ImageStepsState st;
  st.scanner = {11, 8, 3, w, h, 200, 80, false};
  st.backgroundTaken = st.compensationOn = true;
  st.lightBackground.assign(size_t(w) * h, 200);
  st.backgroundMean = 200;
  Contrast_BuildTables(st, 0);
  std::vector<uint8_t> f(size_t(w) * h, 150);
  Image_Steps(st, f.data(), kFrameFull, w, h, nullptr);
  // An empty enhancement buffer shows the twelve-bit path never ran. The changed pixel shows that
  // background compensation still did.
  EXPECT_TRUE(st.enhance.image.empty());  // the twelve-bit buffers were never used
  EXPECT_NE(f[0], 150);                   // but the frame was compensated
}

}  // namespace
}  // namespace tg::legacy
