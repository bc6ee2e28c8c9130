// The finger search on hand-drawn block maps at 500 ppi: L = 20, K = 40,
// N = 93, blobs of 801 to 4,323 blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tg/finder/finger_finder.hpp"

namespace tg::finder {
namespace {

struct BlockMap {
  int cols, rows;
  std::vector<uint8_t> energy, mean;
  BlockMap(int c, int r) : cols(c), rows(r), energy(size_t(c) * r, 0), mean(size_t(c) * r, 250) {}
  // A filled ellipse of energy 100 and mean grey 90 (semi-axes in blocks).
  void Ellipse(int cx, int cy, double a, double b, double tilt = 0.0) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const double dx = c - cx, dy = r - cy;
        const double u = dx * std::cos(tilt) + dy * std::sin(tilt), v = -dx * std::sin(tilt) + dy * std::cos(tilt);
        if ((u / a) * (u / a) + (v / b) * (v / b) <= 1.0) Set(c, r, 100, 90);
      }
  }
  void Set(int c, int r, uint8_t e, uint8_t m) {
    energy[size_t(r) * cols + c] = e;
    mean[size_t(r) * cols + c] = m;
  }
};

struct Found {
  int count = -1;
  FingerBoxes boxes{};
};

Found Find(const BlockMap& m, int ppi = 500, AlignedPart keep = AlignedPart::Lower) {
  static auto finder = FingerFinder_New();
  Found f;
  Seg_FindFingers(*finder, m.energy.data(), m.mean.data(), m.cols, m.rows, ppi, f.count, f.boxes, keep);
  return f;
}

TEST(UnionLabels, ABlobIsNamedByItsLargestLabel) {
  // A U: the two arms start with labels 1 and 2 and meet at the bottom; a
  // diagonal step joins label 3 to them too.
  BlockMap m(9, 6);
  for (int r = 0; r < 5; ++r) {
    m.Set(1, r, 50, 0);
    m.Set(5, r, 50, 0);
  }
  for (int c = 1; c <= 5; ++c) m.Set(c, 5, 50, 0);
  m.Set(7, 0, 50, 0);
  m.Set(6, 1, 50, 0);
  auto finder = FingerFinder_New();
  ASSERT_TRUE(finder);
  EXPECT_EQ(Seg_LabelBlocks(*finder, m.energy.data(), m.cols, m.rows), 3);
  for (size_t k = 0; k < m.energy.size(); ++k) EXPECT_EQ(finder->labels[k], m.energy[k] ? 3 : 0) << "block " << k;
}

TEST(UnionLabels, ParentsOnlyPointUpward) {
  std::vector<int32_t> parent = {0, 1, 2, 3, 4, 5, 6};
  Seg_UnionLabels(parent.data(), 5, 2);  // 2 -> 5
  Seg_UnionLabels(parent.data(), 1, 3);  // 1 -> 3
  Seg_UnionLabels(parent.data(), 2, 3);  // 2's root 5 is larger: 3 -> 5
  Seg_UnionLabels(parent.data(), 6, 1);  // 1 -> 3 -> 5 -> 6
  const std::vector<int32_t> expected = {0, 3, 5, 5, 4, 6, 6};
  EXPECT_EQ(parent, expected);
}

TEST(FindFingers, OneUprightFinger) {
  BlockMap m(100, 100);
  m.Ellipse(50, 50, 14, 35);
  const Found f = Find(m);
  ASSERT_EQ(f.count, 1);
  const FingerBox& b = f.boxes[0];
  EXPECT_NEAR(b.angle, 1.5708f, 0.01f);
  EXPECT_NEAR(b.x, 8 * 50 + 24, 8);
  EXPECT_EQ(b.meanGrey, 90);
  EXPECT_EQ(b.meanEnergy, 100);
  // The minor axis of a filled ellipse is about twice its semi-axis, plus
  // one; the major one is held to twice the minor around the finger's lower
  // end (block row 85), so the top of the blob is left out.
  EXPECT_NEAR(b.minor, 8 * 29, 8);
  EXPECT_LT(b.major, 8 * 70);
  const int bottom = b.y + b.height / 2;
  EXPECT_NEAR(bottom, 8 * 85 + 24, 8);
}

TEST(FindFingers, BlobsOutsideTheSizeWindowAreNoFingers) {
  struct Case {
    const char* name;
    double a, b;
  } cases[] = {{"too few blocks", 10, 22}, {"too short", 40, 19}, {"too many blocks", 40, 40}};
  for (const Case& c : cases) {
    BlockMap m(100, 100);
    m.Ellipse(50, 50, c.a, c.b);
    EXPECT_EQ(Find(m).count, 0) << c.name;
  }
}

