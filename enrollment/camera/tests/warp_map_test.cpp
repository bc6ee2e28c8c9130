/*
 * Tests the lens correction of the camera. It covers parsing the optics header with its range
 * checks and choosing the output size class and left margin from the finest width. It also covers
 * the warp maps built per mode from default optics. BuildFor builds a map from a mode's size and
 * its first sensor row, and the fixture does this once per suite. The maps are then checked for
 * size, tap bounds, uniform frames and an unfolded order of rows and columns, and further tests
 * show which inputs give an unusable map.
 */
#include "tg/enrollment/camera/warp_map.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "camera_test_support.hpp"
#include "tg/enrollment/camera/frame_correction.hpp"

namespace tg::enrollment::camera {
namespace {

// Where each camera mode's window starts, counted in sensor rows from the header's first row; the
// array is indexed by mode.
struct ModeWindow {
  int mode;
  int firstRowOffset;  // from the header's first sensor row
};
constexpr ModeWindow kWindows[3] = {{0, 0}, {1, 930}, {2, 948}};

WarpMap BuildFor(const CameraOptics& optics, int mode) {
  const CameraMode& m = kCameraModes[mode];
  return WarpMap_Build(optics, m.width, m.height, optics.firstRow + kWindows[mode].firstRowOffset);
}

TEST(CameraOptics, ParsesTheHeaderAndRefusesValuesOutOfRange) {
  CameraOptics parsed;
  const std::vector<uint8_t> header = testing::OpticsHeader();
  ASSERT_TRUE(CameraOptics_Parse(header.data(), parsed));
  // The test header parses to these values.
  EXPECT_DOUBLE_EQ(1.52, parsed.prismIndex);
  EXPECT_FLOAT_EQ(35.7f, parsed.focalMm);
  EXPECT_FLOAT_EQ(-0.5f, parsed.rotationDeg);
  EXPECT_EQ(44, parsed.marginY);

  struct Case {
    const char* what;
    void (*change)(testing::OpticsFields&);
    bool accepted;
  };
  // Boundaries: index 14000 passes while 13000 and 16001 fail, focal 390000 passes while 209999
  // fails, axis 809999 and 990001 both fail, and tilt has no limit.
  const Case cases[] = {
      {"index 1.3", [](testing::OpticsFields& f) { f.index = 13000; }, false},
      {"index 1.4", [](testing::OpticsFields& f) { f.index = 14000; }, true},
      {"index 1.6001", [](testing::OpticsFields& f) { f.index = 16001; }, false},
      {"focal 20.9 mm", [](testing::OpticsFields& f) { f.focal = 209999; }, false},
      {"focal 39 mm", [](testing::OpticsFields& f) { f.focal = 390000; }, true},
      {"axis 80.9 degrees", [](testing::OpticsFields& f) { f.axis = 809999; }, false},
      {"axis 99.1 degrees", [](testing::OpticsFields& f) { f.axis = 990001; }, false},
      {"any tilt", [](testing::OpticsFields& f) { f.tilt = -2000000000; }, true},
  };
  for (const Case& c : cases) {
    testing::OpticsFields fields;
    c.change(fields);
    CameraOptics out;
    // A marker value: a refused header must leave it untouched, which shows that a refused parse
    // writes nothing.
    out.focalMm = 1.0f;
    EXPECT_EQ(c.accepted, CameraOptics_Parse(testing::OpticsHeader(fields).data(), out)) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(1.0f, out.focalMm) << c.what << ": the whole header is ignored";
    }
  }
}

TEST(CameraWarpSize, ClassesAndLeftMargins) {
  struct Case {
    int finestWidth, marginX;
    WarpSize expected;
  };
  // Worked: 1620 - 1600 - 1 = 19 is under the margin 20, so the margin is 19, while 1700 gives 99,
  // which is capped at 20. Width 951 already reaches the 900 x 900 class but 950 falls to 800 x
  // 750, and a width narrower than its class, or a negative margin, gives 0.
  const Case cases[] = {
      {1620, 20, {1600, 1500, 19}},  // E - U - 1 is below the header's margin
      {1700, 20, {1600, 1500, 20}}, {1601, 20, {1600, 1500, 0}},
      {1550, 20, {1600, 1500, 0}},  // narrower than the class: centred
      {1500, 20, {900, 900, 20}},   {951, 20, {900, 900, 20}},
      {905, 20, {800, 750, 20}},    {902, 20, {800, 750, 20}},
      {950, 20, {800, 750, 20}},    {810, 20, {800, 750, 9}},
      {700, 20, {800, 750, 0}},     {1700, -5, {1600, 1500, 0}},
  };
  for (const Case& c : cases) {
    const WarpSize s = Warp_SizeClass(c.finestWidth, c.marginX);
    EXPECT_EQ(c.expected.width, s.width) << c.finestWidth;
    EXPECT_EQ(c.expected.height, s.height) << c.finestWidth;
    EXPECT_EQ(c.expected.leftMargin, s.leftMargin) << c.finestWidth;
  }
}

class CameraWarpDefaultOptics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Built once for the suite and shared by the tests below, which only read the maps.
    for (int mode = 0; mode < 3; ++mode) maps_[mode] = BuildFor(CameraOptics{}, mode);
  }
  static WarpMap maps_[3];
};
WarpMap CameraWarpDefaultOptics::maps_[3];

