#include "tg/enrollment/camera/frame_correction.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "camera_test_support.hpp"

namespace tg::enrollment::camera {
namespace {

using Image = std::vector<uint8_t>;

// A failure names the first differing pixel.
void ExpectImage(const Image& expected, const Image& actual, int width) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(int(expected[i]), int(actual[i])) << "pixel (" << i % width << ", " << i / width << ")";
}

TEST(CameraFlatField, CapturePixelFollowsEachBranch) {
  struct Case {
    const char* what;
    int v, a, b, levelA, levelB, expected;
  };
  const Case cases[] = {
      // 50 + (240 - 50 / (100 / 51 + 1)) x (240 - 100) / 240 = 50 + 215 x 140 / 240
      {"dark side of b", 50, 200, 100, 220, 240, 175},
      // (0 + 240 x 140 / 240 + 240 / 101) / 2 with 100 / (100 / 1 + 1) = 0
      {"black pixel", 0, 200, 100, 220, 240, 71},
      {"above a", 210, 200, 100, 220, 240, 230},
      // 150 + (20 x 50 x 10 + 140 x 50 x 10) / (50 x 10 + 50 x 10)
      {"between b and a", 150, 200, 100, 220, 240, 230},
      {"clamped high", 250, 10, 5, 220, 240, 255},
      // 100 + (100 - 25) x (100 - 150) / 100 = 100 - 37 (towards zero)
      {"level B below b", 100, 200, 150, 220, 100, 63},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, FlatField_CapturePixel(c.v, c.a, c.b, c.levelA, c.levelB)) << c.what;
}

TEST(CameraFlatField, PreviewPixelFollowsEachBranch) {
  struct Case {
    const char* what;
    int v, a, b, levelA, levelB, expected;
  };
  const Case cases[] = {
      {"above level B", 245, 200, 100, 220, 240, 255},  // 220 - 200 + 245 = 265
      {"above level B, in range", 241, 230, 100, 220, 240, 231},
      {"below level B", 100, 200, 150, 220, 240, 159},  // 100 + 90 x 100 / 151
      {"black stays black", 0, 200, 150, 220, 240, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, FlatField_PreviewPixel(c.v, c.a, c.b, c.levelA, c.levelB)) << c.what;
}

TEST(CameraFlatField, CorrectionReadsTheMapsAtTheMapStride) {
  // A 2 x 2 frame over 3-wide maps: the third map column is never read.
  FlatField field;
  field.mapWidth = 3;
  field.mapHeight = 2;
  field.a = {200, 200, 0, 200, 200, 0};
  field.b = {100, 100, 0, 100, 150, 0};
  field.levelA = 220;
  field.levelB = 240;
  Image image = {50, 210, 150, 100};
  FlatField_CorrectCapture(image.data(), 2, 2, field);
  ExpectImage({175, 230, 230, 100 + (240 - 50 / (150 / 101 + 1)) * 90 / 240}, image, 2);
}

TEST(CameraMapExpansion, InterpolatesBetweenCentresAndExtrapolatesAtTheEdges) {
  // 6 x 6 with step 3: a 2 x 2 grid whose centres are columns and rows 1
  // and 4; outer corners 2a - b as bytes (2 x 10 - 40 = -20 gives 236).
  const uint8_t grid[] = {10, 40, 70, 100};
  Image map(36, 0);
  FlatField_ExpandGrid(grid, 6, 6, 3, map.data());
  const Image expected = {
      236, 10, 20, 30, 40,  70,   // above the first centre: its row again
      236, 10, 20, 30, 40,  70,   // the centres' row
      170, 30, 40, 50, 60,  90,   //
      105, 50, 60, 70, 80,  110,  //
      40,  70, 80, 90, 100, 130,  // the lower centres' row
      40,  70, 80, 90, 100, 130,  // below: the row above again
  };
  ExpectImage(expected, map, 6);
}

// The expansion as one division a pixel, each value from its cell's corners.
void ExpandGridDirect(const uint8_t* grid, int width, int height, int step, uint8_t* map) {
  const int gw = width / step, gh = height / step;
  const int e = width * 100 / gw, d = height * 100 / gh;
  const int n = e / 100 + 1, k = d / 100 + 1;
  const auto g = [&](int i, int j) { return int(grid[size_t(i) * size_t(gw) + size_t(j)]); };
  const auto ex = [](int a, int b) { return int(uint8_t(2 * a - b)); };
  const auto cx = [&](int j) { return (e / 2 + j * e) / 100; };
  const auto cy = [&](int i) { return (d / 2 + i * d) / 100; };
  const auto cell = [&](int x0, int y0, int cn, int tl, int tr, int bl, int br) {
    for (int y = 0; y < k; ++y)
      for (int x = 0; x < cn; ++x) {
        const int row = y0 + y, col = x0 + x;
        if (row < 0 || row >= height || col < 0 || col >= width) continue;
        int v = tl;
        if (cn > 1 && k > 1) {
          v = ((cn - 1 - x) * ((k - 1 - y) * tl + y * bl) + x * ((k - 1 - y) * tr + y * br)) / ((cn - 1) * (k - 1));
        } else if (cn > 1) {
          v = ((cn - 1 - x) * tl + x * tr) / (cn - 1);
        } else if (k > 1) {
          v = ((k - 1 - y) * tl + y * bl) / (k - 1);
        }
        map[size_t(row) * size_t(width) + size_t(col)] = uint8_t(v);
      }
  };
  for (int i = 0; i + 1 < gh; ++i) {
    for (int j = 0; j + 1 < gw; ++j) cell(cx(j), cy(i), n, g(i, j), g(i, j + 1), g(i + 1, j), g(i + 1, j + 1));
    cell(0, cy(i), cx(0) + 1, ex(g(i, 0), g(i, 1)), g(i, 0), ex(g(i + 1, 0), g(i + 1, 1)), g(i + 1, 0));
    const int last = gw - 1, xl = cx(last);
    cell(xl, cy(i), width - xl, g(i, last), ex(g(i, last), g(i, last - 1)), g(i + 1, last),
         ex(g(i + 1, last), g(i + 1, last - 1)));
  }
  const size_t w = size_t(width);
  for (int y = 0; y < std::min(cy(0), height - 1); ++y) std::memcpy(&map[y * w], &map[size_t(cy(0)) * w], w);
  for (int y = std::max(cy(gh - 1) + 1, 1); y < height; ++y) std::memcpy(&map[y * w], &map[(y - 1) * w], w);
}

// Random grids of every step over map sizes that fit their grids exactly or
// leave a remainder, and the smallest and largest mode maps: the expansion
// gives the direct division's values everywhere.
TEST(CameraMapExpansion, EqualsTheDirectDivisionAtEveryPixel) {
  std::mt19937 random(7);
  std::vector<std::array<int, 3>> sizes;  // width, height, step
  for (int step = 2; step <= 32; step += 3)
    for (int extra : {0, 1, step - 1}) sizes.push_back({2 * step + extra, 3 * step + 2 * extra, step});
  sizes.push_back({37, 101, 2});
  sizes.push_back({912, 1480, 32});
  sizes.push_back({930, 1501, 5});
  for (const auto& [width, height, step] : sizes) {
    Image grid(size_t(width / step) * size_t(height / step));
    for (uint8_t& v : grid) v = uint8_t(random());
    Image expected(size_t(width) * size_t(height), 0), map(expected.size(), 0);
    ExpandGridDirect(grid.data(), width, height, step, expected.data());
    FlatField_ExpandGrid(grid.data(), width, height, step, map.data());
    const auto first = std::mismatch(map.begin(), map.end(), expected.begin());
    ASSERT_EQ(first.first, map.end()) << width << " x " << height << " step " << step << ": pixel "
                                      << (first.first - map.begin()) << " is " << int(*first.first) << ", not "
                                      << int(*first.second);
  }
}

TEST(CameraMapExpansion, GridLevels) {
  const uint8_t grid[] = {10, 40, 70, 100};  // mean 55, standard deviation 33.5
  EXPECT_EQ(89, FlatField_GridLevel(grid, 4, true));
  EXPECT_EQ(55, FlatField_GridLevel(grid, 4, false));
  const uint8_t wide[] = {0, 255};  // 127.5 + 127.5 would leave a byte
  EXPECT_EQ(255, FlatField_GridLevel(wide, 2, true));
}

TEST(CameraFrameTurns, QuarterTurnDropsTheFirstRowsBeyondAMultipleOfFour) {
  // A frame of 2 columns x 5 rows, pixel = 10 x row + column.
  Image frame;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 2; ++col) frame.push_back(uint8_t(10 * row + col));
  Image working(8, 0);
  Frame_QuarterTurn(frame.data(), 2, 5, working.data());
  ExpectImage({41, 31, 21, 11, 40, 30, 20, 10}, working, 4);
}

TEST(CameraFrameTurns, QuarterTurnOfAFullFrameKeepsEveryPixelInside) {
  const CameraMode& m = kCameraModes[0];
  Image frame(size_t(m.size1) * m.size2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + i / 1860);
  Image working(size_t(m.width) * m.height + 1, 0xEE);
  Frame_QuarterTurn(frame.data(), m.size1, m.size2, working.data());
  EXPECT_EQ(0xEE, working.back());
  // Working (x, y) is frame column 1859 - y, row 3001 - x.
  for (int y : {0, 917, 1859})
    for (int x : {0, 1500, 2999})
      EXPECT_EQ(frame[size_t(3001 - x) * 1860 + size_t(1859 - y)], working[size_t(y) * 3000 + x]) << x << "," << y;
}

TEST(CameraFrameTurns, HalfTurnReversesTheBytes) {
  Image image = {1, 2, 3, 4, 5, 6};
  Frame_HalfTurn(image.data(), image.size());
  ExpectImage({6, 5, 4, 3, 2, 1}, image, 3);
}

TEST(CameraToneCurve, IdentityCurveLeavesTheImage) {
  const ToneCurve curve = ToneCurve_Build(1, 254, 1);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(v * 100, curve.values[v]) << v;
  Image image = {0, 1, 128, 254, 255};
  ToneCurve_Apply(curve, image.data(), image.size());
  ExpectImage({0, 1, 128, 254, 255}, image, 5);
}

TEST(CameraToneCurve, SmoothsAndTheFirstPixelTruncates) {
  // Breakpoints (1, 1) and (129, 254): values 1 + (x - 1) x 253 / 128, so
  // 125.5234375, 127.5 and 129.4765625 around 65, smoothed to 127.5.
  const ToneCurve curve = ToneCurve_Build(0, 129, 0);
  EXPECT_EQ(12750, curve.values[65]);
  EXPECT_EQ(0, curve.values[0]);
  EXPECT_EQ(25500, curve.values[255]);
  Image image = {65, 65};
  ToneCurve_Apply(curve, image.data(), image.size());
  ExpectImage({127, 128}, image, 2);
}

TEST(CameraToneCurve, DefaultCurvePullsDarkLevelsDown) {
  const ToneCurve curve = ToneCurve_Default();
  Image image = {100, 3, 9, 255};
  ToneCurve_Apply(curve, image.data(), image.size());
  EXPECT_LE(image[1], 1);
  EXPECT_LE(image[2], 1);
  EXPECT_EQ(255, image[3]);
}

TEST(CameraToneCurve, StreamCurvesFollowTheLevels) {
  FlatField none;
  auto same = [](const ToneCurve& a, const ToneCurve& b) { return std::equal(a.values, a.values + 256, b.values); };
  EXPECT_TRUE(same(ToneCurve_Default(), ToneCurve_ForCapture(none, 1)));
  EXPECT_TRUE(same(ToneCurve_Default(), ToneCurve_ForPreview(none)));
  FlatField calibrated;
  calibrated.levelA = 220;
  calibrated.levelB = 60;
  EXPECT_TRUE(same(ToneCurve_Build(30, 200, 4), ToneCurve_ForCapture(calibrated, 0)));
  EXPECT_TRUE(same(ToneCurve_Build(60, 200, 2), ToneCurve_ForCapture(calibrated, 2)));
  EXPECT_TRUE(same(ToneCurve_Build(60, 200, 2), ToneCurve_ForPreview(calibrated)));
}

TEST(CameraStatistics, MicroImages) {
  struct Case {
    const char* what;
    Image image;
    int width;
    FrameStats expected;
  };
  Image mixed = {0, 10, 10, 10, 10, 20, 20, 20, 30, 30, 255, 255};
  Image twoLevels(100, 200);
  std::fill(twoLevels.begin(), twoLevels.begin() + 25, 40);
  const Case cases[] = {
      // mean 670 / 12 = 55.8; no level below it reaches 20 pixels
      {"few pixels", mixed, 4, {10, 20, 56, std::sqrt(96042.0 / 12), 56}},
      // mean (25 x 40 + 75 x 200) / 100 = 160
      {"two levels", twoLevels, 10, {200, 40, 160, std::sqrt(4800.0), 40}},
  };
  for (const Case& c : cases) {
    const FrameStats s = Frame_Statistics(c.image.data(), c.width, int(c.image.size()) / c.width);
    EXPECT_EQ(c.expected.peak, s.peak) << c.what;
    EXPECT_EQ(c.expected.secondPeak, s.secondPeak) << c.what;
    EXPECT_EQ(c.expected.mean, s.mean) << c.what;
    EXPECT_NEAR(c.expected.spread, s.spread, 1e-9) << c.what;
    EXPECT_EQ(c.expected.low, s.low) << c.what;
  }
}

TEST(CameraStatistics, TallImagesSkipTheFirstTenthOfEachRow) {
  Image image(size_t(20) * 1000, 100);
  for (int y = 0; y < 1000; ++y) image[size_t(y) * 20] = image[size_t(y) * 20 + 1] = 5;
  const FrameStats s = Frame_Statistics(image.data(), 20, 1000);
  EXPECT_EQ(100, s.peak);
  EXPECT_EQ(100, s.mean);
  EXPECT_EQ(0.0, s.spread);
  Image shorter(image.begin(), image.begin() + 20 * 999);
  // Below 1000 rows every column counts: (17982 x 100 + 1998 x 5) / 19980 = 90.5.
  EXPECT_EQ(91, Frame_Statistics(shorter.data(), 20, 999).mean);
}

TEST(CameraLocalContrast, CentrePixelAgainstItsSixNeighbours) {
  struct Case {
    const char* what;
    int centre, neighbours, expected;
  };
  const Case cases[] = {
      {"brighter than its rows", 100, 40, 146},  // 100 + (100 x (100 - 40)) / 128
      {"darker, clamped", 60, 200, 0},           // 60 + (60 x -140) / 128 = 60 - 65
      {"too dark to touch", 50, 200, 50},       {"too bright to touch", 205, 0, 205},
      {"neighbours all black", 120, 0, 120},
  };
  for (const Case& c : cases) {
    const uint8_t n = uint8_t(c.neighbours);
    // The left and right neighbours (3 and 5) are not among the six.
    const Image src = {n, n, n, 7, uint8_t(c.centre), 7, n, n, n};
    Image dst(9, 0);
    Frame_LocalContrast(src.data(), dst.data(), 3, 3);
    Image expected = src;
    expected[4] = uint8_t(c.expected);
    ExpectImage(expected, dst, 3);
  }
}

TEST(CameraDetailBoost, OnePixelAgainstItsNeighbourhoodMean) {
  // 13 x 10: exactly one pixel (4, 4); its 9 x 9 mean is 8150 / 81 = 100.
  Image src(130, 100);
  src[4 * 13 + 4] = 150;
  Image dst(130, 9);
  std::vector<int32_t> scratch;
  Frame_DetailBoost(src.data(), dst.data(), 13, 10, scratch);
  Image expected(130, 9);
  expected[4 * 13 + 4] = 150 + 50 * 150 / 384;
  ExpectImage(expected, dst, 13);
}

TEST(CameraDetailBoost, RunningMeanMatchesTheDirectMean) {
  const int w = 23, h = 17;
  std::mt19937 rng(5);
  Image src(size_t(w) * h);
  for (uint8_t& p : src) p = uint8_t(rng());
  Image dst(src.size(), 0), expected(src.size(), 0);
  std::vector<int32_t> scratch;
  Frame_DetailBoost(src.data(), dst.data(), w, h, scratch);
  const long first = 4L * w + 4, count = long(w) * (h - 9) - 12;
  for (long i = first; i < first + count; ++i) {
    int sum = 0;
    for (int dy = -4; dy <= 4; ++dy)
      for (int dx = -4; dx <= 4; ++dx) sum += src[size_t(i + dy * w + dx)];
    const int v = src[size_t(i)], d = std::clamp(v - sum / 81 + 128, 0, 255);
    expected[size_t(i)] = uint8_t(std::clamp(v + (d - 128) * v / 384, 0, 255));
  }
  ExpectImage(expected, dst, w);
}

class CameraCalibration : public ::testing::Test {
 protected:
  static int Parse(const Image& block, Calibration& out) { return Calibration_Parse(block.data(), block.size(), out); }
};

TEST_F(CameraCalibration, ReadsRegistersMapsAndLevels) {
  Calibration c;
  ASSERT_EQ(0, Parse(testing::CalibrationBlock(), c));
  EXPECT_EQ(2000, c.registers.values[0][0]);
  EXPECT_EQ(1001, c.registers.values[0][2]);
  EXPECT_EQ(122, c.registers.values[3][2]);
  const int levels[3][2] = {{220, 60}, {221, 61}, {222, 62}};
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(levels[m][0], c.modes[m].levelA) << m;
    EXPECT_EQ(levels[m][1], c.modes[m].levelB) << m;
    ASSERT_EQ(size_t(c.modes[m].mapWidth) * c.modes[m].mapHeight, c.modes[m].a.size());
    EXPECT_EQ(levels[m][0], c.modes[m].a.back()) << m;
    EXPECT_EQ(levels[m][1], c.modes[m].b.front()) << m;
  }
}

