// The matching path allocates nothing once the SDK's work areas exist: the
// 1:N index runs it once per candidate. Its own program, as it counts
// allocations through a replaced operator new.
#include <gtest/gtest.h>

#include "allocation_counter.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"

namespace tg::sdk::test {
namespace {

using tg::testing::AllocationsDuring;

class TemplateAllocation : public SdkSession {};

TEST_F(TemplateAllocation, MatchingAndTemplateCallsAllocateNothing) {
  const Bytes multi = IsoRecord(400, 560, {Impress(1, 100).view, Impress(2, 200).view, Impress(1, 102).view});
  const Bytes probe = IsoRecord(400, 560, {Impress(1, 101).view});
  ASSERT_EQ(LoadMulti(multi), QORVI_OK);
  ASSERT_EQ(LoadSingle(probe), QORVI_OK);
  float score = 0;
  // The first comparison of the process makes the matcher's work areas (and
  // shows that the count sees the SDK's allocations).
  EXPECT_GT(AllocationsDuring([&] { ASSERT_EQ(Qorvi_Eng_Matching(0.4f, &score), QORVI_OK); }), 0);
  Bytes saved(QORVI_MAX_MULTI_TEMPLATE_BYTES);
  int count = 0, ref[QORVI_MAX_MATCHING_PAIRS], cur[QORVI_MAX_MATCHING_PAIRS];
  EXPECT_EQ(AllocationsDuring([&] {
              for (int i = 0; i < 3; ++i) {
                Qorvih_MM_LoadFromMemory(multi.data(), int(multi.size()), 0);
                Qorvih_SM_LoadFromMemory(probe.data(), int(probe.size()), 0);
                Qorvi_Eng_Matching(0.99f, &score);  // no view matches: all three compared
                Qorvi_Eng_GetMatchingPairs(&count, ref, cur);
                int len = 0;
                Qorvih_MM_SaveToMemory(saved.data(), &len, 0, 1);
              }
            }),
            0);
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace tg::sdk::test
