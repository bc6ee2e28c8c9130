// The simulated scanner's frames: the platen drawn into the warp-corner
// quadrilateral so that the host's correction shows it upright again, the
// corner markers, the reduced formats and the statistics header.
#include <gtest/gtest.h>

#include <cmath>

#include "tg/sim/sim_frame_render.hpp"
#include "tg/sim/sim_image_source.hpp"
#include "tg/sim/sim_scanner_device.hpp"

namespace tg::sim {
namespace {

// Four corner points as x, y pairs c0 to c3: top left, top right, bottom left, bottom right. The
// top edge is 1300 wide and the bottom edge 1100, a keystone.
constexpr SimCorners kKeystone = {150.0, 100.0, 1450.0, 100.0, 250.0, 1800.0, 1350.0, 1800.0};

// A smooth test platen, so that interpolation errors stay small.
GreyImage SmoothPlaten(int side) {
  // Values stay within 128 ± 100, so no pixel clips at 0 or 255.
  GreyImage img(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      img.At(x, y) = static_cast<uint8_t>(std::lround(128 + 60 * std::sin(x / 9.0) + 40 * std::cos(y / 13.0)));
  return img;
}

double Bilinear(const GreyImage& img, double x, double y) {
  // The base is clamped to width - 2 so that ix + 1 stays in range; a point past the last pixel
  // extrapolates with tx above 1.
  const int ix = std::clamp(static_cast<int>(x), 0, img.width - 2);
  const int iy = std::clamp(static_cast<int>(y), 0, img.height - 2);
  const double tx = x - ix, ty = y - iy;
  return (1 - ty) * ((1 - tx) * img.At(ix, iy) + tx * img.At(ix + 1, iy)) +
         ty * ((1 - tx) * img.At(ix, iy + 1) + tx * img.At(ix + 1, iy + 1));
}

// The host's sample map, written out from its description: rows between the
// c2-c0 and c3-c1 edges placed by the vertical profile, evenly along each row.
// Returns the frame point of output pixel (j, row), row 0 at the top.
struct HostMap {
  SimCorners c;
  int size;
  std::vector<double> r;
  // For kKeystone, wTop = 1300 and wBottom = 1100, so m = 1300 - 200/3 ≈ 1233.3, then minus 1% ≈
  // 1221. With k = 166, r falls from 1 to 1221/1300 ≈ 0.939 at row 166, then to about 0.939 +
  // (1100/1221 - 1) ≈ 0.840 at row 499.
  HostMap(const SimCorners& corners, int n) : c(corners), size(n), r(n) {
    const double wTop = c[2] - c[0], wBottom = c[6] - c[4];
    double m = wTop - (wTop - wBottom) / 3;
    m -= m / 100;
    const int k = n / 3;
    for (int i = 0; i <= k; ++i) r[i] = 1 + i * (m / wTop - 1) / k;
    for (int i = k + 1; i < n; ++i) r[i] = r[k] + (i - k) * (wBottom / m - 1) / (n - 1 - k);
  }
  void Point(int j, int row, double& x, double& y) const {
    const int n = size - 1 - row;
    // f = (size - 1 - row) * r[row] / (size - 1). Row 0 gives f = 1, the c0-c1 edge; the last row
    // gives f = 0, the c2-c3 edge.
    const double f = n * r[size - 1 - n] / (size - 1);
    const double yL = c[5] + f * (c[1] - c[5]), xL = c[4] + f * (c[0] - c[4]);
    const double yR = c[7] + f * (c[3] - c[7]), xR = c[6] + f * (c[2] - c[6]);
    // j = 0 lands on the left edge and j = size - 1 on the right edge, and y follows the straight
    // line between the two.
    const double u = double(j) / (size - 1) * (xR - xL);
    x = xL + u;
    y = yL + u * (yR - yL) / (xR - xL);
  }
};

TEST(SimFrame, HostCorrectionOfTheFrameGivesBackTheUprightPlaten) {
  const GreyImage platen = SmoothPlaten(700);
  // Output pixel 499 maps to platen pixel 699, the last one.
  const double scale = 699.0 / 499.0;  // platen pixels per output pixel
  const SimCorners corners[] = {kKeystone, {100, 80, 1500, 120, 300, 1850, 1250, 1780}};
  for (const SimCorners& c : corners) {
    const GreyImage frame = Frame_Render(&platen, 1600, 1920, c);
    const HostMap map(c, 500);
    double sum = 0, worst = 0;
    int n = 0;
    for (int row = 20; row < 480; ++row)  // clear of the corner markers
      for (int j = 20; j < 480; ++j) {
        double x = 0, y = 0;
        map.Point(j, row, x, y);
        // The frame sampled where the host would sample it must match the platen sampled at the
        // same upright position.
        const double err = std::abs(Bilinear(frame, x, y) - Bilinear(platen, j * scale, row * scale));
        sum += err;
        worst = std::max(worst, err);
        ++n;
      }
    EXPECT_LT(sum / n, 0.5) << "mean error, corners " << c[0];
    EXPECT_LT(worst, 2.5) << "largest error, corners " << c[0];
  }
}

TEST(SimFrame, QuadMapPutsTheCornersAtTheCornersOfTheCorrectedImage) {
  // Locate returns the point's (t, v) in the corrected unit square and returns false outside the
  // quadrilateral.
  const QuadMap map(kKeystone);
  const double want[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    double t = -1, v = -1;
    ASSERT_TRUE(map.Locate(kKeystone[2 * k], kKeystone[2 * k + 1], t, v)) << k;
    EXPECT_NEAR(t, want[k][0], 1e-6) << k;
    EXPECT_NEAR(v, want[k][1], 1e-6) << k;
  }
  double t = 0, v = 0;
  // The c0-c2 edge passes x ≈ 197 at y = 900, so x = 100 lies outside it.
  EXPECT_FALSE(map.Locate(100, 900, t, v)) << "left of the c0-c2 edge";
  EXPECT_FALSE(map.Locate(800, 50, t, v)) << "above the c0-c1 edge";
  EXPECT_FALSE(map.Locate(800, 1850, t, v)) << "below the c2-c3 edge";
}

TEST(SimFrame, MarkersShowEachCornerAndTheOutsideIsDark) {
  const GreyImage frame = Frame_Render(nullptr, 1600, 1920, kKeystone);
  for (int k = 0; k < 4; ++k) {
    const int x = static_cast<int>(kKeystone[2 * k]), y = static_cast<int>(kKeystone[2 * k + 1]);
    EXPECT_EQ(frame.At(x, y), kMarkerLevels[k]) << k;
    // The level also holds two pixels inside the marker's radius, not only at its centre.
    EXPECT_EQ(frame.At(x + kMarkerRadius - 2, y), kMarkerLevels[k]) << k;
  }
  EXPECT_EQ(frame.At(800, 950), kPlatenBackground) << "an empty platen";
  EXPECT_EQ(frame.At(40, 1000), kFrameOutsideLevel);
  EXPECT_EQ(frame.At(1590, 1910), kFrameOutsideLevel);
}

TEST(SimFrame, ReducedFramesAverageBlocks) {
  GreyImage full(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) full.At(x, y) = static_cast<uint8_t>(x * 10 + y);
  // The expected values are averages rounded half up. The half frame's pixel (1, 1) covers 22, 32,
  // 23 and 33: (110 + 2) / 4 = 28. The quarter frame's pixel (1, 0) sums to 904: (904 + 8) / 16 =
  // 57.
  const GreyImage half = Frame_Reduce(full, 2), quarter = Frame_Reduce(full, 4);
  ASSERT_EQ(half.width, 4);
  ASSERT_EQ(half.height, 2);
  EXPECT_EQ(half.At(1, 1), (20 + 30 + 20 + 30 + 2 + 2 + 3 + 3 + 2) / 4);
  ASSERT_EQ(quarter.width, 2);
  EXPECT_EQ(quarter.At(1, 0), (4 * (40 + 50 + 60 + 70) + 4 * 6 + 8) / 16);
}

TEST(SimPlaten, FixedImageIsCentredAtItsOwnScale) {
  // A 100 × 60 image at the platen's 500 ppi is centred on the 500 × 500 platen, covering x 200 to
  // 299 and y 220 to 279; the four checks sit just inside and just outside those bounds.
  const GreyImage platen = SimImage_Platen(SimImage_Fixed(GreyImage(100, 60, 0), 500.0));
  ASSERT_EQ(platen.width, 500);
  ASSERT_EQ(platen.height, 500);
  EXPECT_EQ(platen.At(200, 220), 0);
  EXPECT_EQ(platen.At(299, 279), 0);
  EXPECT_EQ(platen.At(199, 250), kPlatenBackground);
  EXPECT_EQ(platen.At(250, 280), kPlatenBackground);
  const GreyImage cut = SimImage_Platen(SimImage_Fixed(GreyImage(800, 100, 5), 250.0));
  EXPECT_EQ(cut.width, 250) << "25.4 mm at 250 ppi";
  // 800 pixels cut to 250 drops 275 from each side. The 100 rows are centred as rows 75 to 174, so
  // row 125 is inside the image.
  EXPECT_EQ(cut.At(0, 125), 5) << "too wide: cut evenly";
  EXPECT_THROW(SimImage_Fixed(GreyImage(10, 10), 50.0), std::invalid_argument);
}

TEST(SimDevice, FramesFollowFormatWindowFingerAndStatistics) {
  SimScannerDevice device;
  struct Size {
    uint8_t format;
    int width, height;
  };
  // Format 1 is full size, 2 and 8 are halved, and 4 is quartered.
  for (const Size s : {Size{1, 1600, 1920}, Size{2, 800, 960}, Size{4, 400, 480}, Size{8, 800, 960}}) {
    const GreyImage f = device.Frame(s.format);
    EXPECT_EQ(f.width, s.width) << int(s.format);
    EXPECT_EQ(f.height, s.height) << int(s.format);
    EXPECT_EQ(std::vector<uint8_t>(f.pixels.begin(), f.pixels.begin() + 9),
              (std::vector<uint8_t>{10, 70, 0, 230, 240, 0, 0, 1, 0}))
        << "statistics header of an empty platen, format " << int(s.format);
  }
  // This is read before a finger and an image are set, so it shows the empty platen.
  const uint8_t empty = device.Frame(1).At(800, 950);
  device.SetImageSource(SimImage_Fixed(GreyImage(500, 500, 20), 500.0));
  device.SetFinger(true);
  EXPECT_EQ(empty, kPlatenBackground);
  EXPECT_EQ(device.Frame(1).At(800, 950), 20) << "the finger's image";
  device.SetStatistics(std::array<uint8_t, 7>{61, 1, 2, 3, 4, 5, 6});
  // The first statistics byte replaces the 70 at pixel 1 of the empty-platen header.
  EXPECT_EQ(device.Frame(2).pixels[1], 61);
  device.Edit([](SimDeviceState& s) { s.window = {0, 0, 1200, 1000}; });
  // A window 1200 wide at format 4 gives 1200 / 4 = 300.
  EXPECT_EQ(device.Frame(4).width, 300);
}

TEST(SimDevice, GeneratedPrintShowsRidgesInsideThePlatenArea) {
  SimScannerDevice device;
  device.SetFinger(true);
  const GreyImage f = device.Frame(2);
  int dark = 0;
  // More than a tenth of this 300 × 300 area must be darker than 120.
  for (int y = 300; y < 600; ++y)
    for (int x = 250; x < 550; ++x) dark += f.At(x, y) < 120;
  EXPECT_GT(dark, 300 * 300 / 10) << "ridges near the middle of the platen";
}

}  // namespace
}  // namespace tg::sim