// Parsing with a reused work calibration gives what a fresh parse gives;
// a refused block leaves the calibration as it was and the next parse whole.
TEST_F(CameraCalibration, AReusedWorkCalibrationParsesTheSame) {
  testing::BlockSpec other;
  other.stepA = 8;
  other.modes[0].gridA = 100;
  other.registers[0][0] = 7;
  const Image blocks[2] = {testing::CalibrationBlock(), testing::CalibrationBlock(other)};
  testing::BlockSpec bad;
  bad.modes[2].height = 1;
  const Image refused = testing::CalibrationBlock(bad);
  Calibration out, work;
  for (int round = 0; round < 4; ++round) {
    const Image& block = blocks[round % 2];
    Calibration fresh;
    ASSERT_EQ(0, Parse(block, fresh));
    ASSERT_EQ(0, Calibration_Parse(block.data(), block.size(), out, work)) << round;
    EXPECT_EQ(-1, Calibration_Parse(refused.data(), refused.size(), out, work)) << round;
    EXPECT_EQ(0, std::memcmp(&out.registers, &fresh.registers, sizeof fresh.registers)) << round;
    for (int m = 0; m < 3; ++m) {
      EXPECT_EQ(out.modes[m].a, fresh.modes[m].a) << round << " mode " << m;
      EXPECT_EQ(out.modes[m].b, fresh.modes[m].b) << round << " mode " << m;
      EXPECT_EQ(out.modes[m].levelA, fresh.modes[m].levelA);
      EXPECT_EQ(out.modes[m].levelB, fresh.modes[m].levelB);
      EXPECT_EQ(out.modes[m].mapWidth, fresh.modes[m].mapWidth);
    }
  }
}

