#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_slap_tools.hpp"
#include "tg/enrollment/afis_device.hpp"

namespace tg::enrollment {
namespace {

using test::Box;
using test::FakeSlapTools;
using test::FakeSlapToolsScript;
using test::Pattern;

// A loader with scripted tools writing into its own store.
struct Loader {
  AfisImageStore store;
  std::vector<std::string> log;
  CAFISImageLoader device;
  explicit Loader(FakeSlapToolsScript script) : device(std::make_unique<FakeSlapTools>(std::move(script), &log)) {
    device.SetStore(&store);
  }
};

struct Plain {
  int state = 0, quality = 0, nfiq = 0, width = 0, height = 0;
};

Plain ReadPlain(const AfisImageStore& s, int k) {
  Plain p;
  s.StoreInfoPlain(k, &p.state, &p.quality, &p.nfiq);
  s.GetPlainSize(k, &p.width, &p.height);
  return p;
}

TEST(ImageLoader, WithoutAScannerNothingIsCaptured) {
  Loader l({});
  int finished = 0;
  EXPECT_EQ(l.device.Open(), 0);
  EXPECT_EQ(l.device.StartCapture(3, 0), -1);
  EXPECT_EQ(l.device.AcquireSync(3), -1);
  EXPECT_EQ(l.device.ForceCapture(), -1);
  EXPECT_EQ(l.device.PollCapture(&finished), -1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(l.device.AbortCapture(), 0);
  EXPECT_EQ(l.device.IsRollCapable(), 1);
  EXPECT_EQ(l.device.Close(), 0);
  CRealScanSDK other(std::make_unique<FakeSlapTools>(FakeSlapToolsScript{}));
  int contrast = 7;
  EXPECT_EQ(other.Open(), -1);
  EXPECT_EQ(other.EstimateContrast(nullptr, 0, 0, &contrast), -1);
  EXPECT_EQ(other.PollCapture(&finished), 0);
  EXPECT_EQ(finished, 1);
}

// The histogram estimate on images whose histograms are worked out here.
TEST(ImageLoader, ContrastEstimate) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int width, height, contrast;
  };
  const int w = 500, h = 100;  // 50,000 pixels: threshold t = 15, 2t = 30
  std::vector<uint8_t> uniform(size_t(w) * h, 128);
  std::vector<uint8_t> white(size_t(w) * h, 255);
  // Levels 50-149 with 400 pixels each and a background peak at 200: lo =
  // 50, hi = 200, k = 100 levels above 2t, so 100 / 150 * (150 / 250 * 100)
  // = 40.
  std::vector<uint8_t> ramp(size_t(w) * h, 200);
  for (int g = 50; g < 150; ++g) std::memset(ramp.data() + size_t(g - 50) * 400, g, 400);
  // Only 20 levels above 2t: no contrast.
  std::vector<uint8_t> narrow(size_t(w) * h, 200);
  for (int g = 50; g < 70; ++g) std::memset(narrow.data() + size_t(g - 50) * 400, g, 400);
  // Levels 0-249 with 150 pixels each and the peak at 250: k = 250 levels
  // over a span of 250: 100 and above gives 100.
  std::vector<uint8_t> full(size_t(w) * h, 250);
  for (int g = 0; g < 250; ++g) std::memset(full.data() + size_t(g) * 150, g, 150);
  const Case cases[] = {
      {"uniform grey", uniform, w, h, 0}, {"white", white, w, h, 0},        {"a ramp under a peak", ramp, w, h, 40},
      {"20 levels", narrow, w, h, 0},     {"every level", full, w, h, 100},
  };
  for (const Case& c : cases) {
    Loader l({});
    int contrast = -1;
    EXPECT_EQ(l.device.EstimateContrast(c.image.data(), c.width, c.height, &contrast), 0);
    EXPECT_EQ(contrast, c.contrast) << c.what;
  }
}

TEST(ImageLoader, CutsAreWidenedAndRounded) {
  struct Case {
    int width, height, cutWidth, cutHeight;
  };
  for (const Case c :
       {Case{200, 300, 248, 380}, Case{250, 400, 252, 400}, Case{252, 380, 252, 380}, Case{401, 500, 404, 500}}) {
    const FingerBox cut = CAFISImageLoader::WidenedCut(Box(500, 600, c.width, c.height));
    EXPECT_EQ(cut.width, c.cutWidth) << c.width << "x" << c.height;
    EXPECT_EQ(cut.height, c.cutHeight) << c.width << "x" << c.height;
    EXPECT_EQ(cut.x, 500);
    EXPECT_EQ(cut.y, 600);
  }
}

// A right-four slap: four fingers found go to 6, 7, 8, 9 in the order
// found; fewer go by the column of their centre, or by their place in the
// hand when the tools know it.
TEST(ImageLoader, SlapFingersGoToTheirSlots) {
  struct Case {
    const char* what;
    int position;
    std::vector<FingerBox> boxes;
    std::vector<int> fingers;      // the plain slot of each box
    std::vector<int> places = {};  // known to the tools
  };
  const Case cases[] = {
      {"four fingers in order",
       kRightFour,
       {Box(1300, 700, 260, 400), Box(200, 700, 260, 400), Box(600, 700, 260, 400), Box(1000, 700, 260, 400)},
       {6, 7, 8, 9}},
      {"three fingers by column",
       kRightFour,
       {Box(1000, 700, 260, 400), Box(150, 700, 260, 400), Box(1599, 700, 260, 400)},
       {8, 6, 9}},
      {"left four",
       kLeftFour,
       {Box(200, 700, 260, 400), Box(600, 700, 260, 400), Box(1000, 700, 260, 400), Box(1400, 700, 260, 400)},
       {0, 1, 2, 3}},
      {"one thumb on the right half", kBothThumbs, {Box(1200, 700, 260, 400)}, {kRightThumb}},
      // A hand closed into the left half, its middle and ring fingers in
      // prints left joined: the little finger is not stored as the middle.
      {"index and little by their places",
       kRightFour,
       {Box(150, 700, 260, 400), Box(600, 700, 260, 400)},
       {6, 9},
       {0, 3}},
  };
  for (const Case& c : cases) {
    test::FakeSlapToolsScript script = test::Script(61, 37, c.boxes);
    script.places = c.places;
    script.joined = c.places.empty() ? 0 : 4 - int(c.places.size());
    Loader l(script);
    // Earlier fingers of the slap are emptied first.
    const auto old = Pattern(10, 10);
    for (int k = 0; k < kFingerCount; ++k) l.store.StorePutPlain(k, old.data(), 10, 10, 5, 5);
    const auto slap = Pattern(1600, 1500);
    int found = -1;
    ASSERT_EQ(l.device.StoreMultiFinger(c.position, slap.data(), 1600, 1500, &found), 0) << c.what;
    EXPECT_EQ(found, int(c.boxes.size())) << c.what;
    std::vector<int> expectedState(kFingerCount, kSlotSet);
    const std::vector<int> ofSlap = c.position == kRightFour  ? std::vector<int>{6, 7, 8, 9}
                                    : c.position == kLeftFour ? std::vector<int>{0, 1, 2, 3}
                                                              : std::vector<int>{4, 5};
    for (int k : ofSlap) expectedState[k] = kSlotEmpty;
    for (int k : c.fingers) expectedState[k] = kSlotCaptured;
    for (int k = 0; k < kFingerCount; ++k)
      EXPECT_EQ(ReadPlain(l.store, k).state, expectedState[k]) << c.what << " finger " << k;
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      const int k = c.fingers[i];
      const FingerBox cut = CAFISImageLoader::WidenedCut(c.boxes[i]);
      const Plain p = ReadPlain(l.store, k);
      EXPECT_EQ(p.quality, 61) << c.what << " finger " << k;
      EXPECT_EQ(p.nfiq, 37) << c.what << " finger " << k;
      SegmentCorners corners;
      ASSERT_EQ(l.store.StoreGetSegment(k, &corners, nullptr), 0) << c.what << " finger " << k;
      EXPECT_EQ(corners.x[0], cut.x - cut.width / 2) << c.what << " finger " << k;
      // The stored cut is the widened box, clipped to the slap.
      const int left = std::max(0, cut.x - cut.width / 2), right = std::min(1600, cut.x - cut.width / 2 + cut.width);
      EXPECT_EQ(p.width, right - left) << c.what << " finger " << k;
      EXPECT_EQ(p.height, cut.height) << c.what << " finger " << k;
      int w = 0, h = 0;
      const uint8_t* stored = l.store.StoreGetPlain(k, &w, &h);
      const int top = cut.y - cut.height / 2;
      EXPECT_EQ(stored[0], slap[size_t(top) * 1600 + size_t(left)]) << c.what << " finger " << k;
    }
  }
}

