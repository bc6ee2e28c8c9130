#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rolled/roll.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::legacy {
namespace {

TEST(RollColumn, IsCarriedInTheLowBitsOfTheFirstSixteenPixels) {
  std::vector<uint8_t> image(20, 0x80);
  image[0] = 0x81;  // a low bit already set is cleared when the column's bit is 0
  Roll_WriteColumn(image.data(), 1234);
  // 1234 = bits 1, 4, 6, 7 and 10.
  const uint8_t expected[16] = {0x80, 0x81, 0x80, 0x80, 0x81, 0x80, 0x81, 0x81,
                                0x80, 0x80, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(image[size_t(i)], expected[i]) << "pixel " << i;
  EXPECT_EQ(image[16], 0x80);  // beyond the sixteen pixels nothing changes
  EXPECT_EQ(Roll_ReadColumn(image.data()), 1234);
}

// Worked by hand for a 600-column frame (half 300): in the first half the
// edge lags the finger by f sqrt(e / f) - e, in the second it leads it.
TEST(RollPredictEdge, LagsInTheFirstHalfLeadsInTheSecondAndStaysInTheFrame) {
  struct Case {
    int fingerColumn, direction, edge;
  };
  const Case cases[] = {
      {0, 1, 16},      // 2e - S < 0: edge at the finger's start, 16 ahead
      {150, 1, 103},   // S(150) = 300 sqrt(0.5) = 212.13; 2 * 150 - 212.13 = 87.87
      {300, 1, 316},   // half way: the middle, 16 ahead
      {330, 1, 410},   // 300 + S(30) = 300 + 94.87
      {375, 1, 465},   // 300 + S(75) = 300 + 300 * 0.4974681 (between the 0.2 and 0.3 entries)
      {600, 1, 600},   // clamped to the width
      {450, -1, 496},  // mirrored: 450 + (150 - 87.87) = 512.13, 16 back
      {225, -1, 134},  // mirrored second half: 300 - 149.24 = 150.76, 16 back
      {600, -1, 584},  // the start of a leftward roll
  };
  for (const Case& c : cases)
    EXPECT_EQ(Roll_PredictEdge(c.fingerColumn, 600, c.direction), c.edge)
        << "finger at " << c.fingerColumn << " rolling " << c.direction;
}

// One row of 12: composite 200, frame 100.
std::vector<int> BlendRow(int band, int oldColumn, int direction) {
  std::vector<uint8_t> composite(12, 200), frame(12, 100);
  Roll_BlendBand(composite.data(), frame.data(), 12, 1, band, oldColumn, direction);
  return {composite.begin(), composite.end()};
}

TEST(RollBlendBand, FadesFromTheOldEdgeToTheDarkerValueAndTakesItAheadOfTheBand) {
  EXPECT_EQ(BlendRow(4, 4, 1), (std::vector<int>{200, 200, 200, 200, 200, 175, 150, 125, 100, 100, 100, 100}));
  EXPECT_EQ(BlendRow(4, 8, -1), (std::vector<int>{100, 100, 100, 100, 100, 125, 150, 175, 200, 200, 200, 200}));
  // A band reaching past the last column ends at it.
  EXPECT_EQ(BlendRow(10, 8, 1), (std::vector<int>{200, 200, 200, 200, 200, 200, 200, 200, 200, 166, 133, 100}));
  // An edge already at the frame's end: only the last column is ahead.
  EXPECT_EQ(BlendRow(4, 12, 1), (std::vector<int>{200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 100}));
}

TEST(RollMinMerge, TakesTheCompositeBehindTheEdgeAndTheDarkerAhead) {
  struct Case {
    int column, direction;
    std::vector<int> row;
  };
  // composite 50 / 250 alternating, frame 150.
  const Case cases[] = {
      {3, 1, {50, 250, 50, 150, 50, 150}},
      {3, -1, {50, 150, 50, 250, 50, 250}},
      {3, 0, {50, 150, 50, 150, 50, 150}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> composite = {50, 250, 50, 250, 50, 250}, frame(6, 150);
    Roll_MinMerge(frame.data(), composite.data(), 6, 1, c.column, c.direction);
    EXPECT_EQ(std::vector<int>(frame.begin(), frame.end()), c.row) << "direction " << c.direction;
  }
}

// The merge on 600 x 4 frames: composite 200, frame 100, so every merged
// column shows how it was merged.
class RollMerge : public testing::Test {
 protected:
  static constexpr int kWidth = 600, kHeight = 4;
  RollState state;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kWidth * kHeight, 100);

  void SetUp() override { Roll_Start(state); }
  void Rolling(int column, int direction) {
    std::fill_n(state.composite.begin(), kWidth * kHeight, 200);
    state.column = column;
    state.direction = direction;
  }
  int Merge(int fingerColumn, int presence) {
    return Roll_MergeMeasured(state, frame.data(), kWidth, kHeight, fingerColumn, presence);
  }
  // The composite's first row, as runs of (first column, level).
  std::vector<std::pair<int, int>> Runs() const {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < kWidth; ++x)
      if (runs.empty() || runs.back().second != state.composite[size_t(x)])
        runs.emplace_back(x, state.composite[size_t(x)]);
    return runs;
  }
};

TEST_F(RollMerge, StartsWhenTheFingerLeavesTheMiddleHalf) {
  struct Case {
    int fingerColumn, presence, direction, column;
    bool copied;
  };
  const Case cases[] = {
      {120, 50, 1, 0, true},     // 0.2 w: rolling towards higher columns from column 0
      {480, 50, -1, 599, true},  // 0.8 w: towards lower columns from the last column
      {180, 50, 0, 0, false},    // 0.3 w: |0.3 w - 0.5 w| < w / 4
      {150, 50, 1, 0, true},     // exactly w / 4 from the middle starts
      {120, 7, 1, 0, true},      // presence 7 is enough
      {120, 6, 0, 0, false},     // presence 6 is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "finger at " << c.fingerColumn << " presence " << c.presence);
    Roll_Start(state);
    ASSERT_EQ(Merge(c.fingerColumn, c.presence), 0);
    EXPECT_EQ(state.direction, c.direction);
    EXPECT_EQ(state.column, c.column);
    EXPECT_EQ(state.contrast, c.presence);
    EXPECT_EQ(state.composite[0], c.copied ? 100 : 255);
  }
}

TEST_F(RollMerge, AdvancesTheEdgeOnlyWhenThePredictionMovesFarEnoughAhead) {
  // A finger at 330 predicts the edge at 410 (see the prediction's cases).
  struct Case {
    int column;
    int newColumn;
    std::vector<std::pair<int, int>> runs;
  };
  const Case cases[] = {
      // 30 columns ahead: a band of w / 60 = 10 columns, the darker value ahead of it.
      {380,
       410,
       {{0, 200},
        {381, 190},
        {382, 180},
        {383, 170},
        {384, 160},
        {385, 150},
        {386, 140},
        {387, 130},
        {388, 120},
        {389, 110},
        {390, 100}}},
      // 11 ahead: the band is the whole advance.
      {399,
       410,
       {{0, 200},
        {400, 190},
        {401, 181},
        {402, 172},
        {403, 163},
        {404, 154},
        {405, 145},
        {406, 136},
        {407, 127},
        {408, 118},
        {409, 109},
        {410, 100}}},
      {400, 400, {{0, 200}}},  // 10 ahead: not more than w / 60, nothing merged
      {420, 420, {{0, 200}}},  // the prediction is behind the edge
      // An edge still at its start merges the whole frame and moves half way.
      {0, 205, {{0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge at " << c.column);
    Rolling(c.column, 1);
    ASSERT_EQ(Merge(330, 50), 0);
    EXPECT_EQ(state.column, c.newColumn);
    EXPECT_EQ(Runs(), c.runs);
  }
}

TEST_F(RollMerge, RefusesFramesLargerThanTheComposite) {
  EXPECT_EQ(Roll_MergeMeasured(state, frame.data(), 3000, 2001, 100, 50), 108);
  EXPECT_EQ(state.direction, 0);
  RollState never;
  EXPECT_EQ(Roll_MergeMeasured(never, frame.data(), kWidth, kHeight, 100, 50), 108);
}

}  // namespace
}  // namespace tg::legacy

namespace tg::legacy {
namespace {

// A finger rolled across the platen: the rolled-out print lies still on the
// platen and a band of contact moves across it. Every frame shows the print
// inside the band and the empty platen (240) outside.
class SimulatedRoll : public testing::Test {
 protected:
  static constexpr int kWidth = 872, kHeight = 560;  // a family-3 sensor
  static constexpr int kBandHalf = 160;

  static const GreyImage& Print() {
    static const GreyImage print = [] {
      sim::FingerParams finger;
      finger.seed = 31;
      finger.widthMm = 40;
      finger.heightMm = 28;
      sim::ImpressionParams imp;
      imp.width = kWidth;
      imp.height = kHeight;
      imp.background = 240;
      return sim::Print_Render(sim::Finger_Create(finger), imp).image;
    }();
    return print;
  }
  // slip: the finger has slid this many columns on the platen.
  static std::vector<uint8_t> Frame(int centre, int slip = 0) {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight, 240);
    for (int y = 0; y < kHeight; ++y)
      for (int x = std::max(0, centre - kBandHalf); x < std::min(kWidth, centre + kBandHalf); ++x)
        frame[size_t(y) * kWidth + x] = Print().At(std::clamp(x - slip, 0, kWidth - 1), y);
    return frame;
  }
  // A finger that slips changes nothing the roll has passed.
  static void ExpectFrozenBehindTheEdge(const RollState& state, const std::vector<uint8_t>& slipped) {
    RollState probe = state;
    ASSERT_EQ(Roll_MergeFrame(probe, slipped.data(), kWidth, kHeight), 0);
    ASSERT_NE(probe.column, state.column) << "the slipped frame was not merged";
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (state.direction * (x - state.column) < 0) {
          ASSERT_EQ(probe.composite[size_t(y) * kWidth + x], state.composite[size_t(y) * kWidth + x])
              << "column " << x << " row " << y << " behind the edge at " << state.column;
        }
  }
  // Columns where the composite shows ridges: some pixel darker than 150.
  static std::pair<int, int> RidgeSpan(const uint8_t* image) {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x)
      for (int y = 0; y < kHeight; ++y)
        if (image[size_t(y) * kWidth + x] < 150) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
};

TEST_F(SimulatedRoll, TheFingerColumnFollowsTheContactBand) {
  for (int centre : {300, 436, 570}) {
    const std::vector<uint8_t> frame = Frame(centre);
    int presence = 0, column = 0;
    ASSERT_EQ(Roll_FingerColumn(frame.data(), kWidth, kHeight, 16, &presence, &column), 0);
    EXPECT_NEAR(column, centre, 32) << "band at " << centre;
    EXPECT_GE(presence, kRollMinPresence);
  }
  const std::vector<uint8_t> empty(size_t(kWidth) * kHeight, 240);
  int presence = 5, column = 5;
  EXPECT_EQ(Roll_FingerColumn(empty.data(), kWidth, kHeight, 16, &presence, &column), -1);
  EXPECT_EQ(presence, 0);
  EXPECT_EQ(column, 0);
}

TEST_F(SimulatedRoll, TheRolledImageIsCorrectedWithTheEdgeWrittenAtTheOutputScale) {
  OpticsParams optics;
  ASSERT_EQ(Optics_FromModelTable(11, kWidth, kHeight, 3, &optics), 0);
  ScannerIdentity identity;
  identity.family = 3;
  identity.valid = 1;
  OpticsState warps;
  ASSERT_EQ(Optics_EnsureWarps(warps, optics, identity), 0);

  RollState state;
  Roll_Start(state);
  std::vector<uint8_t> frame = Frame(300);
  std::copy(frame.begin(), frame.end(), state.composite.begin());
  state.column = 436;
  state.direction = 1;
  struct Case {
    int contrast;
    uint8_t frameLevel;  // the last frame: flat at this level
    int centreLevel;     // what the corrected image shows right of the edge, away from the print
  };
  for (const Case& c : {Case{6, 90, 90}, Case{5, 90, 240}}) {
    SCOPED_TRACE(testing::Message() << "contrast " << c.contrast);
    state.contrast = c.contrast;
    std::vector<uint8_t> last(frame.size(), c.frameLevel);
    int width = 0, height = 0;
    ASSERT_EQ(Roll_RolledImage(state, warps, last.data(), kWidth, kHeight, nullptr, &width, &height), 0);
    ASSERT_EQ(width, 500);
    ASSERT_EQ(height, 500);
    std::vector<uint8_t> out(size_t(width) * height);
    ASSERT_EQ(Roll_RolledImage(state, warps, last.data(), kWidth, kHeight, out.data(), &width, &height), 0);
    EXPECT_EQ(Roll_ReadColumn(out.data()), 500 * 436 / kWidth);
    EXPECT_EQ(out[size_t(250) * width + 480], c.centreLevel);
  }
  std::vector<uint8_t> wrongSize(100 * 100, 0);
  int width = 0, height = 0;
  EXPECT_EQ(Roll_RolledImage(state, warps, wrongSize.data(), 100, 100, nullptr, &width, &height),
            6);  // no warp for that size
}

TEST_F(SimulatedRoll, ARollComposesThePrintItCrossed) {
  struct Case {
    int from, to;
    int direction;
  };
  for (const Case& c : {Case{150, 722, 1}, Case{722, 150, -1}}) {
    SCOPED_TRACE(testing::Message() << "rolling from " << c.from << " to " << c.to);
    RollState state;
    Roll_Start(state);
    const int frames = 24;
    int lastColumn = -1;
    for (int k = 0; k <= frames; ++k) {
      const int centre = c.from + (c.to - c.from) * k / frames;
      if (k == frames / 2) ExpectFrozenBehindTheEdge(state, Frame(centre, 5));
      const std::vector<uint8_t> frame = Frame(centre);
      ASSERT_EQ(Roll_MergeFrame(state, frame.data(), kWidth, kHeight), 0);
      ASSERT_EQ(state.direction, c.direction) << "frame " << k;
      if (k > 0) {
        EXPECT_GE(c.direction * (state.column - lastColumn), 0) << "the edge went back at frame " << k;
      }
      lastColumn = state.column;
    }
    // The composite shows the print over the whole roll, far wider than one frame.
    const auto [first, last] = RidgeSpan(state.composite.data());
    const auto [printFirst, printLast] = RidgeSpan(Print().pixels.data());
    EXPECT_LE(first, std::max(printFirst, 150 - kBandHalf) + 16);
    EXPECT_GE(last, std::min(printLast, 722 + kBandHalf) - 16);
    // Where the finger rolled, the composite is the print itself, not a smear.
    int differing = 0, compared = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 200; x < 672; ++x, ++compared)
        differing += std::abs(state.composite[size_t(y) * kWidth + x] - Print().At(x, y)) > 2;
    EXPECT_LT(differing, compared / 100) << differing << " of " << compared << " pixels differ from the print";
  }
}

}  // namespace
}  // namespace tg::legacy
