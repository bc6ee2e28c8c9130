// Comparisons allocate nothing: the fixed-point matcher keeps everything on
// the stack, the floating-point matcher in its FloatMatcher, from its first
// comparison on. The 1:N index calls them once per candidate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>

#include "allocation_counter.hpp"
#include "synthetic_sets.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/float_matrix.hpp"
#include "tg/matcher/compact_matcher.hpp"
#include "tg/matcher/float_matcher.hpp"

namespace tg::matcher {
namespace {

using tg::testing::AllocationsDuring;

TEST(Allocation, ComparisonsAllocateNothing) {
  const auto finger = testing::RandomFinger(1, 40, 170.0, 240.0, 14.0);
  const testing::Distortion d{0.1, 10.0, -5.0, 1.0, 1.5, 0.05, 0.1, 3, 170.0, 240.0};
  const auto view = testing::Impression(finger, d, 2);
  const CompactMatchTemplate a = testing::ToCompact(finger), b = testing::ToCompact(view);
  EXPECT_EQ(AllocationsDuring([&] { Compact_Compare(a, b, {}); }), 0);

  analysis::AnalysisParams params{};
  analysis::Params_LoadDefaults(params);
  auto m = std::make_unique<FloatMatcher>();
  testing::Context current, probe;
  testing::FillContext(current, finger, 456, 640);
  testing::FillContext(probe, view, 456, 640);
  // The first comparison too: memory that ran out inside one would be a
  // failed step of it (a transform that could not be fitted, say) and
  // change its score.
  for (int comparison = 1; comparison <= 2; ++comparison) {
    EXPECT_EQ(AllocationsDuring([&] {
                Eng_MatchCore(*m, *current, *probe, params);
                Eng_FuseScores(*m, params);
              }),
              0)
        << "comparison " << comparison;
    ASSERT_GE(m->uniqueCount, 2) << "the comparison must reach the fit";
  }
}

// The fit's inverse: memory that runs out while its workspace grows is no
// singular matrix (which would read as "no transform" and score a genuine
// pair as a non-match), and a reserved workspace does not grow.
TEST(Allocation, TheInverseTellsMemoryFromASingularMatrix) {
  auto a = analysis::Mat_Matrix(1, 4, 1, 4);
  auto inverse = analysis::Mat_Matrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i) (*a)(i, i) = float(i);
  analysis::MatrixWorkspace fresh;
  bool failed = false;
  EXPECT_THROW(
      tg::testing::FirstAllocationFails([&] { return analysis::Mat_Inverse(*a, 4, *inverse, fresh); }, &failed),
      std::bad_alloc);
  EXPECT_TRUE(failed);
  EXPECT_EQ(analysis::Mat_Inverse(*a, 4, *inverse, fresh), 0) << "the next inverse grows the workspace";

  analysis::MatrixWorkspace reserved;
  ASSERT_TRUE(analysis::Mat_ReserveWorkspace(reserved, 4));
  EXPECT_EQ(AllocationsDuring([&] { EXPECT_EQ(analysis::Mat_Inverse(*a, 4, *inverse, reserved), 0); }), 0);
  EXPECT_FLOAT_EQ((*inverse)(4, 4), 0.25f);
}

}  // namespace
}  // namespace tg::matcher
