// Following drawn ridges over a hand-made analysis (horizontal ridges, all
// blocks in the region unless a case narrows it), and the records a follow
// leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "extraction_test_support.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/extraction/follow_ridges.hpp"
#include "tg/extraction/ridge_follow.hpp"

namespace tg::extraction {
namespace {

using analysis::kPi;
using testing::Blank;
using testing::DrawLine;
using testing::FollowRig;
using testing::Rig;
using testing::SetAnalysis;
using testing::UniformAnalysis;

constexpr uint8_t kValley = 230;
constexpr uint8_t kRidge = 30;

double AngleGap(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2 * M_PI);
  return std::min(d, 2 * M_PI - d);
}

class RidgeFollow : public ::testing::Test {
 protected:
  // A blank image with the given ridges, analysed by hand, loaded for following.
  void Draw(int width, int height, std::initializer_list<std::pair<Point, Point>> ridges,
            const UniformAnalysis& analysis = {}) {
    Blank(rig, width, height, kValley);
    for (const auto& [a, b] : ridges) DrawLine(rig, a, b, 1, kRidge);
    SetAnalysis(rig, analysis);
    follow = std::make_unique<FollowRig>(rig);
    rig.current->minutiaeCount = 0;
  }
  int Follow(Point start, float g) {
    trace.Start(start, g);
    return Ext_Follow(follow->View(*rig.current), g, trace);
  }
  void FollowFromStart(Point s) { Ext_FollowFromStart(*rig.state, follow->View(*rig.current), s, *rig.current); }
  const analysis::ExtractedMinutia& Record(int k) const { return rig.current->minutiae[k]; }