TEST_F(CameraCalibration, RefusesBlocksOutOfRange) {
  struct Case {
    const char* what;
    void (*change)(testing::BlockSpec&);
  };
  const Case cases[] = {
      {"grid step 1", [](testing::BlockSpec& s) { s.stepA = 1; }},
      {"grid step 33", [](testing::BlockSpec& s) { s.stepB = 33; }},
      {"mode-0 height of the whole sensor", [](testing::BlockSpec& s) { s.modes[0].height = 2208; }},
      {"mode-0 map narrower than the frame", [](testing::BlockSpec& s) { s.modes[0].width = 2999; }},
      {"mode-0 map wider than its storage", [](testing::BlockSpec& s) { s.modes[0].width = 3003; }},
      {"mode-1 height short", [](testing::BlockSpec& s) { s.modes[1].height = 929; }},
      // The size is refused as read: the block need not hold its grids.
      {"mode-2 width huge",
       [](testing::BlockSpec& s) {
         s.modes[2] = {1 << 30, 912, 222, 62, false};
       }},
      {"mode-0 width huge",
       [](testing::BlockSpec& s) {
         s.modes[0] = {1 << 30, 1860, 220, 60, false};
       }},
      {"level B of 0", [](testing::BlockSpec& s) { s.modes[1].gridB = 0; }},
  };
  for (const Case& c : cases) {
    testing::BlockSpec spec;
    c.change(spec);
    Calibration out;
    out.modes[0].levelA = 7;
    EXPECT_EQ(-1, Parse(testing::CalibrationBlock(spec), out)) << c.what;
    EXPECT_EQ(7, out.modes[0].levelA) << c.what << ": left untouched";
  }
}

