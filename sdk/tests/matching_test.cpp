// The comparison calls on templates made from the synthetic generator's
// ground truth: genuine and impostor scores, the walk over the views, the
// learning merge and the minutiae pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk::test {
namespace {

constexpr float kThreshold = 0.4f;

// A view whose run-length mask block has a wrong checksum: it reads as a
// record but cannot be unpacked.
RecordView CorruptView() {
  RecordView view = SpreadView(20);
  view.blockType = 10002;
  view.blockData = {5, 5, 10, 4, 2, 0x88, 40, 41, 0x00};
  return view;
}

RecordView TruthView(uint64_t finger, uint64_t impression, int position = 0) {
  RecordView v = Impress(finger, impression).view;
  v.finger = position;
  return v;
}

class Matching : public SdkSession {
 protected:
  static float Score(const RecordView& probe, const std::vector<RecordView>& views, int* status = nullptr) {
    EXPECT_EQ(LoadMulti(IsoRecord(400, 560, views)), QORVI_OK);
    EXPECT_EQ(LoadSingle(IsoRecord(400, 560, {probe})), QORVI_OK);
    float score = -1;
    const int rc = Qorvi_Eng_Matching(kThreshold, &score);
    if (status) {
      *status = rc;
    } else {
      EXPECT_EQ(rc, QORVI_OK);
    }
    return score;
  }
  static int PairCount() {
    int count = -1, ref[100], probe[100];
    EXPECT_EQ(Qorvi_Eng_GetMatchingPairs(&count, ref, probe), QORVI_OK);
    return count;
  }
};

TEST_F(Matching, GenuineMatchesAndImpostorDoesNot) {
  for (uint64_t f = 1; f <= 4; ++f) {
    const float genuine = Score(TruthView(f, f * 100 + 1), {TruthView(f, f * 100)});
    EXPECT_GE(genuine, kThreshold) << "finger " << f;
    EXPECT_GE(PairCount(), 8) << "finger " << f;
    const float impostor = Score(TruthView(f + 1, (f + 1) * 100 + 1), {TruthView(f, f * 100)});
    EXPECT_LT(impostor, kThreshold) << "finger " << f << " against " << f + 1;
  }
}

TEST_F(Matching, ScoreIsTheBestViewsAndTheWalkStopsAtTheFirstMatch) {
  const RecordView probe = TruthView(2, 201);
  const float alone = Score(probe, {TruthView(2, 200)});
  ASSERT_GE(alone, kThreshold);
  EXPECT_EQ(Score(probe, {TruthView(3, 300), TruthView(2, 200)}), alone) << "best of the views";
  // After the matching view the walk ends: the unreadable view behind it is
  // never reached. Without a match it is, and the comparison fails.
  int status = -1;
  Score(probe, {TruthView(2, 200), CorruptView()}, &status);
  EXPECT_EQ(status, QORVI_OK);
  Score(probe, {TruthView(3, 300), CorruptView()}, &status);
  EXPECT_EQ(status, QORVI_REFERENCE_MISSING);
  // A multi-template without views compares nothing.
  EXPECT_EQ(Score(probe, {}), 0.0f);
}

TEST_F(Matching, ThresholdIsKeptForTheMatcher) {
  Score(TruthView(1, 101), {TruthView(1, 100)});
  float score = 0;
  EXPECT_EQ(Qorvi_Eng_Matching(0.55f, &score), QORVI_OK);
  EXPECT_EQ(Sdk_State().params.matchThreshold, 0.55f);
  EXPECT_EQ(Qorvi_Eng_Matching(std::numeric_limits<float>::quiet_NaN(), &score), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Eng_Matching(0.4f, nullptr), QORVI_INVALID_PARAMETER);
  int count = 0;
  EXPECT_EQ(Qorvi_Eng_GetMatchingPairs(&count, nullptr, &count), QORVI_INVALID_PARAMETER);
}

TEST_F(Matching, NeedsMinutiaeAndAMultiTemplate) {
  float score = 0;
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {TruthView(1, 101)})), QORVI_OK);
  EXPECT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_REFERENCE_MISSING);
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {TruthView(1, 100)})), QORVI_OK);
  // A load that fails on its mask block leaves neither minutiae nor an image.
  EXPECT_EQ(LoadSingle(IsoRecord(300, 400, {CorruptView()})), QORVI_TEMPLATE_INVALID);
  EXPECT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_NO_IMAGE);
}

// The pairs name minutiae of the view and of the current template by their
// index in each.
TEST_F(Matching, PairsIndexTheMinutiaeOfBothSides) {
  const RecordView view = TruthView(4, 400), probe = TruthView(4, 401);
  ASSERT_GE(Score(probe, {view}), kThreshold);
  int count = 0, ref[100], cur[100];
  ASSERT_EQ(Qorvi_Eng_GetMatchingPairs(&count, ref, cur), QORVI_OK);
  ASSERT_GE(count, 8);
  // The finger's minutiae keep their ids across impressions, so a pair of
  // the same true minutia lies close to where the other impression puts it.
  int near = 0;
  for (int k = 0; k < count; ++k) {
    ASSERT_LT(ref[k], int(view.minutiae.size()));
    ASSERT_LT(cur[k], int(probe.minutiae.size()));
    const RecordMinutia& a = view.minutiae[size_t(ref[k])];
    const RecordMinutia& b = probe.minutiae[size_t(cur[k])];
    near += std::hypot(a.x - b.x, a.y - b.y) < 60.0 ? 1 : 0;
  }
  EXPECT_GE(near, count * 3 / 4);
}