  Rig rig;
  std::unique_ptr<FollowRig> follow;
  Trace trace;
};

TEST_F(RidgeFollow, WalksAlongARidgeToItsEndAndMarksIt) {
  Draw(320, 200, {{{60, 100}, {250, 100}}});
  EXPECT_EQ(Follow({100, 100}, 0.0f), kFollowEnded);
  EXPECT_NEAR(trace.Last().x, 250, 3);
  EXPECT_GE(trace.Steps(), 45);
  for (int k = 0; k < trace.count; ++k) EXPECT_EQ(trace.points[k].y, 100) << k;
  EXPECT_EQ(follow->image.Mark({150, 100}), kMarked);
  EXPECT_EQ(follow->image.Mark({150, 101}), kMarked);
  EXPECT_EQ(follow->image.Mark({150, 102}), 0);
  EXPECT_EQ(follow->image.Mark({90, 100}), 0);  // behind the start
}

TEST_F(RidgeFollow, StopsOnAMarkedRidge) {
  Draw(320, 200, {{{60, 100}, {250, 100}}});
  for (int y = 0; y < 200; ++y)
    for (int x = 179; x <= 181; ++x) follow->image.mark[follow->image.Offset(x, y)] = kMarked;
  EXPECT_EQ(Follow({100, 100}, 0.0f), kFollowMerged);
  EXPECT_GE(trace.Last().x, 179);
  EXPECT_LE(trace.Last().x, 181);
}

// Leaving the region (its last block column here) or the bounds (12 pixels
// from the image edge) ends the follow without a verdict; so does a full trace.
TEST_F(RidgeFollow, LeavingTheRegionOrTheBoundsOrFillingTheTrace) {
  UniformAnalysis narrow;
  narrow.right = 15;  // region columns 0..15: points left of x = 12 + 15 x 10
  Draw(320, 200, {{{60, 100}, {250, 100}}}, narrow);
  EXPECT_EQ(Follow({100, 100}, 0.0f), kFollowLeft);
  EXPECT_LT(trace.Last().x, 162);
  Draw(320, 200, {{{60, 100}, {319, 100}}});
  EXPECT_EQ(Follow({100, 100}, 0.0f), kFollowLeft);
  EXPECT_LE(trace.Last().x, 320 - 12);
  Draw(1824, 100, {{{0, 50}, {1823, 50}}});
  EXPECT_EQ(Follow({20, 50}, 0.0f), kFollowLeft);
  EXPECT_EQ(trace.count, kTraceCapacity);
  EXPECT_EQ(trace.Last().x, 20 + 3 * (kTraceCapacity - 1));
  // Entered with a full trace (a backward follow's history can fill it), a
  // follow adds nothing.
  EXPECT_EQ(Ext_Follow(follow->View(*rig.current), 0.0f, trace), kFollowLeft);
  EXPECT_EQ(trace.count, kTraceCapacity);
}

// The orientation field says horizontal; a ridge leaving at 40 degrees is
// followed step by step, one at 60 degrees turns more than the largest turn
// (0.82 rad) at every try.
TEST_F(RidgeFollow, TurnsBeyondTheLargestAreRejected) {
  for (const auto& [degrees, follows] : {std::pair{40.0, true}, std::pair{60.0, false}}) {
    const double a = degrees * M_PI / 180;
    const Point end{100 + int(std::lround(70 * std::cos(a))), 60 + int(std::lround(70 * std::sin(a)))};
    Draw(240, 200, {{{100, 60}, end}});
    EXPECT_EQ(Follow({100, 60}, 0.0f), kFollowEnded) << degrees;
    if (follows) {
      EXPECT_NEAR(trace.Last().x, end.x, 4) << degrees;
      EXPECT_NEAR(trace.Last().y, end.y, 4) << degrees;
    } else {
      EXPECT_EQ(trace.Steps(), 0) << degrees;
    }
  }
}

// A thick ridge ends at x = 48; a dark dot lies two rows off the walking
// line ahead. The first try reaches it with a turn of 34 degrees (above 2/3
// of the largest turn) through white: with a previous point on the dark
// ridge that try is refused and the shorter second try is taken instead.
TEST_F(RidgeFollow, ASharpFirstTryIntoBrighterGreyIsRefused) {
  Draw(120, 120, {});
  DrawLine(rig, {30, 50}, {47, 50}, 1, 0);
  rig.pixels[52 * 120 + 53] = 0;
  follow = std::make_unique<FollowRig>(rig);
  trace.Start({47, 50}, 0.0f);
  trace.Append({50, 50}, 0.0f);
  Ext_Follow(follow->View(*rig.current), 0.0f, trace);
  EXPECT_EQ(trace.points[2], (Point{52, 52}));
  // Without a previous point the first try is taken.
  Follow({50, 50}, 0.0f);
  EXPECT_EQ(trace.points[1], (Point{53, 52}));
}

// A start point in the middle of a ridge: followed both ways, an ending at
// each end, 3 pixels beyond the last point, each pointing back along the
// ridge. Later start points on the marked ridge add nothing.
TEST_F(RidgeFollow, AStartFollowsBothWaysAndEachRidgeOnce) {
  Draw(360, 200, {{{100, 100}, {260, 100}}});
  FollowFromStart({180, 101});
  ASSERT_EQ(rig.current->minutiaeCount, 2);
  const bool rightFirst = Record(0).x > Record(1).x;
  const auto& right = Record(rightFirst ? 0 : 1);
  const auto& left = Record(rightFirst ? 1 : 0);
  EXPECT_EQ(right.kind, analysis::minutia_kind::kEnding);
  EXPECT_EQ(left.kind, analysis::minutia_kind::kEnding);
  EXPECT_NEAR(right.x, 263, 3);
  EXPECT_NEAR(left.x, 97, 3);
  EXPECT_EQ(right.y, 100);
  EXPECT_LT(AngleGap(right.angle, kPi), 0.05);
  EXPECT_LT(AngleGap(left.angle, 0.0), 0.05);
  FollowFromStart({210, 101});
  FollowFromStart({240, 99});
  EXPECT_EQ(rig.current->minutiaeCount, 2);
}

// A ridge whose right end lies outside the region yields only its left ending.
TEST_F(RidgeFollow, AFollowThatLeavesTheRegionYieldsNothing) {
  UniformAnalysis narrow;
  narrow.right = 20;
  Draw(360, 200, {{{100, 100}, {300, 100}}}, narrow);
  FollowFromStart({180, 101});
  ASSERT_EQ(rig.current->minutiaeCount, 1);
  EXPECT_NEAR(Record(0).x, 97, 3);
}

// A branch followed after the ridge it leaves runs into its marks: a
// bifurcation at the fork, pointing out along the branch.
TEST_F(RidgeFollow, ABranchRunningIntoAMarkedRidgeIsABifurcation) {
  Draw(360, 200, {{{100, 100}, {280, 100}}, {{180, 100}, {270, 130}}});
  FollowFromStart({140, 101});
  FollowFromStart({240, 120});
  const analysis::ExtractedMinutia* fork = nullptr;
  for (int k = 0; k < rig.current->minutiaeCount; ++k)
    if (Record(k).kind == analysis::minutia_kind::kBifurcation) fork = &Record(k);
  ASSERT_NE(fork, nullptr);
  EXPECT_NEAR(fork->x, 185, 8);
  EXPECT_NEAR(fork->y, 102, 4);
  EXPECT_LT(AngleGap(fork->angle, std::atan2(30.0, 90.0)), 0.35);
}

// What a finished follow records.
TEST(RecordMinutia, StepsResultPositionAndDirection) {
  auto rig = std::make_unique<Rig>();
  const FollowSettings settings = Follow_Settings(rig->params);
  auto trace = std::make_unique<Trace>();
  auto record = [&](int result, int steps, float direction) {
    rig->current->minutiaeCount = 0;
    trace->Start({100, 100}, direction);
    for (int k = 1; k <= steps; ++k) trace->Append({100 + 3 * k, 100}, direction);
    Ext_RecordMinutia(result, *trace, settings, *rig->current);
    return rig->current->minutiaeCount;
  };
  EXPECT_EQ(record(kFollowEnded, 2, 0.0f), 0);  // fewer than 3 steps
  EXPECT_EQ(record(kFollowLeft, 5, 0.0f), 0);
  ASSERT_EQ(record(kFollowEnded, 3, 0.0f), 1);
  const analysis::ExtractedMinutia& m = rig->current->minutiae[0];
  EXPECT_EQ(m.kind, analysis::minutia_kind::kEnding);
  EXPECT_EQ(m.x, 109 + 3);  // 3 pixels beyond the last point along the walk
  EXPECT_EQ(m.y, 100);
  EXPECT_FLOAT_EQ(m.angle, kPi);
  ASSERT_EQ(record(kFollowMerged, 4, kPi / 2), 1);
  EXPECT_EQ(m.kind, analysis::minutia_kind::kBifurcation);
  EXPECT_EQ(m.x, 112);  // at the last point
  EXPECT_NEAR(m.angle, 3 * kPi / 2, 1e-5);
  // Directions on both sides of 0 average across it.
  trace->Start({100, 100}, 0.0f);
  trace->Append({103, 100}, 6.2f);
  trace->Append({106, 100}, 0.1f);
  trace->Append({109, 100}, 6.2f);
  rig->current->minutiaeCount = 0;
  Ext_RecordMinutia(kFollowMerged, *trace, settings, *rig->current);
  EXPECT_LT(AngleGap(m.angle, kPi), 0.1);
}

}  // namespace
}  // namespace tg::extraction
