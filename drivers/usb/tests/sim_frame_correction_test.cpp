// The simulated scanner's frames through the driver's geometry correction:
// the corrected image must show the platen upright with each corner marker
// in its corner, at full and at half resolution, from the corners the
// scanner reports both ways (warp command and tagged device information).
#include <gtest/gtest.h>

#include <cmath>

#include "tg/sim/sim_scanner_device.hpp"
#include "tg/usb/image_correction.hpp"

namespace tg::usb {
namespace {

GreyImage SmoothPlaten() {
  GreyImage img(500, 500);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 500; ++x)
      img.At(x, y) = static_cast<uint8_t>(std::lround(120 + 50 * std::sin(x / 15.0) + 40 * std::cos(y / 21.0)));
  return img;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= double(a.size());
  mb /= double(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

struct CorrectionCase {
  const char* name;
  uint8_t format;
  CorrectionRequest request;
  bool cornersFromTags;
};

TEST(SimFrameCorrection, CorrectedFramesShowThePlatenUprightWithTheMarkersInTheCorners) {
  sim::SimScannerDevice device;
  const GreyImage platen = SmoothPlaten();
  device.SetImageSource(sim::SimImage_Fixed(platen, 500.0));
  device.SetFinger(true);
  const auto state = device.State();
  float warp[8];
  for (int i = 0; i < 8; ++i) warp[i] = static_cast<float>(state.warpTenths[i]) / 10.0f;
  const CorrectionCase cases[] = {
      {"full", 1, CorrectionRequest::kFull500, false},
      {"half", 2, CorrectionRequest::kHalfTo500, false},
      {"full, corners from tags", 1, CorrectionRequest::kFull500, true},
  };
  for (const auto& c : cases) {
    auto ctx = std::make_unique<CorrectionContext>();
    const WarpCorners corners = c.cornersFromTags
                                    ? WarpCorners_FromTags(state.extendedData.data(), state.extendedData.size())
                                    : WarpCorners_FromWarp(warp);
    Correction_SetCorners(*ctx, corners, 1600, 1920);
    ASSERT_EQ(BuildWarpMaps(*ctx), 0) << c.name;
    const GreyImage frame = device.Frame(c.format);
    ASSERT_EQ(CorrectRawFrame(*ctx, c.request, frame.pixels.data(), frame.pixels.size(), uint32_t(frame.width),
                              uint32_t(frame.height)),
              0)
        << c.name;
    GreyImage out(500, 500);
    ASSERT_TRUE(CopyRowsBottomUp(*ctx, 500, 500, out.pixels.data()));
    // The markers: c0 darkest at the top left ... c3 brightest at the bottom right.
    const int m[4] = {out.At(1, 1), out.At(498, 1), out.At(1, 498), out.At(498, 498)};
    EXPECT_LT(m[0] + 40, m[1]) << c.name;
    EXPECT_LT(m[1] + 40, m[2]) << c.name;
    EXPECT_LT(m[2] + 40, m[3]) << c.name;
    std::vector<double> got, want;
    for (int y = 20; y < 480; y += 2)
      for (int x = 20; x < 480; x += 2) {
        got.push_back(out.At(x, y));
        want.push_back(platen.At(x, y));
      }
    EXPECT_GT(Correlation(got, want), 0.995) << c.name;
  }
}

}  // namespace
}  // namespace tg::usb