TEST_F(CameraWarpDefaultOptics, OutputSizesPerMode) {
  EXPECT_EQ(1600, maps_[0].outWidth);
  EXPECT_EQ(1500, maps_[0].outHeight);
  EXPECT_LE(maps_[0].leftMargin, 20);
  for (int mode : {1, 2}) {
    const WarpMap& m = maps_[mode];
    EXPECT_TRUE((m.outWidth == 800 && m.outHeight == 750) || (m.outWidth == 900 && m.outHeight == 900))
        << "mode " << mode << ": " << m.outWidth << " x " << m.outHeight;
  }
  // Every mode's map holds one entry per output pixel.
  for (const WarpMap& m : maps_) EXPECT_EQ(size_t(m.outWidth) * m.outHeight, m.entries.size());
}

TEST_F(CameraWarpDefaultOptics, EveryTapIsInsideTheWorkingFrame) {
  for (int mode = 0; mode < 3; ++mode) {
    const WarpMap& m = maps_[mode];
    const int w = m.workWidth;
    for (size_t k = 0; k < m.entries.size(); ++k) {
      const WarpEntry& e = m.entries[k];
      const int col = (e.source - 1) % w, row = (e.source - 1) / w;  // the upper-left of the 2 x 2 pair
      // One column and row must stay free before the pair and two after it, so a 4 x 4 read around
      // the pair stays inside the working frame.
      ASSERT_TRUE(col >= 1 && col + 2 < w && row >= 1 && row + 2 < m.workHeight)
          << "mode " << mode << " output (" << k % m.outWidth << ", " << k / m.outWidth << ") reads (" << col << ", "
          << row << ")";
      ASSERT_TRUE(e.tx >= 42 && e.tx <= 252 && e.ty >= 42 && e.ty <= 252) << "mode " << mode << " entry " << k;
    }
  }
}

TEST_F(CameraWarpDefaultOptics, UniformFramesStayUniform) {
  for (int mode = 0; mode < 3; ++mode) {
    const WarpMap& m = maps_[mode];
    // A frame of constant grey 137 must come out as 137 everywhere from both interpolators.
    std::vector<uint8_t> frame(size_t(m.workWidth) * m.workHeight, 137), out(m.entries.size(), 0);
    WarpMap_ApplyCubic(m, frame.data(), out.data());
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(137, out[k]) << "cubic, mode " << mode << " pixel " << k;
    // Clearing the output first means any pixel the bilinear pass leaves unwritten shows up as 0.
    std::fill(out.begin(), out.end(), 0);
    WarpMap_ApplyBilinear(m, frame.data(), out.data());
    for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(137, out[k]) << "bilinear, mode " << mode << " pixel " << k;
  }
}

TEST_F(CameraWarpDefaultOptics, KeepsTheOrderOfRowsAndColumns) {
  // Without rotation, source rows and columns grow with output rows and
  // columns (or fall with them everywhere): the image is not folded.
  CameraOptics straight;
  straight.rotationDeg = 0;
  const WarpMap m = BuildFor(straight, 2);
  ASSERT_TRUE(m.Usable());
  const int w = m.workWidth;
  auto sourceRow = [&](int u, int v) { return (m.entries[size_t(v) * m.outWidth + u].source - 1) / w; };
  auto sourceCol = [&](int u, int v) { return (m.entries[size_t(v) * m.outWidth + u].source - 1) % w; };
  // Rows are checked only down the middle output column.
  for (int v = 1; v < m.outHeight; ++v) ASSERT_GE(sourceRow(m.outWidth / 2, v), sourceRow(m.outWidth / 2, v - 1)) << v;
  // The column direction is taken from the two ends of output row 100, and then every step along
  // that row must go that way or stay put.
  const int direction = sourceCol(m.outWidth - 1, 100) > sourceCol(0, 100) ? 1 : -1;
  for (int u = 1; u < m.outWidth; ++u) ASSERT_GE(direction * (sourceCol(u, 100) - sourceCol(u - 1, 100)), 0) << u;
}

TEST(CameraWarpMap, TooFewRowsMakeTheMapUnusable) {
  // A 3000-wide frame of only 100 rows starting at row 260 gives an unusable map with zero width
  // and no entries.
  const WarpMap m = WarpMap_Build(CameraOptics{}, 3000, 100, 260);
  EXPECT_FALSE(m.Usable());
  EXPECT_EQ(0, m.outWidth);
  EXPECT_TRUE(m.entries.empty());
}

TEST(CameraWarpMap, UnsoundOpticsMakeTheMapUnusable) {
  CameraOptics noLens;
  noLens.focalMm = 0.0f;
  EXPECT_FALSE(BuildFor(noLens, 0).Usable());
  CameraOptics far;
  // With the first row this far off, every entry the map holds must keep source + 2 rows + 1
  // inside the working frame; a map with no entries passes.
  far.firstRow = -32768;
  const WarpMap m = BuildFor(far, 0);
  for (const WarpEntry& e : m.entries) ASSERT_LT(e.source + 2 * m.workWidth + 1, m.workWidth * m.workHeight);
}

}  // namespace
}  // namespace tg::enrollment::camera