TEST(FindFingers, SideBySideFingersComeLeftToRight) {
  BlockMap m(120, 100);
  m.Ellipse(85, 45, 14, 35);  // higher up: labelled first
  m.Ellipse(30, 52, 14, 35);
  const Found f = Find(m);
  ASSERT_EQ(f.count, 2);
  EXPECT_LT(f.boxes[0].x, f.boxes[1].x);
  EXPECT_NEAR(f.boxes[0].x, 8 * 30 + 24, 8);
}

TEST(FindFingers, ACreaseKeepsTheLowerPart) {
  // One finger split across: both parts lie on the lower part's axis.
  BlockMap m(100, 110);
  m.Ellipse(50, 27, 14, 23);
  m.Ellipse(50, 77, 14, 23);
  const Found f = Find(m);
  ASSERT_EQ(f.count, 1);
  EXPECT_NEAR(f.boxes[0].y, 8 * 77 + 8, 8 * 6);
}

TEST(FindFingers, ACreaseKeepsTheUpperPartWhenAsked) {
  // The same finger with its parts in either labelling order.
  for (const bool upperFirst : {true, false}) {
    BlockMap m(100, 110);
    m.Ellipse(upperFirst ? 50 : 51, 27, 14, 23);
    m.Ellipse(upperFirst ? 51 : 50, 77, 14, 23);
    const Found f = Find(m, 500, AlignedPart::Upper);
    ASSERT_EQ(f.count, 1) << upperFirst;
    EXPECT_NEAR(f.boxes[0].y, 8 * 27 + 8, 8 * 6) << upperFirst;
  }
}

TEST(FindFingers, FiveFingersKeepTheFirstFourInLabelOrder) {
  BlockMap m(170, 100);
  const int xs[5] = {150, 20, 115, 50, 85};  // labelled in this order
  for (int i = 0; i < 5; ++i) m.Ellipse(xs[i], 37 + 2 * i, 14, 35);
  const Found f = Find(m);
  ASSERT_EQ(f.count, 4);
  const int expected[4] = {20, 50, 115, 150};  // the one at 85 comes last and goes
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.boxes[size_t(i)].x, 8 * expected[i] + 24, 16) << "finger " << i;
}

TEST(FindFingers, TiltedFingerGivesItsAngle) {
  BlockMap m(120, 120);
  m.Ellipse(60, 60, 35, 14, 0.6);  // major axis 0.6 rad below the x axis
  const Found f = Find(m);
  ASSERT_EQ(f.count, 1);
  EXPECT_NEAR(f.boxes[0].angle, 0.6f, 0.05f);
}

TEST(FindFingers, SmallImagesFallBackToTheOutline) {
  // A 25 x 30 rectangle (750 blocks, no candidate) on a 40 x 50 grid; the
  // trace gives rows 8-41 with row 9 widest, columns 9-31.
  for (uint8_t grey : {100, 250}) {
    BlockMap m(40, 50);
    for (int r = 10; r <= 39; ++r)
      for (int c = 8; c <= 32; ++c) m.Set(c, r, 100, grey);
    const Found f = Find(m);
    if (grey == 250) {
      EXPECT_EQ(f.count, 0) << "too few blocks darker than 240";
      continue;
    }
    ASSERT_EQ(f.count, 1);
    const FingerBox& b = f.boxes[0];
    EXPECT_EQ(b.x, 4 * (9 + 31) + 16);
    EXPECT_EQ(b.y, 4 * (8 + 41) + 16);
    EXPECT_EQ(b.width, 8 * 22 + 24);
    EXPECT_EQ(b.height, 8 * 33 + 24);
    EXPECT_FLOAT_EQ(b.angle, 1.57f);
    EXPECT_EQ(b.major, 144);
    EXPECT_EQ(b.minor, 100);
    EXPECT_EQ(b.meanGrey, 100);
    EXPECT_EQ(b.meanEnergy, 0);
  }
}

TEST(FindFingers, RefusesGridsAboveItsLimit) {
  BlockMap m(300, 201);  // 60,300 blocks
  m.Ellipse(50, 50, 14, 35);
  EXPECT_EQ(Find(m).count, 0);
}

int CountSideBySide(const BlockMap& m) {
  static auto finder = FingerFinder_New();
  return Seg_CountSideBySide(*finder, m.energy.data(), m.cols, m.rows, 500);
}

// A print 53 blocks wide (columns 5-57) whose columns 28-33 are changed
// between two rows: left without ridge, quiet or weak.
BlockMap WidePrint(int patchTop, int patchBottom, uint8_t patchEnergy) {
  BlockMap m(64, 40);
  m.Ellipse(31, 20, 26, 18);
  for (int r = patchTop; r <= patchBottom; ++r)
    for (int c = 28; c <= 33; ++c)
      if (m.energy[size_t(r) * m.cols + c]) m.Set(c, r, patchEnergy, 90);
  return m;
}

