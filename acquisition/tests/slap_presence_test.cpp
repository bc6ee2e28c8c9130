// The presence of the slap scanner's frames: the energy of one region,
// worked out by hand for vertical stripes, and how the four regions of a
// frame combine.
#include <gtest/gtest.h>

#include <vector>

#include "tg/acquisition/slap_presence.hpp"

namespace tg::acquisition {
namespace {

constexpr int kWidth = 800, kHeight = 750;  // a preview frame

// Stripes two pixels wide, `amplitude` grey levels above a base of 100, in
// rows [top, bottom) and columns [left, right); 100 elsewhere.
struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight, 100);
  Frame& stripes(int amplitude, int top, int bottom, int left = 0, int right = kWidth) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) pixels[size_t(y) * kWidth + x] = uint8_t(100 + (x % 4 < 2 ? amplitude : 0));
    return *this;
  }
  RegionPresence whole() const { return Slap_RegionPresence({pixels.data(), kWidth, kWidth, kHeight}); }
  int presence() const { return Slap_FramePresence(pixels.data(), kWidth, kHeight); }
};

// Stripes of amplitude a give every pixel a horizontal gradient of
// +-(2a >> 2) and no vertical one. a = 20: 10^2 / 16256.25 x 10000 = 61.5,
// so every block has energy 61, and the presence is (61 / 10)^2 = 37.2.
TEST(SlapRegionPresence, WorkedOutForStripes) {
  struct Case {
    int amplitude;
    int presence;
    bool empty;
  };
  const Case cases[] = {
      {0, 0, true},       // a blank platen
      {4, 0, true},       // gradient 2: energy 2, (0.2)^2
      {20, 37, false},    // energy 61
      {24, 77, false},    // gradient 12: energy 88, (8.8)^2 = 77.4
      {155, 255, false},  // every block at its cap of 255: (25.5)^2
  };
  for (const Case& c : cases) {
    Frame frame;
    frame.stripes(c.amplitude, 0, kHeight);
    const RegionPresence r = frame.whole();
    EXPECT_EQ(r.presence, c.presence) << "amplitude " << c.amplitude;
    EXPECT_EQ(r.empty, c.empty) << "amplitude " << c.amplitude;
  }
}

TEST(SlapRegionPresence, ARegionTooSmallForABlockIsEmpty) {
  Frame frame;
  frame.stripes(155, 0, kHeight);
  const RegionPresence r = Slap_RegionPresence({frame.pixels.data(), kWidth, 64, 64});
  EXPECT_EQ(r.presence, 0);
  EXPECT_TRUE(r.empty);
}

// The values p1, 2 p2, 2 p3, 2 p4: the two largest add up unless the second
// is below 21, when the largest counts twice; at most 255.
TEST(SlapCombinePresence, TheTwoStrongestRegions) {
  struct Case {
    int p1, p2, p3, p4;
    int presence;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},      // nothing anywhere
      {0, 0, 30, 0, 120},   // one strong lower region: 2 x 60
      {0, 0, 30, 30, 120},  // both lower regions: 60 + 60
      {0, 0, 40, 35, 150},  // 80 + 70
      {0, 0, 80, 80, 255},  // 160 + 160, capped
      {40, 0, 0, 0, 80},    // the band counts once, then twice as the only one
      {0, 0, 30, 10, 120},  // a second value of 20 does not count
      {0, 0, 30, 11, 82},   // one of 22 does: 60 + 22
      {20, 0, 30, 0, 120},  // the band's 20 does not count either
      {21, 0, 30, 0, 81},   // its 21 does
      {0, 50, 0, 0, 200},   // the centre alone
      {200, 0, 0, 0, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Slap_CombinePresence(c.p1, c.p2, c.p3, c.p4), c.presence)
        << c.p1 << ", " << c.p2 << ", " << c.p3 << ", " << c.p4;
  }
}

// Rows are counted as the device delivers them (top row first): stripes of
// amplitude 20 (region presence 37) in the lower half fill both lower
// regions (2 x 37 each), in the upper half only the band (37, counted
// twice). The centre region, half covered either way, stays below 21.
TEST(SlapFramePresence, RegionsOfTheFrame) {
  EXPECT_EQ(Frame().presence(), 0);
  EXPECT_EQ(Frame().stripes(20, kHeight / 2, kHeight).presence(), 74 + 74);
  EXPECT_EQ(Frame().stripes(20, kHeight / 2, kHeight, 0, kWidth / 2).presence(), 2 * 74);
  EXPECT_EQ(Frame().stripes(20, kHeight / 2, kHeight, kWidth / 2, kWidth).presence(), 2 * 74);
  EXPECT_EQ(Frame().stripes(20, 0, kHeight / 2).presence(), 2 * 37);
}

}  // namespace
}  // namespace tg::acquisition
