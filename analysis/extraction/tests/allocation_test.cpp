// An extraction allocates nothing: every buffer lives in the extraction
// state and the preparation's state, made once. (Its own program: it
// counts allocations through a replaced operator new.)
#include <gtest/gtest.h>

#include <memory>

#include "allocation_counter.hpp"
#include "extraction_test_support.hpp"
#include "tg/extraction/follow_ridges.hpp"
#include "tg/sim/finger_model.hpp"

namespace tg::extraction {
namespace {

using tg::testing::AllocationsDuring;

TEST(Allocation, ExtractionsAllocateNothing) {
  auto rig = std::make_unique<testing::Rig>();
  sim::ImpressionParams imp;
  imp.noiseSigma = 6.0;
  const GreyImage print = sim::Print_Render(sim::Finger_Create({.seed = 2}), imp).image;
  rig->Load(print, 500);
  ASSERT_EQ(rig->Extract(), kExtractOk);  // builds the tables and the filter bank
  for (const int mode : {analysis::kAnalysisModeIterative, analysis::kAnalysisModeGradient}) {
    rig->mode = mode;
    rig->Load(print, 500);
    EXPECT_EQ(AllocationsDuring([&] { EXPECT_EQ(rig->Extract(), kExtractOk); }), 0) << mode;
    EXPECT_EQ(AllocationsDuring([&] { Ext_FollowRidges(*rig->state, *rig->current, rig->params); }), 0) << mode;
  }
}

}  // namespace
}  // namespace tg::extraction