TEST(CountSideBySide, PrintsApartOrTouching) {
  // At 500 ppi a print needs 20 columns of ridge and 400 ridge blocks.
  struct Case {
    const char* name;
    BlockMap map;
    int prints;
  };
  auto fingers = [](std::vector<int> xs) {
    BlockMap m(110, 44);
    for (int x : xs) m.Ellipse(x, 22, 12, 18);
    return m;
  };
  BlockMap smudged = fingers({30});
  for (int r = 10; r < 34; ++r)
    for (int c = 60; c < 66; ++c) smudged.Set(c, r, 100, 90);
  BlockMap partial = fingers({30});
  partial.Ellipse(70, 22, 10, 10);  // 21 columns, about 320 blocks
  Case cases[] = {
      {"no ridge", BlockMap(110, 44), 0},
      {"one print", fingers({40}), 1},
      {"two prints apart", fingers({20, 60}), 2},
      {"four prints touching, joined into one blob", fingers({14, 37, 60, 83}), 4},
      {"a print and a narrow smudge", smudged, 1},
      {"a print and a small partial one", partial, 1},
      {"a quiet patch inside one print", WidePrint(8, 32, 10), 1},
      {"a weak band down one print", WidePrint(0, 39, 30), 1},
      {"a notch in the top of one print", WidePrint(0, 12, 0), 1},
      {"two prints, a grid above the limit",
       [] {
         BlockMap m(300, 201);  // 60,300 blocks
         m.Ellipse(50, 50, 12, 18);
         m.Ellipse(100, 50, 12, 18);
         return m;
       }(),
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountSideBySide(c.map), c.prints) << c.name;
}

// The box a limit leaves against the expected one, field by field.
void ExpectLimitedBox(const FingerBox& got, const FingerBox& want, const char* name) {
  EXPECT_EQ(got.x, want.x) << name;
  EXPECT_EQ(got.y, want.y) << name;
  EXPECT_EQ(got.width, want.width) << name;
  EXPECT_EQ(got.height, want.height) << name;
  EXPECT_EQ(got.major, want.major) << name;
  EXPECT_EQ(got.minor, want.minor) << name;
}

TEST(LimitFingerBox, CapsTheAxesAndKeepsTheAlignedEnd) {
  struct Case {
    const char* name;
    AlignedPart keep;
    FingerBox in;
    FingerBox out;
  } cases[] = {
      {"long upright finger",
       AlignedPart::Lower,
       {.x = 50, .y = 50, .width = 33, .height = 70, .angle = 1.5707964f, .major = 70, .minor = 29},
       {.x = 50, .y = 56, .width = 29, .height = 58, .angle = 1.5707964f, .major = 58, .minor = 29}},
      {"wide finger: minor capped at 93",
       AlignedPart::Lower,
       {.x = 50, .y = 50, .width = 130, .height = 150, .angle = 1.5707964f, .major = 150, .minor = 120},
       {.x = 50, .y = 50, .width = 93, .height = 150, .angle = 1.5707964f, .major = 150, .minor = 93}},
      {"lying finger moves sideways",
       AlignedPart::Lower,
       {.x = 50, .y = 50, .width = 70, .height = 30, .angle = 0.0f, .major = 70, .minor = 29},
       {.x = 62, .y = 50, .width = 58, .height = 29, .angle = 0.0f, .major = 58, .minor = 29}},
      // Top edge 50 - 35 = 15; 12 blocks go, so the centre is 15 + 58 / 2.
      {"upper part of a long upright finger",
       AlignedPart::Upper,
       {.x = 50, .y = 50, .width = 33, .height = 70, .angle = 1.5707964f, .major = 70, .minor = 29},
       {.x = 50, .y = 44, .width = 29, .height = 58, .angle = 1.5707964f, .major = 58, .minor = 29}},
      // Top edge 40 - 35 = 5; 15 go, 55 rows remain: centre 5 + 27.5, rounded up.
      {"upper part, odd height left",
       AlignedPart::Upper,
       {.x = 20, .y = 40, .width = 33, .height = 70, .angle = 1.5707964f, .major = 71, .minor = 28},
       {.x = 20, .y = 33, .width = 28, .height = 56, .angle = 1.5707964f, .major = 56, .minor = 28}},
  };
  for (const Case& c : cases) {
    FingerBox b = c.in;
    Seg_LimitFingerBox(b, 500, c.keep);
    ExpectLimitedBox(b, c.out, c.name);
  }
}

}  // namespace
}  // namespace tg::finder
