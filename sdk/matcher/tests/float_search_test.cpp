// The shortcuts of the floating-point matcher's search against what they
// stand for: rounding without the library call, the next float up, the
// direction sectors that stand in for the exact turn tests, and the side
// cache kept only for the same list.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "float_internal.hpp"
#include "float_lanes.hpp"
#include "synthetic_sets.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/int_math.hpp"

namespace tg::matcher {
namespace {

using flt::NeighbourRow;
using flt::SectorSpan;

// The floats within `ulps` steps of v, both ways.
std::vector<float> Around(float v, int ulps) {
  std::vector<float> out{v};
  float up = v, down = v;
  for (int k = 0; k < ulps; ++k) {
    up = std::nextafter(up, std::numeric_limits<float>::infinity());
    down = std::nextafter(down, -std::numeric_limits<float>::infinity());
    out.push_back(up);
    out.push_back(down);
  }
  return out;
}

TEST(FloatSearch, RoundingMatchesTheLibrary) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // Zeros, halves, both sides of 2^22 (where the shortcut hands over) and 2^23, beyond int, not numbers.
  std::vector<float> values = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -2.5f, 4194303.5f, 4194304.0f, -4194304.5f};
  for (float v : {8388609.0f, 3e9f, -3e9f, 1e20f, kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN()})
    values.push_back(v);
  for (int k = -1000; k <= 1000; ++k)
    for (float v : Around(float(k) + 0.5f, 3)) values.push_back(v);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> wide(-5e6f, 5e6f), narrow(-200.0f, 200.0f);
  for (int k = 0; k < 200000; ++k) values.push_back(k % 2 ? wide(rng) : narrow(rng));
  for (float v : values) ASSERT_EQ(flt::Round_HalfAway(v), int(std::lround(v))) << v;
}

TEST(FloatSearch, DegreesMatchTheEngine) {
  // Around every half degree, where the rounding turns, and anywhere on the circle.
  for (int k = -400; k <= 400; ++k)
    for (float v : Around((float(k) + 0.5f) * analysis::kPi / 180.0f, 256))
      ASSERT_EQ(flt::Degrees_Of(v), analysis::Ang_ToDegrees(v)) << v;
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> turn(-7.0f, 7.0f);
  for (int k = 0; k < 200000; ++k) {
    const float v = turn(rng);
    ASSERT_EQ(flt::Degrees_Of(v), analysis::Ang_ToDegrees(v)) << v;
  }
}

TEST(FloatSearch, NextFloatUpMatchesTheLibrary) {
  constexpr float kToward = 3.4e38f;
  std::vector<float> values = {0.0f,
                               -0.0f,
                               std::numeric_limits<float>::denorm_min(),
                               1.0f,
                               225.0f,
                               1e30f,
                               std::nextafter(kToward, 0.0f),
                               kToward,
                               3.40282e38f,
                               std::numeric_limits<float>::infinity(),
                               -1.0f};
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> squares(0.0f, 4e6f);
  for (int k = 0; k < 100000; ++k) values.push_back(squares(rng));
  for (float v : values) {
    const float expected = std::nextafter(v, kToward);
    ASSERT_EQ(std::bit_cast<uint32_t>(flt::Float_NextUp(v, kToward)), std::bit_cast<uint32_t>(expected)) << v;
  }
}

// A row with one entry per sector, entry k in sector k at squared length 1.
struct SectorRow {
  uint8_t start[kSectors + 1];
  uint8_t position[kSectors];
  float dist2[kSectors];
  float direction[kSectors];
  SectorRow() {
    for (int k = 0; k <= kSectors; ++k) start[k] = uint8_t(k);
    for (int k = 0; k < kSectors; ++k) position[k] = uint8_t(k), direction[k] = 0.0f;
    std::fill(std::begin(dist2), std::end(dist2), 1.0f);
  }
  NeighbourRow Row() const { return {start, position, dist2, direction}; }
  // How often each sector of the span is visited.
  std::vector<int> Visits(SectorSpan span) const {
    uint8_t entries[kSectors + 1], tags[kSectors + 1];  // written one past the last
    const int n = flt::Row_Collect(Row(), span, 0.0f, 2.0f, entries, tags, 0);
    std::vector<int> visits(kSectors, 0);
    for (int k = 0; k < n; ++k) ++visits[entries[k]];
    return visits;
  }
};

// A direction the engine gives a segment between two random points.
float RandomDirection(std::mt19937& rng) {
  std::uniform_int_distribution<int> c(-400, 400);
  return Directions_Between(c(rng), c(rng), c(rng), c(rng)).forward;
}

