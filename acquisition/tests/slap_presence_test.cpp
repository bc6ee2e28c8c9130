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
  Frame& Stripes(int amplitude, int top, int bottom, int left = 0, int right = kWidth) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) pixels[size_t(y) * kWidth + x] = uint8_t(100 + (x % 4 < 2 ? amplitude : 0));
    return *this;
  }
  RegionPresence Whole() const { return Slap_RegionPresence({pixels.data(), kWidth, kWidth, kHeight}); }
  int Presence() const { return Slap_FramePresence(pixels.data(), kWidth, kHeight); }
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
    frame.Stripes(c.amplitude, 0, kHeight);
    const RegionPresence r = frame.Whole();
    EXPECT_EQ(r.presence, c.presence) << "amplitude " << c.amplitude;
    EXPECT_EQ(r.empty, c.empty) << "amplitude " << c.amplitude;
  }
}

TEST(SlapRegionPresence, ARegionTooSmallForABlockIsEmpty) {
  Frame frame;
  frame.Stripes(155, 0, kHeight);
  const RegionPresence r = Slap_RegionPresence({frame.pixels.data(), kWidth, 64, 64});
  EXPECT_EQ(r.presence, 0);
  EXPECT_TRUE(r.empty);
  EXPECT_EQ(r.centre, 0);
}

// One row of blocks (centres x = 32, 64, ...), each block's window filled
// with its own stripes. The stripes are high in columns 2 and 3 mod 4, so the
// column two neighbouring windows share (a multiple of 32) is the base 100
// in both and every block keeps the energy of its amplitude: 24 -> 88,
// 20 -> 61, 18 -> 49 (81 / 16256.25 x 10000 = 49.8), 0 -> 0.
RegionPresence BlockRow(const std::vector<int>& amplitudes) {
  const int n = int(amplitudes.size());
  const int width = 32 * (n + 2), height = 96;  // x = 32 .. 32 n, y = 32
  std::vector<uint8_t> pixels(size_t(width) * height, 100);
  for (int i = 0; i < n; ++i)
    for (int x = 32 * (i + 1) - 16; x <= 32 * (i + 1) + 16; ++x)
      if (x % 4 >= 2)
        for (int y = 0; y < height; ++y) pixels[size_t(y) * width + x] = uint8_t(100 + amplitudes[i]);
  return Slap_RegionPresence({pixels.data(), width, width, height});
}

TEST(SlapRegionPresence, FingerCentre) {
  struct Case {
    const char* what;
    std::vector<int> amplitudes;
    int presence;
    bool empty;
    int centre;
  };
  const Case cases[] = {
      // Energies 88, 61, 49: mean 66, (6.6)^2 = 43.6. The block of 49 does
      // not count: 16 + (32 x 88 + 64 x 61) / (88 + 61) = 16 + 6720 / 149
      // = 16 + 45 (45.1 truncated).
      {"two strong blocks", {24, 20, 18}, 43, false, 61},
      {"one strong block", {0, 0, 20}, 4, false, 16 + 96},  // (61 / 3 / 10)^2 = 4.1
      // (88 / 7 / 10)^2 = 1.6: empty although the last block is strong.
      {"empty", {0, 0, 0, 0, 0, 0, 24}, 1, true, 0},
      {"no strong block", {18, 18, 18}, 24, false, 0},  // (4.9)^2 = 24.01
  };
  for (const Case& c : cases) {
    const RegionPresence r = BlockRow(c.amplitudes);
    EXPECT_EQ(r.presence, c.presence) << c.what;
    EXPECT_EQ(r.empty, c.empty) << c.what;
    EXPECT_EQ(r.centre, c.centre) << c.what;
  }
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
  EXPECT_EQ(Frame().Presence(), 0);
  EXPECT_EQ(Frame().Stripes(20, kHeight / 2, kHeight).Presence(), 74 + 74);
  EXPECT_EQ(Frame().Stripes(20, kHeight / 2, kHeight, 0, kWidth / 2).Presence(), 2 * 74);
  EXPECT_EQ(Frame().Stripes(20, kHeight / 2, kHeight, kWidth / 2, kWidth).Presence(), 2 * 74);
  EXPECT_EQ(Frame().Stripes(20, 0, kHeight / 2).Presence(), 2 * 37);
}

}  // namespace
}  // namespace tg::acquisition