TEST(ImageLoader, ASlapWithoutFingersStoresNone) {
  Loader l(test::Script(50, 20));
  const auto old = Pattern(10, 10);
  for (int k = 0; k < kFingerCount; ++k) l.store.StorePutPlain(k, old.data(), 10, 10, 5, 5);
  const auto slap = Pattern(1600, 1500);
  int found = -1;
  EXPECT_EQ(l.device.StoreMultiFinger(kLeftFour, slap.data(), 1600, 1500, &found), 0);
  EXPECT_EQ(found, 0);
  for (int k = 0; k < kFingerCount; ++k) EXPECT_EQ(ReadPlain(l.store, k).state, k <= 3 ? 0 : 1) << k;
}

// Single fingers: stored as they are up to 900 pixels a side, cut out of a
// larger frame otherwise; palms are never cut.
TEST(ImageLoader, SingleFingersAreCutOutOfLargeFrames) {
  struct Case {
    const char* what;
    int position, rolled, width, height;
    std::vector<FingerBox> boxes;
    bool plain;
    int storedWidth, storedHeight, left, top;  // where the stored image starts in the frame
  };
  const Case cases[] = {
      {"800 x 750 uncut", 6, 0, 800, 750, {}, true, 800, 750, 0, 0},
      {"900 x 900 uncut", 6, 0, 900, 900, {}, true, 900, 900, 0, 0},
      {"1000 x 900 without a finger: the centre", 6, 0, 1000, 900, {}, true, 900, 900, 50, 0},
      {"1000 x 1000 with a finger: the first box",
       2,
       0,
       1000,
       1000,
       {Box(300, 400, 200, 300), Box(700, 400, 300, 500)},
       true,
       248,
       380,
       176,
       210},
      {"rolled into the other half", 2, 1, 700, 600, {}, false, 700, 600, 0, 0},
      {"a palm stays whole", kLeftPalm, 0, 1600, 1500, {}, false, 1600, 1500, 0, 0},
      {"a palm captured rolled stays whole", kRightPalm, 1, 2000, 2000, {}, false, 2000, 2000, 0, 0},
  };
  for (const Case& c : cases) {
    Loader l(test::Script(44, 22, c.boxes));
    const auto frame = Pattern(c.width, c.height, 5);
    ASSERT_EQ(l.device.StoreSingleFinger(c.position, c.rolled, frame.data(), c.width, c.height), 0) << c.what;
    int state = 0, quality = 0, nfiq = 0, w = 0, h = 0;
    const uint8_t* stored = nullptr;
    if (c.plain) {
      l.store.StoreInfoPlain(c.position, &state, &quality, &nfiq);
      stored = l.store.StoreGetPlain(c.position, &w, &h);
      int otherState = -1;
      l.store.StoreInfoOther(c.position, &otherState, nullptr, nullptr);
      EXPECT_EQ(otherState, 0) << c.what;
    } else {
      l.store.StoreInfoOther(c.position, &state, &quality, &nfiq);
      stored = l.store.StoreGetOther(c.position, &w, &h);
      if (c.position < kFingerCount) {
        EXPECT_EQ(ReadPlain(l.store, c.position).state, 0) << c.what;
      }
    }
    EXPECT_EQ(state, kSlotCaptured) << c.what;
    EXPECT_EQ(quality, 44) << c.what;
    EXPECT_EQ(nfiq, 22) << c.what;
    EXPECT_EQ(w, c.storedWidth) << c.what;
    EXPECT_EQ(h, c.storedHeight) << c.what;
    EXPECT_EQ(stored[0], frame[size_t(c.top) * size_t(c.width) + size_t(c.left)]) << c.what;
    EXPECT_EQ(stored[size_t(w) * size_t(h) - 1],
              frame[size_t(c.top + h - 1) * size_t(c.width) + size_t(c.left + w - 1)])
        << c.what;
  }
}

// A capture too large for its slot is refused; the slot keeps what it had.
TEST(ImageLoader, ACaptureTooLargeForItsSlotIsRefused) {
  Loader l(test::Script(44, 22));
  const auto before = Pattern(10, 10);
  ASSERT_EQ(l.store.StorePutOther(kLeftPalm, before.data(), 10, 10, 3, 4), 0);
  const auto huge = Pattern(2751, 2750);
  EXPECT_EQ(l.device.StoreSingleFinger(kLeftPalm, 0, huge.data(), 2751, 2750), -1);
  int state = 0, w = 0, h = 0;
  l.store.StoreInfoOther(kLeftPalm, &state, nullptr, nullptr);
  l.store.GetOtherSize(kLeftPalm, &w, &h);
  EXPECT_EQ(state, kSlotSet);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  CAFISImageLoader noStore(std::make_unique<FakeSlapTools>(FakeSlapToolsScript{}));
  EXPECT_EQ(noStore.StoreSingleFinger(3, 0, before.data(), 10, 10), -1) << "no store set";
}

}  // namespace
}  // namespace tg::enrollment