TEST(FloatSearch, SectorSpansHoldEveryTurnTheTestsAccept) {
  const SectorRow row;
  std::mt19937 rng(14);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr float kRange = 0.349f;  // the vote's turn range
  int accepted = 0;
  for (int k = 0; k < 300000; ++k) {
    const float dirR = RandomDirection(rng), dirS = RandomDirection(rng);
    const float phi = flt::WrapTurn(dirS - dirR);
    // The vote: a turn within the range.
    if (phi >= -kRange && phi < kRange) {
      ++accepted;
      ASSERT_EQ(row.Visits(flt::Sectors_Around(dirR, kRange))[size_t(flt::Sector_Of(dirS))], 1) << dirR << " " << dirS;
    }
    // The consistency test: (phi - rotation)^2 x drr at most miss2.
    const float rotation = (unit(rng) * 2.0f - 1.0f) * kRange;
    const float drr = 1.0f + unit(rng) * 40000.0f, miss2 = 225.0f;
    const float dr = phi - rotation;
    if (!(dr * dr * drr > miss2)) {
      const SectorSpan span = flt::Sectors_Around(dirR + rotation, std::sqrt(miss2 / drr) * 1.0001f);
      ASSERT_EQ(row.Visits(span)[size_t(flt::Sector_Of(dirS))], 1) << dirR << " " << dirS << " " << rotation;
    }
  }
  EXPECT_GT(accepted, 10000);
}

TEST(FloatSearch, SpansVisitEverySectorAtMostOnce) {
  const SectorRow row;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Wide, shifted a turn either way, across sector 0, or not a number: never a sector twice.
  for (const auto& [centre, half] : std::vector<std::pair<float, float>>{{1.0f, 3.1f},
                                                                         {1.0f, 3.2f},
                                                                         {0.0f, 0.3f},
                                                                         {6.28f, 0.3f},
                                                                         {-6.0f, 0.2f},
                                                                         {12.0f, 0.2f},
                                                                         {-0.1f, 0.05f},
                                                                         {25.0f, 0.1f},
                                                                         {-25.0f, 0.1f},
                                                                         {nan, 0.1f},
                                                                         {1.0f, nan},
                                                                         {1.0f, 1e30f}}) {
    for (int visits : row.Visits(flt::Sectors_Around(centre, half))) ASSERT_LE(visits, 1) << centre << " " << half;
  }
  // Every sector once for a span wider than a turn or beyond the shifted range.
  for (const float centre : {nan, 40.0f}) {
    for (int visits : row.Visits(flt::Sectors_Around(centre, 0.1f))) EXPECT_EQ(visits, 1) << centre;
  }
  for (int visits : row.Visits(flt::Sectors_Around(2.0f, 4.0f))) EXPECT_EQ(visits, 1);
}

TEST(SideCache, KeptOnlyForTheSameList) {
  testing::Context context;
  testing::FillContext(context, testing::RandomFinger(5, 30, 170.0, 240.0, 12.0), 456, 640);
  auto list = std::make_unique<MatchList>();
  auto cache = std::make_unique<SideCache>();
  List_Build(*list, *context, 228, 320);
  EXPECT_FALSE(SideCache_Bind(*cache, *list)) << "nothing built yet";
  flt::Side_Structures(*cache);
  flt::Side_Row(*cache, 3);
  EXPECT_TRUE(SideCache_Bind(*cache, *list));
  EXPECT_TRUE(cache->structuresReady && cache->rowReady[3]) << "kept for the same list";
  // One minutia moved by a pixel, turned by a degree, or dropped: a new list.
  const auto changed = [&](auto change) {
    auto other = std::make_unique<MatchList>(*list);
    change(*other);
    return SideCache_Bind(*cache, *other);
  };
  EXPECT_FALSE(changed([](MatchList& l) { ++l.entries[7].x; }));
  EXPECT_FALSE(cache->structuresReady || cache->rowReady[3]);
  EXPECT_FALSE(changed([](MatchList& l) { l.entries[2].direction = (l.entries[2].direction + 1) % 360; }));
  EXPECT_FALSE(changed([](MatchList& l) { --l.count; }));
  // Built again from the list, the cache gives what a fresh one gives.
  EXPECT_FALSE(SideCache_Bind(*cache, *list));
  auto fresh = std::make_unique<SideCache>();
  SideCache_Bind(*fresh, *list);
  flt::Side_Structures(*cache);
  flt::Side_Structures(*fresh);
  for (int i = 0; i < list->count; ++i) {
    EXPECT_EQ(cache->structures.d1[size_t(i)], fresh->structures.d1[size_t(i)]);
    EXPECT_EQ(cache->structures.b2[size_t(i)], fresh->structures.b2[size_t(i)]);
    EXPECT_EQ(cache->nearestDist2[size_t(i)], fresh->nearestDist2[size_t(i)]);
  }
}

