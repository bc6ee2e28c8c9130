// Pruning and learning on hand-made minutiae lists.
#include <gtest/gtest.h>

#include <vector>

#include "tg/sdk/templates/minutiae_edits.hpp"

namespace tg::sdk {
namespace {

using analysis::ExtractedMinutia;

ExtractedMinutia At(int x, int y, float quality) {
  ExtractedMinutia m{};
  m.kind = 1;
  m.x = int16_t(x);
  m.y = int16_t(y);
  m.quality = quality;
  return m;
}

std::vector<int> Xs(const std::vector<ExtractedMinutia>& m, int n) {
  std::vector<int> xs;
  for (int i = 0; i < n; ++i) xs.push_back(m[size_t(i)].x);
  return xs;
}

// Minutiae at x = 0, 1, 2, ... (y 0) with these qualities.
std::vector<ExtractedMinutia> Row(const std::vector<float>& qualities) {
  std::vector<ExtractedMinutia> m;
  for (size_t i = 0; i < qualities.size(); ++i) m.push_back(At(int(i), 0, qualities[i]));
  return m;
}

TEST(Pruning, QualityCutIsWhereTheCountFromTheTopReachesTheLimit) {
  struct Case {
    std::vector<float> qualities;
    int max;
    int cut;
  } cases[] = {
      {{200, 100, 150, 150, 50}, 3, 150},  // 200, then two at 150
      {{200, 100, 150, 150, 50}, 2, 150},  // reached inside the bin
      {{200, 100, 150, 150, 50}, 5, 50},
      {{200, 100, 150, 150, 50}, 6, 0},  // never reached
      {{254.6f, 254.4f}, 1, 255},        // qualities are rounded
      {{0, 0, 0}, 2, 0},
  };
  for (const Case& c : cases) {
    const std::vector<ExtractedMinutia> m = Row(c.qualities);
    EXPECT_EQ(Prune_QualityCut(m.data(), int(m.size()), c.max), c.cut) << "max " << c.max;
  }
}

TEST(Pruning, LowQualitiesGoFirstInTheirOrder) {
  // Ten at 100 and three below: the cut is 100 and the three go.
  std::vector<ExtractedMinutia> m = Row({100, 30, 100, 100, 100, 20, 100, 100, 100, 100, 100, 10, 100});
  const int n = Prune_Minutiae(m.data(), int(m.size()), 10);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(Xs(m, n), (std::vector<int>{0, 2, 3, 4, 6, 7, 8, 9, 10, 12}));
}

TEST(Pruning, ThenTheFarthestFromTheCentroid) {
  // Twelve of one quality on a row: centroid x = 66 / 12 = 5 (integer
  // mean); 11 is farthest (36), then 0 and 10 tie (25) and the later goes.
  std::vector<ExtractedMinutia> m = Row(std::vector<float>(12, 150.0f));
  const int n = Prune_Minutiae(m.data(), int(m.size()), 10);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(Xs(m, n), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Pruning, NothingChangesAtOrBelowTheLimit) {
  std::vector<ExtractedMinutia> m = Row({10, 20, 30});
  EXPECT_EQ(Prune_Minutiae(m.data(), 3, 10), 3);
  EXPECT_EQ(Prune_Minutiae(m.data(), 3, 3), 3);
  EXPECT_EQ(Xs(m, 3), (std::vector<int>{0, 1, 2}));
}

// Minutiae all on the centroid have no distance to tell them apart; the
// count still comes down to the limit.
TEST(Pruning, CoincidentMinutiaeStillComeDownToTheLimit) {
  std::vector<ExtractedMinutia> m(13, At(40, 40, 90.0f));
  for (size_t i = 0; i < m.size(); ++i) m[i].tag = uint8_t(i);
  const int n = Prune_Minutiae(m.data(), 13, 10);
  EXPECT_EQ(n, 10);
  EXPECT_EQ(m[0].tag, 3) << "the first ones go";
}

TEST(Learning, PairedRiseOthersFallZeroesGo) {
  std::vector<ExtractedMinutia> m = Row({250, 100, 10, 128, 30});
  const matcher::MinutiaPair pairs[] = {{0, 7}, {1, 3}, {9, 0} /* not a minutia of the view */};
  const int n = Learning_Update(m.data(), 5, pairs, 3, 10);  // step 25
  ASSERT_EQ(n, 4);
  EXPECT_EQ(Xs(m, n), (std::vector<int>{0, 1, 3, 4}));
  const float expected[] = {255, 125, 103, 5};
  for (int i = 0; i < n; ++i) EXPECT_EQ(m[size_t(i)].quality, expected[i]) << i;
}

TEST(Learning, StepTableAndLimits) {
  struct Case {
    float quality;
    bool paired;
    int stepPercent;
    float result;  // -1: removed
  } cases[] = {
      {230, true, 10, 255},                                                       // 255 exactly stays
      {231, true, 10, 255},                                                       // 256 becomes 255
      {25, false, 10, -1},                                                        // 0 goes
      {26, false, 10, 1},     {100, true, 0, 100},          {100, false, 1, 98},  // 255 / 100 = 2 (integer)
      {255, false, 100, -1},  {100, true, 2000000000, 255},                       // no overflow of the step
      {100, false, -10, 125},  // a negative step turns the update round
  };
  for (const Case& c : cases) {
    std::vector<ExtractedMinutia> m = Row({c.quality});
    const matcher::MinutiaPair pair{0, 0};
    const int n = Learning_Update(m.data(), 1, &pair, c.paired ? 1 : 0, c.stepPercent);
    if (c.result < 0) {
      EXPECT_EQ(n, 0) << c.quality << " " << c.stepPercent;
    } else {
      ASSERT_EQ(n, 1) << c.quality << " " << c.stepPercent;
      EXPECT_EQ(m[0].quality, c.result) << c.quality << " " << c.stepPercent;
    }
  }
}

}  // namespace
}  // namespace tg::sdk
