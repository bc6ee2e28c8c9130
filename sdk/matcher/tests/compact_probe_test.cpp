#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synthetic_sets.hpp"
#include "tg/matcher/compact_matcher.hpp"
#include "tg/matcher/compact_probe.hpp"

namespace tg::matcher {
namespace {

using testing::Distortion;
using testing::Impression;
using testing::RandomFinger;
using testing::ToCompact;

constexpr double kDeg = M_PI / 180.0;

// References for one probe: impressions of its finger (genuine, under turns
// and shifts within and beyond the vote range), other fingers, fewer and
// coincident minutiae, and the corners of the 16-bit range.
std::vector<CompactMatchTemplate> References(uint64_t seed) {
  const auto finger = RandomFinger(seed, 20, 150.0, 200.0, 12.0);
  std::vector<CompactMatchTemplate> out;
  const Distortion genuine[] = {
      {0.0, 40.0, -25.0, 1.0, 1.5, 4 * kDeg, 0.1, 2},
      {12 * kDeg, 5.0, 8.0, 1.04, 1.5, 4 * kDeg, 0.05, 1},
      {-30 * kDeg, 0.0, 0.0, 0.97, 1.0, 2 * kDeg, 0.0, 0},
  };
  for (size_t k = 0; k < std::size(genuine); ++k) out.push_back(ToCompact(Impression(finger, genuine[k], seed + k)));
  for (uint64_t other = 0; other < 12; ++other)
    out.push_back(ToCompact(RandomFinger(500 + seed * 13 + other, 20, 150.0, 200.0, 12.0)));
  for (int n : {0, 1, 2, 3, 9}) out.push_back(ToCompact(testing::PointSet(finger.begin(), finger.begin() + n)));
  CompactMatchTemplate same{};  // 20 minutiae on one spot
  same.count = 20;
  out.push_back(same);
  CompactMatchTemplate extreme{};
  extreme.count = 255;
  for (int i = 0; i < kCompactMaxMinutiae; ++i)
    extreme.minutiae[i] = {int16_t(i % 2 ? 32767 : -32768), int16_t(i % 3 ? -32768 : 32767), uint8_t(i * 13),
                           uint8_t(250)};
  out.push_back(extreme);
  return out;
}

// The prepared probe must give exactly what the single comparison gives,
// for the probes that reach every stage (alignment, failed fits, early
// ends) and for a probe set again after another.
TEST(CompactProbe, GivesTheResultsOfTheSingleComparison) {
  CompactProbe prepared;
  const CompactCompareInputs inputs[] = {{60, 60, 0.0f}, {100, 30, 0.3f}};
  int compared = 0, scored = 0;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    const auto refs = References(seed);
    std::vector<CompactMatchTemplate> probes = {ToCompact(RandomFinger(seed, 20, 150.0, 200.0, 12.0)), refs.back(),
                                                refs[refs.size() - 2], refs[refs.size() - 4]};
    for (size_t p = 0; p < probes.size(); ++p) {
      prepared.set(probes[p]);
      for (size_t r = 0; r < refs.size(); ++r)
        for (const CompactCompareInputs& in : inputs) {
          const CompactResult want = Compact_Compare(probes[p], refs[r], in);
          const CompactResult got = prepared.compare(refs[r], in);
          ASSERT_EQ(got.result, want.result) << "seed " << seed << " probe " << p << " reference " << r;
          ASSERT_EQ(got.score, want.score) << "seed " << seed << " probe " << p << " reference " << r;
          ++compared;
          scored += want.score > 0;
        }
    }
  }
  // Both ends are reached: pairs scored and pairs without a final pairing.
  EXPECT_GT(scored, 0);
  EXPECT_LT(scored, compared);
}

TEST(CompactProbe, BeforeAnyProbeIsSetComparesAnEmptyTemplate) {
  CompactProbe prepared;
  const CompactMatchTemplate reference = ToCompact(RandomFinger(3, 20, 150.0, 200.0, 12.0));
  const CompactResult want = Compact_Compare(CompactMatchTemplate{}, reference, {});
  const CompactResult got = prepared.compare(reference, {});
  EXPECT_EQ(got.result, want.result);
  EXPECT_EQ(got.score, want.score);
}

}  // namespace
}  // namespace tg::matcher