// The comparison drops minutiae outside the other side's area from its own
// lists only: the current template keeps the types it had.
TEST_F(Matching, CurrentTemplateIsUnchangedByTheComparison) {
  // The probe has minutiae in the corners, far outside the view's area.
  RecordView probe = TruthView(3, 301);
  probe.minutiae.push_back({1, 4, 4, 10, 60});
  probe.minutiae.push_back({2, 396, 4, 100, 60});
  probe.minutiae.push_back({1, 396, 556, 200, 60});
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {TruthView(3, 300)})), QORVI_OK);
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {probe})), QORVI_OK);
  const Bytes before = SaveSingle();
  float score = 0;
  ASSERT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_OK);
  ASSERT_LT(Sdk_State().matcher->currentList.count, Sdk_State().current.minutiaeCount)
      << "this pair must have minutiae pruned on the current side";
  EXPECT_EQ(SaveSingle(), before);
}

class MatchAndMerge : public Matching {};

TEST_F(MatchAndMerge, StatusesBeforeAnyLearning) {
  float score = -1;
  const RecordView probe = TruthView(1, 101);
  // Two views: refused before any comparison (the pairs stay those of the last one).
  Score(probe, {TruthView(1, 100)});
  const int pairs = PairCount();
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {TruthView(1, 100), TruthView(1, 102)})), QORVI_OK);
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {TruthView(2, 201)})), QORVI_OK);
  EXPECT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, &score), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(PairCount(), pairs);
  // No view at all.
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {})), QORVI_OK);
  EXPECT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, &score), QORVI_REFERENCE_MISSING);
  // Below the threshold.
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {TruthView(1, 100)})), QORVI_OK);
  EXPECT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, &score), QORVI_PROCESSING_FAILED);
  EXPECT_LT(score, kThreshold);
  // The view must be one without a finger.
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {TruthView(1, 100, 4)})), QORVI_OK);
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {probe})), QORVI_OK);
  EXPECT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, &score), QORVI_NO_TEMPLATE);
  EXPECT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, nullptr), QORVI_INVALID_PARAMETER);
}

// On a match the view becomes the single template; its paired minutiae gain
// and the others lose the step.
TEST_F(MatchAndMerge, ViewLearnsFromTheComparison) {
  const RecordView view = TruthView(2, 200), probe = TruthView(2, 201);
  const Bytes multi = IsoRecord(400, 560, {view});
  ASSERT_EQ(LoadMulti(multi), QORVI_OK);
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {probe})), QORVI_OK);
  float score = 0;
  ASSERT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, &score), QORVI_OK);
  ASSERT_GE(score, kThreshold);
  const int pairs = PairCount();
  // Quality 60 is 180 inside; a step of 10 % is 25: 205 and 155, which go out
  // as 80 and 61.
  const std::vector<RecordMinutia> learnt = CurrentMinutiae();
  ASSERT_EQ(learnt.size(), view.minutiae.size());
  int raised = 0;
  for (const RecordMinutia& m : learnt) {
    EXPECT_TRUE(m.quality == 80 || m.quality == 61) << m.quality;
    raised += m.quality == 80 ? 1 : 0;
  }
  EXPECT_EQ(raised, pairs);
  EXPECT_EQ(SaveMulti(QORVI_FORMAT_RECORD, 0), multi) << "the multi-template is not changed";

  // A full step removes every minutia that found no partner.
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {probe})), QORVI_OK);
  ASSERT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 100, &score), QORVI_OK);
  EXPECT_EQ(CurrentMinutiae().size(), size_t(PairCount()));
}

TEST_F(MatchAndMerge, StrongProbeOfAWeakViewStays) {
  // Weak by its quality; the probe has the same minutiae and a few more.
  RecordView weak = TruthView(3, 300);
  weak.quality = 50;
  weak.minutiae.resize(weak.minutiae.size() - 3);
  RecordView strong = TruthView(3, 300);
  strong.quality = 90;
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {weak})), QORVI_OK);
  ASSERT_EQ(LoadSingle(IsoRecord(400, 560, {strong})), QORVI_OK);
  float score = 0;
  ASSERT_EQ(Qorvi_Eng_MatchAndMerge(kThreshold, 10, &score), QORVI_OK);
  ASSERT_GT(score, 0.8f);
  int count = 0;
  float quality = 0;
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_OK);
  EXPECT_EQ(count, int(strong.minutiae.size()));
  EXPECT_EQ(Qorvi_SM_GetQuality(&quality), QORVI_OK);
  EXPECT_EQ(quality, 90.0f);
}

}  // namespace
}  // namespace tg::sdk::test
