/*
 * Tests AfisImageStore's slots. Plain slots are indexed by finger and other slots by platen
 * position, and each keeps its own pixels, size, state, quality and NFIQ score; plain slots also
 * keep segment corners. The tests check that a reset empties states but keeps sizes and pixels,
 * and that each slot has its own size and capacity. They check that writes at full capacity do not
 * spill into neighbouring slots, and that oversized or out-of-range writes change nothing. They
 * also check how states and counts follow puts, marks and clears. SlotView lets a whole slot be
 * compared in one EXPECT_EQ.
 */
#include "tg/enrollment/image_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_slap_tools.hpp"

namespace tg::enrollment {
namespace {

using test::Pattern;

struct SlotView {
  // Every field starts at -1, so a getter that leaves an output unwritten shows up as a mismatch
  // with any real value.
  int state = -1, quality = -1, nfiq = -1, width = -1, height = -1;
  // The defaulted comparison checks all five fields, so a failure prints one mismatch for the
  // whole slot.
  bool operator==(const SlotView&) const = default;
};

SlotView Plain(const AfisImageStore& s, int k) {
  SlotView v;
  s.StoreInfoPlain(k, &v.state, &v.quality, &v.nfiq);
  s.GetPlainSize(k, &v.width, &v.height);
  return v;
}

SlotView Other(const AfisImageStore& s, int k) {
  SlotView v;
  s.StoreInfoOther(k, &v.state, &v.quality, &v.nfiq);
  s.GetOtherSize(k, &v.width, &v.height);
  return v;
}

TEST(ImageStore, AResetEmptiesEverySlotButKeepsSizesAndPixels) {
  AfisImageStore store;
  const auto image = Pattern(300, 400);
  ASSERT_EQ(store.StorePutPlain(3, image.data(), 300, 400, 55, 40), 0);
  ASSERT_EQ(store.StorePutOther(kLeftPalm, image.data(), 300, 400, 60, 30), 0);
  ASSERT_EQ(store.StoreSetSegment(3, SegmentCorners{{1, 2, 3, 4}, {5, 6, 7, 8}}, 1.0f), 0);
  store.StoreReset();
  // After the reset, state, quality and nfiq read 0 while the size stays 300x400.
  EXPECT_EQ(Plain(store, 3), (SlotView{0, 0, 0, 300, 400}));
  EXPECT_EQ(Other(store, kLeftPalm), (SlotView{0, 0, 0, 300, 400}));
  // The reset drops the segment, so reading it fails with -1.
  EXPECT_EQ(store.StoreGetSegment(3, nullptr, nullptr), -1);
  int w = 0, h = 0;
  const uint8_t* pixels = store.StoreGetPlain(3, &w, &h);
  ASSERT_NE(pixels, nullptr);
  // The pixels are not wiped: all 120,000 bytes still match what was written.
  EXPECT_EQ(std::memcmp(pixels, image.data(), image.size()), 0);
}

// Each slot keeps its own size: a rolled finger of another size leaves the
// other rolled fingers (and the other four-finger slap, and the other palm)
// as they were.
TEST(ImageStore, EverySlotKeepsItsOwnSize) {
  struct Case {
    int first, second;
  };
  // Each pair is two slots of one kind: two rolled fingers, the two slaps, the two palms. The
  // second write has a different size (700x800 against 750x750).
  for (const Case c : {Case{2, 7}, Case{kLeftFour, kRightFour}, Case{kLeftPalm, kRightPalm}}) {
    AfisImageStore store;
    const auto a = Pattern(750, 750, 1), b = Pattern(700, 800, 2);
    ASSERT_EQ(store.StorePutOther(c.first, a.data(), 750, 750, 50, 10), 0);
    ASSERT_EQ(store.StorePutOther(c.second, b.data(), 700, 800, 60, 20), 0);
    int w = 0, h = 0;
    const uint8_t* pixels = store.StoreGetOther(c.first, &w, &h);
    EXPECT_EQ(w, 750) << "slot " << c.first << " after slot " << c.second;
    EXPECT_EQ(h, 750) << "slot " << c.first << " after slot " << c.second;
    // Had the two slots shared one buffer, the second write would have changed these bytes.
    EXPECT_EQ(std::memcmp(pixels, a.data(), a.size()), 0) << "slot " << c.first;
  }
}

// Writes that do not fit their slot are refused and change nothing; the
// largest images of each producer fit.
TEST(ImageStore, WritesBeyondASlotAreRefused) {
  struct Case {
    bool plain;
    int k, width, height, result;
  };
  // The cases sit at each kind's limit: 900x900 for fingers, 1600x1500 for thumbs and slaps,
  // 2750x2750 for palms, and one pixel more in either side is refused. Zero and negative sides are
  // refused too, as is 65536 x 65536, whose 32-bit product wraps to 0.
  const Case cases[] = {
      {true, 0, 900, 900, 0},
      {true, 9, 901, 900, -1},
      {true, 4, 0, 10, -1},
      {true, 4, 10, -3, -1},
      {true, 4, 65536, 65536, -1},
      {true, 4, -65536, -65536, -1},
      {false, 5, 900, 900, 0},
      {false, 5, 900, 901, -1},
      {false, kBothThumbs, 1600, 1500, 0},
      {false, kBothThumbs, 1601, 1500, -1},
      {false, kRightFour, 1600, 1500, 0},
      {false, kLeftFour, 1600, 1501, -1},
      {false, kLeftPalm, 2750, 2750, 0},
      {false, kRightPalm, 2751, 2750, -1},
  };
  // The 4096 spare bytes cover the largest one-pixel-over case (2751x2750 is 2,750 bytes past a
  // 2750x2750 palm), so a put stays inside the source buffer if it copies before checking.
  std::vector<uint8_t> big(size_t(kPalmSlotBytes) + 4096, 0x5A);
  for (const Case& c : cases) {
    AfisImageStore store;
    const auto before = Pattern(100, 100, 9);
    // Each case starts from a 100x100 image with quality 11 and nfiq 12, recorded as was before
    // the test write.
    ASSERT_EQ(c.plain ? store.StorePutPlain(c.k, before.data(), 100, 100, 11, 12)
                      : store.StorePutOther(c.k, before.data(), 100, 100, 11, 12),
              0);
    const SlotView was = c.plain ? Plain(store, c.k) : Other(store, c.k);
    const int put = c.plain ? store.StorePutPlain(c.k, big.data(), c.width, c.height, 90, 80)
                            : store.StorePutOther(c.k, big.data(), c.width, c.height, 90, 80);
    // The update path sets size and quality without pixels, and must give the same answer as the
    // put for the same size.
    const int update = c.plain ? store.StoreUpdatePlain(c.k, c.width, c.height, 90, 80)
                               : store.StoreUpdateOther(c.k, c.width, c.height, 90, 80);
    const std::string what = std::string(c.plain ? "plain " : "other ") + std::to_string(c.k) + " " +
                             std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(put, c.result) << what;
    EXPECT_EQ(update, c.result) << what;
    // A refused write must leave both the slot's info and all 10,000 of its pixels as they were.
    if (c.result != 0) {
      EXPECT_EQ(c.plain ? Plain(store, c.k) : Other(store, c.k), was) << what;
      const uint8_t* pixels =
          c.plain ? store.StoreGetPlain(c.k, nullptr, nullptr) : store.StoreGetOther(c.k, nullptr, nullptr);
      EXPECT_EQ(std::memcmp(pixels, before.data(), before.size()), 0) << what;
    }
  }
}

// Slots filled to their capacity leave every other slot's pixels alone.
TEST(ImageStore, FullSlotsDoNotOverlap) {
  AfisImageStore store;
  std::vector<uint8_t> fill(static_cast<size_t>(kPalmSlotBytes));
  // One buffer of palm capacity serves every put and is refilled with a value of its own before
  // each slot's write.
  auto put = [&](bool plain, int k, int side, uint8_t value) {
    std::memset(fill.data(), value, fill.size());
    return plain ? store.StorePutPlain(k, fill.data(), side, side, 1, 1)
                 : store.StorePutOther(k, fill.data(), k == kLeftPalm || k == kRightPalm ? 2750 : side,
                                       k == kLeftPalm || k == kRightPalm ? 2750 : side, 1, 1);
  };
  // Plain slots get the values 1 to kFingerCount.
  for (int k = 0; k < kFingerCount; ++k) ASSERT_EQ(put(true, k, 900, uint8_t(k + 1)), 0);
  for (int k = 0; k < kPlatenIndexCount; ++k) {
    const int side = k < kFingerCount ? 900 : 1549;  // 1549 x 1549 fills a slap slot
    ASSERT_EQ(put(false, k, side, uint8_t(0x40 + k)), 0) << k;
  }
  for (int k = 0; k < kFingerCount; ++k) {
    int w = 0, h = 0;
    const uint8_t* p = store.StoreGetPlain(k, &w, &h);
    const size_t n = size_t(w) * size_t(h);
    // The first and last byte of each slot are checked; later writes use other values, so any
    // overlap between slots would change one of them.
    EXPECT_EQ(p[0], k + 1) << "plain " << k;
    EXPECT_EQ(p[n - 1], k + 1) << "plain " << k;
  }
  for (int k = 0; k < kPlatenIndexCount; ++k) {
    int w = 0, h = 0;
    const uint8_t* p = store.StoreGetOther(k, &w, &h);
    const size_t n = size_t(w) * size_t(h);
    EXPECT_EQ(p[0], 0x40 + k) << "other " << k;
    EXPECT_EQ(p[n - 1], 0x40 + k) << "other " << k;
  }
}

// Slot numbers outside a half reach no slot.
TEST(ImageStore, SlotsOutsideAHalfAreRefused) {
  AfisImageStore store;
  const auto image = Pattern(10, 10);
  // -1, 10, 12 and 15 lie outside the plain half; each mutator fails with -1 and each getter
  // returns null.
  for (int k : {-1, 10, 12, 15}) {
    EXPECT_EQ(store.StorePutPlain(k, image.data(), 10, 10, 1, 1), -1) << k;
    EXPECT_EQ(store.StoreUpdatePlain(k, 10, 10, 1, 1), -1) << k;
    EXPECT_EQ(store.StoreClearPlain(k), -1) << k;
    EXPECT_EQ(store.StoreMarkPlainCaptured(k, 3), -1) << k;
    EXPECT_EQ(store.StoreSetSegment(k, {}, 0.0f), -1) << k;
    EXPECT_EQ(store.StoreGetPlain(k, nullptr, nullptr), nullptr) << k;
  }
  // The other half refuses -1, 15 and 25 the same way.
  for (int k : {-1, 15, 25}) {
    EXPECT_EQ(store.StorePutOther(k, image.data(), 10, 10, 1, 1), -1) << k;
    EXPECT_EQ(store.StoreClearOther(k), -1) << k;
    EXPECT_EQ(store.StoreGetOther(k, nullptr, nullptr), nullptr) << k;
  }
  // An info read outside the plain half gives quality 0 and leaves the rest.
  int state = 7, quality = 7, nfiq = 7;
  // A failed info read writes quality 0 and leaves state and nfiq at 7.
  EXPECT_EQ(store.StoreInfoPlain(12, &state, &quality, &nfiq), -1);
  EXPECT_EQ(state, 7);
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(nfiq, 7);
  // None of the refused writes is counted anywhere.
  const StoreCounts none = store.StoreCount();
  EXPECT_EQ(none.plain + none.rolled + none.palms + none.fourFingers + none.thumbs + none.captured, 0);
}

TEST(ImageStore, StatesMoveFromSetToCapturedAndBackToEmpty) {
  AfisImageStore store;
  const auto image = Pattern(20, 30);
  ASSERT_EQ(store.StorePutPlain(6, image.data(), 20, 30, 44, 33), 0);
  EXPECT_EQ(Plain(store, 6), (SlotView{kSlotSet, 44, 33, 20, 30}));
  EXPECT_EQ(store.StoreGetSegment(6, nullptr, nullptr), -1) << "a caller's image was not cut from a slap";
  // Marking captured replaces quality 44 with 48 but keeps nfiq 33 and the 20x30 size.
  ASSERT_EQ(store.StoreMarkPlainCaptured(6, 48), 0);
  EXPECT_EQ(Plain(store, 6), (SlotView{kSlotCaptured, 48, 33, 20, 30}));
  const SegmentCorners corners{{1, 2, 3, 4}, {5, 6, 7, 8}};
  ASSERT_EQ(store.StoreSetSegment(6, corners, 1.25f), 0);
  SegmentCorners got;
  float angle = 0.0f;
  ASSERT_EQ(store.StoreGetSegment(6, &got, &angle), 0);
  EXPECT_EQ(got, corners);
  EXPECT_FLOAT_EQ(angle, 1.25f);
  // Setting the state to empty zeroes quality and nfiq, keeps the size and drops the segment set
  // above.
  ASSERT_EQ(store.StoreSetPlainState(6, kSlotEmpty, 0), 0);
  EXPECT_EQ(Plain(store, 6), (SlotView{kSlotEmpty, 0, 0, 20, 30}));
  EXPECT_EQ(store.StoreGetSegment(6, nullptr, nullptr), -1);

  ASSERT_EQ(store.StorePutOther(kBothThumbs, image.data(), 20, 30, 10, 20), 0);
  // A set state with quality 15 replaces quality 10 but keeps nfiq 20.
  ASSERT_EQ(store.StoreSetOtherState(kBothThumbs, kSlotSet, 15), 0);
  EXPECT_EQ(Other(store, kBothThumbs), (SlotView{kSlotSet, 15, 20, 20, 30}));
  ASSERT_EQ(store.StoreClearOther(kBothThumbs), 0);
  EXPECT_EQ(Other(store, kBothThumbs), (SlotView{kSlotEmpty, 0, 0, 20, 30}));
}

TEST(ImageStore, CountsFollowTheSlots) {
  AfisImageStore store;
  const auto image = Pattern(8, 8);
  store.StorePutPlain(0, image.data(), 8, 8, 1, 1);
  store.StorePutPlain(9, image.data(), 8, 8, 1, 1);
  store.StorePutOther(3, image.data(), 8, 8, 1, 1);
  store.StoreMarkOtherCaptured(3, 1);
  store.StorePutOther(kRightPalm, image.data(), 8, 8, 1, 1);
  store.StorePutOther(kBothThumbs, image.data(), 8, 8, 1, 1);
  store.StoreMarkOtherCaptured(kBothThumbs, 1);
  store.StorePutOther(kLeftFour, image.data(), 8, 8, 1, 1);
  store.StorePutOther(kRightFour, image.data(), 8, 8, 1, 1);
  // Expected: plain 2 (slots 0 and 9), rolled 1 (other slot 3), palms 1, fourFingers 2, thumbs 1,
  // and captured 2 for the two other slots marked captured (3 and both thumbs).
  const StoreCounts c = store.StoreCount();
  EXPECT_EQ(c.plain, 2);
  EXPECT_EQ(c.rolled, 1);
  EXPECT_EQ(c.palms, 1);
  EXPECT_EQ(c.fourFingers, 2);
  EXPECT_EQ(c.thumbs, 1);
  EXPECT_EQ(c.captured, 2);
}

}  // namespace
}  // namespace tg::enrollment
