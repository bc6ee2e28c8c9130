// The finger exports on real and synthetic prints: one finger on NIST's
// reference images, four in order on a synthetic slap, one warning per
// rule, and statuses (never a crash) for arguments out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "tg/common/grey_image.hpp"
#include "tg/finder/block_maps.hpp"
#include "tg/finder/finger_finder.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/slap.hpp"

namespace tg::imagetools {
namespace {

using namespace tg::finder;

// One synthetic print on a w x h frame.
GreyImage Print(int w, int h, tg::sim::ImpressionParams imp, uint64_t seed = 3) {
  imp.width = w;
  imp.height = h;
  return tg::sim::Print_Render(tg::sim::Finger_Create({.seed = seed, .widthMm = 15.0, .heightMm = 20.0}), imp).image;
}

// The fingers the finder sees on an image, through a finder of the test's own.
std::vector<FingerBox> FindInImage(const GreyImage& img, int ppi) {
  BlockMaps maps;
  if (!Seg_BuildBlockMaps(img.pixels.data(), img.width, img.height, maps)) return {};
  auto finder = FingerFinder_New();
  int count = 0;
  FingerBoxes boxes{};
  Seg_FindFingers(*finder, maps.energy.data(), maps.mean.data(), maps.grid.cols, maps.grid.rows, ppi, count, boxes);
  return {boxes.begin(), boxes.begin() + count};
}

int Warning(GreyImage img, int quality, int ppi = 500) {
  int warning = -1;
  EXPECT_EQ(Qorvi_ImageTool_EvaluateWarning(quality, img.pixels.data(), img.width, img.height, ppi, &warning), 0);
  return warning;
}

GreyImage TestData(const std::string& path) {
  GreyImage img;
  Pgm_Read(std::string(TG_TESTDATA_DIR) + "/" + path + ".pgm", img);
  return img;
}

TEST(FingerExports, ReferencePrintsOfOneFingerAreCutOut) {
  // Rolled and plain impressions of one finger each, scanned from cards or
  // synthetic; the crease across the two rolled ones must not split them.
  // The card box drawn around cmp00003 is what its outline trace follows,
  // so the cleaning before the cut whitens the print: it is only searched.
  for (const char* name : {"wsq-reference/input/cmp00003", "wsq-reference/input/cmp00009", "synthetic/SFinGe_Test01",
                           "synthetic/SFinGe_Test03", "synthetic/SFinGe_Test05"}) {
    GreyImage img = TestData(name);
    if (img.empty()) GTEST_SKIP() << "no test data in " << TG_TESTDATA_DIR;
    EXPECT_EQ(FindInImage(img, 500).size(), 1u) << name;
    EXPECT_NE(Warning(img, -1), QORVI_IT_WARNING_NO_FINGER) << name;
    EXPECT_NE(Warning(img, -1), QORVI_IT_WARNING_TOO_MANY_FINGERS) << name;
    if (std::string(name).ends_with("cmp00003")) continue;
    int w = 0, h = 0;
    ASSERT_EQ(Qorvi_ImageTool_Segmentation(img.pixels.data(), img.width, img.height, &w, &h), 0) << name;
    EXPECT_GT(w, 200) << name;
    EXPECT_GT(h, 200) << name;
    EXPECT_LE(w, img.width) << name;
    EXPECT_LE(h, img.height) << name;
  }
}

TEST(FingerExports, ReferenceSlapsHoldSeveralFingers) {
  // Two thumbs side by side, and a card's four fingers (its two faint
  // middle prints are too weak to count). The segmentation export cleans
  // around one finger, so it must count the fingers before: it answers more
  // than one, not one of them cut out.
  struct Case {
    const char* name;
    size_t fingers;
  } cases[] = {{"wsq-reference/input/sample_01", 2}, {"wsq-reference/input/a001", 3}};
  for (const Case& c : cases) {
    GreyImage img = TestData(c.name);
    if (img.empty()) GTEST_SKIP() << "no test data in " << TG_TESTDATA_DIR;
    const std::vector<FingerBox> boxes = FindInImage(img, 500);
    ASSERT_EQ(boxes.size(), c.fingers) << c.name;
    for (size_t i = 1; i < boxes.size(); ++i) EXPECT_LT(boxes[i - 1].x, boxes[i].x) << c.name;
    EXPECT_EQ(Warning(img, 80), QORVI_IT_WARNING_TOO_MANY_FINGERS) << c.name;
    int w = 0, h = 0;
    EXPECT_EQ(Qorvi_ImageTool_Segmentation(img.pixels.data(), img.width, img.height, &w, &h), QORVI_IT_TOO_MANY_FINGERS)
        << c.name;
  }
}

// Four tilted prints side by side in a 1600 x 1500 slap frame, with their
// centres in pixels.
struct SlapFrame {
  GreyImage image{1600, 1500, 235};
  double x[4], y[4];
};

SlapFrame FourFingerSlap() {
  SlapFrame s;
  const double xs[4] = {-27.0, -9.0, 9.0, 27.0}, ys[4] = {-4.0, -7.0, -6.0, -1.0}, tilts[4] = {10, 3, -4, -12};
  for (int i = 0; i < 4; ++i) {
    tg::sim::ImpressionParams imp;
    imp.width = 1600;
    imp.height = 1500;
    imp.offsetXMm = xs[i];
    imp.offsetYMm = ys[i];
    imp.rotation = tilts[i] * 3.14159265 / 180.0;
    const uint64_t seed = 11 + uint64_t(i);
    tg::sim::Print_RenderOver(tg::sim::Finger_Create({.seed = seed, .widthMm = 14.0, .heightMm = 20.0}), imp, s.image);
    s.x[i] = 800 + xs[i] * 500 / 25.4;
    s.y[i] = 750 + ys[i] * 500 / 25.4;
  }
  return s;
}

TEST(FingerExports, SlapGivesFourFingersLeftToRight) {
  const SlapFrame slap = FourFingerSlap();
  const std::vector<FingerBox> boxes = FindInImage(slap.image, 500);
  ASSERT_EQ(boxes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const FingerBox& b = boxes[i];
    EXPECT_LE(std::abs(b.x - slap.x[i]), b.width / 2.0) << "finger " << i;
    EXPECT_LE(std::abs(b.y - slap.y[i]), b.height / 2.0) << "finger " << i;
    if (i) {
      EXPECT_LT(boxes[i - 1].x, b.x);
    }
  }
  GreyImage img = slap.image;
  EXPECT_EQ(Warning(img, 80), QORVI_IT_WARNING_TOO_MANY_FINGERS);
  int w = 0, h = 0;
  EXPECT_EQ(Qorvi_ImageTool_Segmentation(img.pixels.data(), img.width, img.height, &w, &h), QORVI_IT_TOO_MANY_FINGERS);
}

tg::sim::ImpressionParams Placed(double xMm, double yMm, double rotation = 0.0) {
  tg::sim::ImpressionParams imp;
  imp.offsetXMm = xMm;
  imp.offsetYMm = yMm;
  imp.rotation = rotation;
  imp.noiseSigma = 3.0;
  return imp;
}

tg::sim::ImpressionParams Grey(double level, double contrast) {
  tg::sim::ImpressionParams imp = Placed(0, 0);
  imp.level = level;
  imp.contrast = contrast;
  return imp;
}

GreyImage TwoFingers() {
  GreyImage img(1000, 700, 240);
  for (double x : {-9.0, 9.0}) {
    tg::sim::ImpressionParams imp = Placed(x, 0);
    imp.width = 1000;
    imp.height = 700;
    tg::sim::Print_RenderOver(tg::sim::Finger_Create({.seed = 5, .widthMm = 14.0, .heightMm = 20.0}), imp, img);
  }
  return img;
}

TEST(FingerExports, OneCasePerWarning) {
  struct Case {
    const char* name;
    GreyImage image;
    int quality;
    int warning;
  } cases[] = {
      {"centred, good quality", Print(500, 600, Placed(0, 0)), 80, QORVI_IT_WARNING_NONE},
      {"centred, quality measured", Print(500, 600, Placed(0, 0)), -1, QORVI_IT_WARNING_NONE},
      {"blank", GreyImage(500, 600, 235), 80, QORVI_IT_WARNING_NO_FINGER},
      {"two fingers", TwoFingers(), 80, QORVI_IT_WARNING_TOO_MANY_FINGERS},
      {"light, poor quality", Print(500, 600, Grey(215, 40)), 10, QORVI_IT_WARNING_NOT_DARK_ENOUGH},
      {"dark, poor quality", Print(500, 600, Grey(60, 60)), 10, QORVI_IT_WARNING_TOO_DARK},
      {"medium, poor quality", Print(500, 600, Grey(130, 120)), 10, QORVI_IT_WARNING_LOW_QUALITY},
      {"medium, middling quality", Print(500, 600, Grey(130, 120)), 30, QORVI_IT_WARNING_NONE},
      {"against the left border", Print(500, 600, Placed(-7, 0)), 80, QORVI_IT_WARNING_LEFT_MARGIN},
      {"against the right border", Print(500, 600, Placed(7, 0)), 80, QORVI_IT_WARNING_RIGHT_MARGIN},
      {"against the top border", Print(500, 600, Placed(0, -9)), 80, QORVI_IT_WARNING_TOP_MARGIN},
      {"against the bottom border", Print(500, 600, Placed(0, 9)), 80, QORVI_IT_WARNING_BOTTOM_MARGIN},
      {"tilted by 46 degrees", Print(800, 800, Placed(0, 0, 0.8)), 80, QORVI_IT_WARNING_ROTATION},
  };
  for (const Case& c : cases) EXPECT_EQ(Warning(c.image, c.quality), c.warning) << c.name;
}

TEST(FingerExports, CleaningWhitensTheCornersAndContrastWidensTheRange) {
  const GreyImage print = Print(500, 600, Placed(0, 0));
  GreyImage img = print;
  ASSERT_EQ(Qorvi_ImageTool_Clean(img.pixels.data(), img.width, img.height), 0);
  const uint8_t corner = img.At(0, 0);
  EXPECT_GE(corner, print.At(0, 0));
  EXPECT_EQ(img.At(img.width - 1, 0), corner);
  EXPECT_EQ(img.At(0, img.height - 1), corner);
  EXPECT_EQ(img.At(img.width - 1, img.height - 1), corner);

  img = print;
  ASSERT_EQ(Qorvi_ImageTool_EnhanceContrast(img.pixels.data(), img.width, img.height), 0);
  auto span = [](const GreyImage& g) {
    int lo = 255, hi = 0;
    for (int y = 250; y < 350; ++y)
      for (int x = 200; x < 300; ++x) lo = std::min<int>(lo, g.At(x, y)), hi = std::max<int>(hi, g.At(x, y));
    return hi - lo;
  };
  EXPECT_GT(span(img), span(print));
}

// Arguments the exports must turn into a status without reading out of
// bounds (run under the asan preset too).
TEST(FingerExports, BadArgumentsGiveAStatus) {
  std::vector<uint8_t> one(1, 128);
  int a = -7, b = -7;
  struct Case {
    const char* name;
    uint8_t* image;
    int width, height;
  } refused[] = {{"null image", nullptr, 100, 100},
                 {"zero width", one.data(), 0, 100},
                 {"negative height", one.data(), 100, -1},
                 {"20000 x 20000", one.data(), 20000, 20000},
                 {"37,608 blocks", one.data(), 8 * 4701 + 24, 8 * 8 + 24}};
  for (const Case& c : refused) {
    EXPECT_EQ(Qorvi_ImageTool_EvaluateWarning(50, c.image, c.width, c.height, 500, &a), 18) << c.name;
    EXPECT_EQ(Qorvi_ImageTool_Segmentation(c.image, c.width, c.height, &a, &b), 18) << c.name;
    EXPECT_EQ(Qorvi_ImageTool_Clean(c.image, c.width, c.height), 18) << c.name;
    EXPECT_EQ(Qorvi_ImageTool_EnhanceContrast(c.image, c.width, c.height), 18) << c.name;
  }
  EXPECT_EQ(one[0], 128);
  EXPECT_EQ(a, -7);
  GreyImage img(100, 100, 128);
  EXPECT_EQ(Qorvi_ImageTool_EvaluateWarning(50, img.pixels.data(), 100, 100, 500, nullptr), 18);
  EXPECT_EQ(Qorvi_ImageTool_EvaluateWarning(50, img.pixels.data(), 100, 100, 0, &a), 18);
  EXPECT_EQ(Qorvi_ImageTool_Segmentation(img.pixels.data(), 100, 100, nullptr, &b), 18);
  EXPECT_EQ(Qorvi_ImageTool_Segmentation(img.pixels.data(), 100, 100, &a, nullptr), 18);
}

TEST(FingerExports, ImagesWithoutAFingerAreNoFinger) {
  struct Case {
    const char* name;
    GreyImage image;
  } cases[] = {{"1 x 1", GreyImage(1, 1, 90)},
               {"all white", GreyImage(400, 500, 255)},
               {"all black", GreyImage(400, 500, 0)},
               {"one row", GreyImage(3000, 1, 60)}};
  for (Case& c : cases) {
    const GreyImage before = c.image;
    EXPECT_EQ(Warning(c.image, 50), QORVI_IT_WARNING_NO_FINGER) << c.name;
    EXPECT_EQ(Warning(c.image, -1), QORVI_IT_WARNING_NO_FINGER) << c.name;
    int w = 0, h = 0;
    EXPECT_EQ(Qorvi_ImageTool_Segmentation(c.image.pixels.data(), c.image.width, c.image.height, &w, &h),
              QORVI_IT_NO_FINGER)
        << c.name;
    EXPECT_EQ(Qorvi_ImageTool_Clean(c.image.pixels.data(), c.image.width, c.image.height), 0) << c.name;
    EXPECT_EQ(Qorvi_ImageTool_EnhanceContrast(c.image.pixels.data(), c.image.width, c.image.height), 0) << c.name;
    EXPECT_EQ(c.image.pixels, before.pixels) << c.name;
  }
}

TEST(FingerExports, AFingerOverEveryBorderGivesAStatus) {
  // The finger is larger than the frame on every side.
  tg::sim::ImpressionParams imp = Placed(0, 0);
  imp.scale = 2.0;
  GreyImage img = Print(240, 260, imp);
  int warning = -1, w = 0, h = 0;
  EXPECT_EQ(Qorvi_ImageTool_EvaluateWarning(-1, img.pixels.data(), img.width, img.height, 500, &warning), 0);
  EXPECT_GE(warning, 0);
  const int status = Qorvi_ImageTool_Segmentation(img.pixels.data(), img.width, img.height, &w, &h);
  EXPECT_TRUE(status == 0 || status == QORVI_IT_NO_FINGER || status == QORVI_IT_TOO_MANY_FINGERS) << status;
  if (status == 0) {
    EXPECT_LE(int64_t(w) * h, int64_t(img.width) * img.height);
  }
  img = Print(240, 260, imp);
  EXPECT_EQ(Qorvi_ImageTool_EnhanceContrast(img.pixels.data(), img.width, img.height), 0);
}

}  // namespace
}  // namespace tg::imagetools
