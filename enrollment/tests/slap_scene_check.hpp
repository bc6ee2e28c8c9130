// What the capture of a slap left in the store, judged against where the
// scene on the platen put the fingers: the road tests of the slap scanner,
// of the camera scanner and of the dialog. A stored finger holds its own
// print and of no other more than a rim; every finger that lies clear of
// its neighbours is stored in its own position; and the live preview found
// the fingers the capture stored.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/positions.hpp"
#include "tg/sim/finger_map.hpp"

namespace tg::enrollment::testing {

// A finger whose print lies this far (mm) from its neighbours' is clear of
// them, to a pixel of the map.
inline constexpr double kClearMm = 1.0;
inline constexpr double kMapPpi = 500.0;
// Of its own print a stored finger holds all but the rim (a share of the
// print in percent); of another's no more than a rim, which a cut around a
// finger close to its neighbour takes in.
inline constexpr int64_t kOwnPercent = 90;
inline constexpr int64_t kRimPercent = 20;

// The gaps (mm, edge to edge) between neighbouring prints a hand is taken
// at as it closes up, and a name for each in a test's name.
inline constexpr double kClosingGapsMm[] = {8.0, 3.0, 1.5, 1.0, 0.5, 0.0};
inline std::string GapName(double mm) {
  if (mm <= 0.0) return "Touching";
  std::string s = std::to_string(int(mm)) + (mm == double(int(mm)) ? "" : "_" + std::to_string(int(mm * 10) % 10));
  return s + "mm";
}

// A hand that closes up, straight or turned, as the road tests take it at
// every gap: the name in a test's name, the position and the turn.
struct ClosingHand {
  const char* name;
  int position;  // kRightFour, kLeftFour or kBothThumbs
  double turnDeg;
};
inline void PrintTo(const ClosingHand& h, std::ostream* out) { *out << h.name; }
inline constexpr ClosingHand kClosingHands[] = {
    {"RightFour", kRightFour, 0.0},     {"RightFourTurned", kRightFour, -8.0}, {"LeftFour", kLeftFour, 0.0},
    {"LeftFourTurned", kLeftFour, 8.0}, {"BothThumbs", kBothThumbs, 0.0},      {"BothThumbsTurned", kBothThumbs, 8.0},
};
using ClosingHandAt = std::tuple<ClosingHand, double>;  // the hand and the gap between its prints (mm)

// Every hand at every gap, and the name of each such test: RightFour_0_5mm.
inline auto EveryClosingHand() {
  return ::testing::Combine(::testing::ValuesIn(kClosingHands), ::testing::ValuesIn(kClosingGapsMm));
}
inline std::string ClosingHandName(const ::testing::TestParamInfo<ClosingHandAt>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + GapName(std::get<1>(info.param));
}

// The positions of a slap's fingers, left to right as the slap shows them.
inline std::vector<int> SlapFingers(int position) {
  switch (position) {
    case kRightFour:
      return {kRightIndex, kRightMiddle, kRightRing, kRightLittle};
    case kLeftFour:
      return {kLeftLittle, kLeftRing, kLeftMiddle, kLeftIndex};
    default:
      return {kLeftThumb, kRightThumb};
  }
}

// What a position of the slap's fingers holds.
struct StoredFinger {
  std::vector<uint8_t> pixels;  // empty when the position holds no image
  int width = 0, height = 0;
  std::optional<SegmentCorners> outline;  // the finger's outline on the slap, when known
  std::optional<int> live;                // the live preview's verdict of the finger, when known
};

// stored[k]: the position of the scene's finger k (left to right as the
// slap shows them); slap: the stored whole slap, on which scene maps the
// fingers; rimPercent: the share of another finger's print a stored finger
// may hold.
inline void ExpectEachFingerAlone(const uint8_t* slap, int slapWidth, int slapHeight,
                                  const std::vector<StoredFinger>& stored, const tg::sim::FingerMap& scene,
                                  int64_t rimPercent = kRimPercent) {
  ASSERT_EQ(scene.count, int(stored.size())) << "the position's fingers on the platen";
  ASSERT_NE(slap, nullptr) << "the whole slap stored";
  ASSERT_EQ(slapWidth, scene.width);
  ASSERT_EQ(slapHeight, scene.height);
  const double pixelMm = 25.4 / kMapPpi;
  for (size_t k = 0; k < stored.size(); ++k) {
    double clearance = 1e9;
    for (size_t n : {k - 1, k + 1})
      if (n < stored.size()) clearance = std::min(clearance, tg::sim::FingerMap_Gap(scene, kMapPpi, int(k), int(n)));
    SCOPED_TRACE(::testing::Message() << "the scene's finger " << k << ", " << clearance << " mm from its neighbours");
    const StoredFinger& finger = stored[k];
    const bool held = !finger.pixels.empty();
    if (finger.live) {
      EXPECT_EQ(*finger.live >= 0, held) << "found live (verdict " << *finger.live << ") as stored";
    }
    if (clearance >= kClearMm - pixelMm) {
      EXPECT_TRUE(held) << "a finger clear of its neighbours is stored";
    }
    if (!held) continue;
    int left = 0, top = 0;
    ASSERT_TRUE(
        tg::sim::Cut_Locate(slap, slapWidth, slapHeight, finger.pixels.data(), finger.width, finger.height, left, top))
        << "a cut of the stored slap, " << finger.width << " x " << finger.height;
    const std::vector<int64_t> inside = tg::sim::FingerMap_Inside(scene, left, top, finger.width, finger.height);
    for (size_t j = 0; j < inside.size(); ++j) {
      if (j == k) {
        EXPECT_GE(inside[j] * 100, scene.size[j] * kOwnPercent) << "its own print, all but its rim";
      } else {
        EXPECT_LE(inside[j] * 100, scene.size[j] * rimPercent) << "the print of the scene's finger " << j;
      }
    }
    if (!finger.outline) continue;
    // Its outline, drawn on the slap, lies around the same finger.
    const SegmentCorners& c = *finger.outline;
    const int x = (c.x[0] + c.x[1] + c.x[2] + c.x[3]) / 4, y = (c.y[0] + c.y[1] + c.y[2] + c.y[3]) / 4;
    ASSERT_TRUE(x >= 0 && x < slapWidth && y >= 0 && y < slapHeight);
    EXPECT_EQ(scene.map[size_t(y) * size_t(slapWidth) + size_t(x)], k) << "the outline's centre";
  }
}

// The same of a store: fingers are the positions of the slap's fingers,
// left to right; live holds the latest verdicts of the live preview in the
// four-finger places, the first finger's at offset. No other finger's
// position holds anything.
inline void ExpectEachFingerStoredAlone(const AfisImageStore& store, int position, const std::vector<int>& fingers,
                                        const tg::sim::FingerMap& scene, const std::array<int, 4>& live, int offset,
                                        int64_t rimPercent = kRimPercent) {
  std::vector<StoredFinger> stored(fingers.size());
  int held = 0;
  for (size_t k = 0; k < fingers.size(); ++k) {
    StoredFinger& s = stored[k];
    s.live = live[size_t(offset) + k];
    int state = kSlotEmpty;
    store.StoreInfoPlain(fingers[k], &state, nullptr, nullptr);
    if (state == kSlotEmpty) continue;
    ++held;
    const uint8_t* pixels = store.StoreGetPlain(fingers[k], &s.width, &s.height);
    s.pixels.assign(pixels, pixels + size_t(s.width) * size_t(s.height));
    SegmentCorners corners;
    float angle = 0.0f;
    EXPECT_EQ(store.StoreGetSegment(fingers[k], &corners, &angle), 0) << "position " << fingers[k] << "'s outline";
    s.outline = corners;
  }
  int slapWidth = 0, slapHeight = 0;
  const uint8_t* slap = store.StoreGetOther(position, &slapWidth, &slapHeight);
  ExpectEachFingerAlone(slap, slapWidth, slapHeight, stored, scene, rimPercent);
  EXPECT_EQ(store.StoreCount().plain, held) << "nothing in any other finger's position";
}

}  // namespace tg::enrollment::testing