TEST_F(CameraCalibration, RefusesEveryTruncation) {
  const Image block = testing::CalibrationBlock();
  Calibration out;
  for (size_t cut : {size_t(0), size_t(47), size_t(57), size_t(58), size_t(1000), block.size() / 2, block.size() - 1})
    EXPECT_EQ(-1, Parse(Image(block.begin(), block.begin() + long(cut)), out)) << cut;
  Image longer = block;
  longer.push_back(0);
  EXPECT_EQ(0, Parse(longer, out));
}

TEST_F(CameraCalibration, DecodeReportsZlibFailures) {
  Calibration out;
  const Image stream = testing::Compress(testing::CalibrationBlock());
  EXPECT_EQ(0, Calibration_Decode(stream.data(), stream.size(), out));
  const Image garbage = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Z_DATA_ERROR, Calibration_Decode(garbage.data(), garbage.size(), out));
  const Image cut(stream.begin(), stream.begin() + long(stream.size()) / 2);
  EXPECT_EQ(Z_DATA_ERROR, Calibration_Decode(cut.data(), cut.size(), out));
  const Image huge = testing::Compress(Image(kCalibrationMaxInflated + 1, 0));
  EXPECT_EQ(Z_BUF_ERROR, Calibration_Decode(huge.data(), huge.size(), out));
  // Inflating to fewer bytes than the block describes.
  const Image block = testing::CalibrationBlock();
  const Image shortStream = testing::Compress(Image(block.begin(), block.end() - 1));
  EXPECT_EQ(-1, Calibration_Decode(shortStream.data(), shortStream.size(), out));
}

}  // namespace
}  // namespace tg::enrollment::camera