// A full list at coordinates up to `reach`: points on shared rows and
// columns, repeated points, slopes of every size around 1/2, 1 and 2, all
// signs.
MatchList MixedList(int reach, uint32_t seed) {
  MatchList list;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> c(-reach, reach);
  const int fixed[][2] = {{0, 0},  {7, 0},   {0, 7},   {-7, 0},  {0, -7},         {7, 0},
                          {16, 7}, {16, 11}, {16, 19}, {16, 39}, {-16, 7},        {16, -39},
                          {3, 3},  {-3, 3},  {1, 300}, {300, 1}, {reach, -reach}, {-reach, reach}};
  for (const auto& f : fixed) list.entries[size_t(list.count++)] = {f[0], f[1], 0, list.count, nullptr};
  while (list.count < kMaxListEntries) {
    const int k = list.count;
    const int x = k % 9 == 0 ? list.entries[size_t(k - 3)].x : c(rng);
    const int y = k % 7 == 0 ? list.entries[size_t(k - 2)].y : c(rng);
    list.entries[size_t(list.count++)] = {x, y, 0, k, nullptr};
  }
  return list;
}

TEST(SideCache, LinesAndRowsHoldTheEngineDirectionsAndLengths) {
  // Whatever was filled before them, every segment of lines and rows must
  // be the one Directions_Between gives, every length the integer one as a
  // float. Coordinates up to 300, on either side of 2048 (beyond it the
  // squares of the differences are no longer exact floats), and far out.
  for (const int reach : {300, 2047, 2048, 40000}) {
    const MatchList list = MixedList(reach, uint32_t(reach));
    for (int order = 0; order < 3; ++order) {
      auto cache = std::make_unique<SideCache>();
      SideCache_Bind(*cache, list);
      for (int k = 0; k < list.count; ++k) {
        const int i = order == 0 ? k : order == 1 ? list.count - 1 - k : (k * 37) % list.count;
        if ((i + order) % 2)
          flt::Side_Line(*cache, i);
        else
          flt::Side_Row(*cache, i);
      }
      const auto length = [&](int a, int b) { return float(List_Dist2(list, a, b)); };
      for (int a = 0; a < list.count; ++a) {
        for (int b = 0; b < list.count; ++b) {
          if (a == b) continue;
          const MatchEntry& p = list.entries[size_t(a)];
          const MatchEntry& q = list.entries[size_t(b)];
          ASSERT_EQ(std::bit_cast<uint32_t>(cache->segment[a][b]),
                    std::bit_cast<uint32_t>(Directions_Between(p.x, p.y, q.x, q.y).forward))
              << reach << " order " << order << ": " << a << " to " << b;
        }
        if (cache->lineReady[a]) {
          for (int b = 0; b < list.count; ++b) ASSERT_EQ(cache->lineDist2[a][b], length(a, b)) << reach << " " << a;
        }
        if (cache->rowReady[a]) {
          ASSERT_EQ(cache->rowStart[a][kSectors], list.count - 1);
          for (int at = 0; at < list.count - 1; ++at)
            ASSERT_EQ(cache->rowDist2[a][at], length(a, cache->rowPosition[a][at])) << reach << " " << a;
        }
      }
    }
  }
}

TEST(SideCache, NearestTwoAreTheFirstOfEqualLengths) {
  // The two nearest other entries, ties to the earlier entry, as offering
  // every other entry in list order finds them; repeated points and equal
  // lengths included, near and far out.
  for (const int reach : {300, 2047, 40000}) {
    MatchList list = MixedList(reach, uint32_t(reach) + 1);
    list.entries[40] = list.entries[41] = list.entries[42];  // three at one point
    list.entries[50].x = list.entries[51].x + 5, list.entries[50].y = list.entries[51].y;
    list.entries[52].x = list.entries[51].x - 5, list.entries[52].y = list.entries[51].y;  // 51 between two equals
    auto cache = std::make_unique<SideCache>();
    SideCache_Bind(*cache, list);
    flt::Side_Structures(*cache);
    for (int i = 0; i < list.count; ++i) {
      int first = -1, second = -1;
      for (int k = 0; k < list.count; ++k) {
        if (k == i) continue;
        const int64_t d = List_Dist2(list, i, k);
        if (first < 0 || d < List_Dist2(list, i, first))
          second = first, first = k;
        else if (second < 0 || d < List_Dist2(list, i, second))
          second = k;
      }
      ASSERT_EQ(cache->nearest[size_t(i)], first) << reach << " " << i;
      ASSERT_EQ(cache->nearestDist2[size_t(i)], List_Dist2(list, i, first)) << reach << " " << i;
      ASSERT_EQ(cache->structures.d2[size_t(i)], float(analysis::Int_RoundedSqrt(List_Dist2(list, i, second))))
          << reach << " " << i;
    }
  }
}

}  // namespace
}  // namespace tg::matcher
