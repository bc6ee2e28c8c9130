#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "synthetic_sets.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/logistic.hpp"
#include "tg/matcher/float_matcher.hpp"
#include "tg/matcher/prune_score.hpp"

namespace tg::matcher {
namespace {

using analysis::AnalysisParams;
using testing::Context;
using testing::Distortion;
using testing::Impression;
using testing::Point;
using testing::PointSet;
using testing::RandomFinger;

constexpr double kDeg = M_PI / 180.0;
constexpr int kWidth = 456, kHeight = 640;  // a 20 x 28 mm frame at 569 dpi
constexpr int kCentreX = kWidth / 2, kCentreY = kHeight / 2;
constexpr float kThreshold = 0.4f;

AnalysisParams Defaults() {
  AnalysisParams p{};
  analysis::Params_LoadDefaults(p);
  return p;
}

// A finger as extraction leaves it at 569 dpi: 40 minutiae at least 14
// pixels apart.
PointSet Finger(uint64_t seed, int count = 40) { return RandomFinger(seed, count, 170.0, 240.0, 14.0); }

struct Comparison {
  std::unique_ptr<FloatMatcher> m = std::make_unique<FloatMatcher>();
  Context current, probe;
  AnalysisParams params = Defaults();

  int Core(const PointSet& cur, const PointSet& view) {
    testing::FillContext(current, cur, kWidth, kHeight);
    testing::FillContext(probe, view, kWidth, kHeight);
    return Eng_MatchCore(*m, *current, *probe, params);
  }
  // The MatchScore of the view against the current minutiae.
  float Score(const PointSet& cur, const PointSet& view) {
    Core(cur, view);
    Eng_FuseScores(*m, params);
    return m->fusedScore;
  }
};

TEST(FloatMatcher, FusedScoreFollowsTheSigmoidOfThePairingScore) {
  auto m = std::make_unique<FloatMatcher>();
  const AnalysisParams p = Defaults();
  struct Case {
    float pairing, fused;
  };
  for (const Case c : {Case{0.0f, 0.0067f}, Case{0.5f, 0.5f}, Case{1.0f, 0.982f}}) {
    m->subScores[3] = c.pairing;
    m->weights[3] = p.subScore4Weight;
    Eng_FuseScores(*m, p);
    EXPECT_NEAR(m->fusedScore, c.fused, 0.0005) << c.pairing;
  }
  // The smallest pairing score that matches at the default threshold.
  m->subScores[3] = 0.4590f;
  EXPECT_EQ(Eng_FuseScores(*m, p), kFuseNoMatch);
  m->subScores[3] = 0.4600f;
  EXPECT_EQ(Eng_FuseScores(*m, p), kFuseMatch);
  EXPECT_EQ(m->threshold, 0.4f);
}

TEST(FloatMatcher, IdenticalSetsGiveTheIdentityAndAHighScore) {
  Comparison c;
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    const PointSet f = Finger(seed, 20);
    EXPECT_EQ(c.Core(f, f), kCoreMatched) << seed;
    EXPECT_NEAR(c.m->transform.tx, 0.0f, 1e-3f);
    EXPECT_NEAR(c.m->transform.ty, 0.0f, 1e-3f);
    EXPECT_NEAR(c.m->transform.theta, 0.0f, 1e-5f);
    EXPECT_NEAR(c.m->transform.scale, 1.0f, 1e-5f);
    EXPECT_EQ(c.m->pairCount, 20);
    // All paired, nothing pruned: only the quality penalty (60 + 60 -> 0.05 x 0.5) and
    // the coverage penalty of full overlap (0.14 x (1 - S(1))) remain.
    EXPECT_NEAR(c.m->pairingScore, 1.0f - 0.025f - 0.14f * (1.0f - 0.99518f), 1e-4f) << seed;
  }
}

// How far the fitted transform carries a point from where the true one
// does, in pixels: the transform maps R onto S, and the view is the current
// finger under d.
double FitError(const FloatMatcher& m, const Distortion& d, double x, double y) {
  const double c = std::cos(d.rotation), s = std::sin(d.rotation);
  const double vx = (x * c - y * s) * d.scale + d.dx, vy = (x * s + y * c) * d.scale + d.dy;
  const MappedPoint p = m.referenceIsCurrent ? Transform_Apply(m.transform, float(x), float(y))
                                             : Transform_Apply(m.transform, float(vx), float(vy));
  return m.referenceIsCurrent ? std::hypot(p.x - vx, p.y - vy) : std::hypot(p.x - x, p.y - y);
}

TEST(FloatMatcher, KnownTransformIsRecoveredAndMatches) {
  Comparison c;
  const Distortion d{10 * kDeg, 20.0, -15.0, 1.02, 1.0, 3 * kDeg, 0.2, 6, 170.0, 240.0};
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    const PointSet f = Finger(seed);
    ASSERT_EQ(c.Core(f, Impression(f, d, seed * 13)), kCoreMatched) << seed;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {150.0, 0.0}, {0.0, 200.0}, {-120.0, -160.0}})
      EXPECT_LT(FitError(*c.m, d, x, y), 1.5) << seed << " at " << x << "," << y;
    EXPECT_NEAR(std::fabs(c.m->transform.theta), 10 * kDeg, 0.5 * kDeg) << seed;
    Eng_FuseScores(*c.m, c.params);
    EXPECT_GE(c.m->fusedScore, kThreshold) << seed;
  }
}

// MatchScores of 100 fingers against impressions made with d, and of the
// same fingers against 100 other fingers.
struct Rates {
  int genuineAccepted = 0, impostorsAccepted = 0;
  float lowestGenuine = 1.0f, highestImpostor = 0.0f;
};

Rates Measure(const Distortion& d, int fingers = 100) {
  Comparison c;
  Rates r;
  for (uint64_t seed = 1; seed <= uint64_t(fingers); ++seed) {
    const PointSet f = Finger(seed);
    const float genuine = c.Score(f, Impression(f, d, seed * 29));
    const float impostor = c.Score(f, Impression(Finger(seed + 5000), d, seed * 29));
    r.genuineAccepted += genuine >= kThreshold;
    r.impostorsAccepted += impostor >= kThreshold;
    r.lowestGenuine = std::min(r.lowestGenuine, genuine);
    r.highestImpostor = std::max(r.highestImpostor, impostor);
  }
  return r;
}

TEST(FloatMatcher, GenuineImpressionsPassAndOtherFingersDoNot) {
  // Jitter of 2 pixels and 5 degrees, 15 % of the minutiae lost and 4
  // spurious ones: measured 100 of 100 genuine pairs and 0 of 100 impostor
  // pairs at the threshold 0.4 for each placement.
  const Distortion placements[] = {
      {0.0, 0.0, 0.0, 1.0, 2.0, 5 * kDeg, 0.15, 4, 170.0, 240.0},
      {12 * kDeg, -30.0, 25.0, 1.0, 2.0, 5 * kDeg, 0.15, 4, 170.0, 240.0},
      {-18 * kDeg, 15.0, 40.0, 0.96, 2.0, 5 * kDeg, 0.15, 4, 170.0, 240.0},
      {5 * kDeg, 0.0, -20.0, 1.06, 2.0, 5 * kDeg, 0.15, 4, 170.0, 240.0},
  };
  for (const Distortion& d : placements) {
    const Rates r = Measure(d);
    EXPECT_EQ(r.genuineAccepted, 100) << d.rotation / kDeg << " lowest " << r.lowestGenuine;
    EXPECT_EQ(r.impostorsAccepted, 0) << d.rotation / kDeg << " highest " << r.highestImpostor;
  }
}

TEST(FloatMatcher, TurnsBeyondTheVoteRangeMostlyFail) {
  // The vote covers +-0.349 rad (20 degrees): the segments of a finger turned
  // further never vote for their true rotation, and the comparison scores
  // about 0.0067 unless chance votes leave unique pairs the fit can follow to
  // the true turn (the fit itself has no such bound). Measured on these
  // sets, genuine pairs accepted of 100: 100 at 20 degrees, 99 at 25, 41 at
  // 30, 7 at 35, 0 at 45; no impostor at any turn.
  const auto turned = [](double degrees) {
    return Measure({degrees * kDeg, 0.0, 0.0, 1.0, 1.0, 2 * kDeg, 0.0, 0, 170.0, 240.0});
  };
  const Rates r20 = turned(20), r30 = turned(30), r35 = turned(35), r45 = turned(45);
  EXPECT_EQ(r20.genuineAccepted, 100);
  EXPECT_LE(r30.genuineAccepted, 45);
  EXPECT_LE(r35.genuineAccepted, 10);
  EXPECT_EQ(r45.genuineAccepted, 0);
  EXPECT_EQ(r20.impostorsAccepted + r30.impostorsAccepted + r35.impostorsAccepted + r45.impostorsAccepted, 0);
}

TEST(FloatMatcher, VoteSearchesEveryRatioTheScaleSettingsAccept) {
  // Scale bins from 0.8 in steps of 0.1 accept squared length ratios in
  // [0.64, 1.44): the segments of an impression at 0.85 of the size (ratio
  // 0.72, or 1.38 when the impression is R) vote for the bin of 0.8 (1.2),
  // and the best candidate holds most of the segments.
  Comparison c;
  c.params.minScale = 0.8f;
  c.params.maxScale = 1.2f;
  c.params.scaleBinWidth = 0.1f;
  const Distortion shrunk{0.0, 5.0, -5.0, 0.85, 0.5, 1 * kDeg, 0.0, 0, 170.0, 240.0};
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    const PointSet f = Finger(seed);
    ASSERT_EQ(c.Core(f, Impression(f, shrunk, seed)), kCoreMatched) << seed;
    ASSERT_GT(c.m->candidateCount, 0);
    const TransformCandidate& best = c.m->candidates[0];
    EXPECT_FLOAT_EQ(best.scale, c.m->referenceIsCurrent ? 0.8f : 1.2f) << seed;
    EXPECT_GE(best.votes, 20) << seed;
    EXPECT_NEAR(c.m->transform.scale, c.m->referenceIsCurrent ? 0.85f : 1.0f / 0.85f, 0.02f) << seed;
  }
}

TEST(FloatMatcher, DirectionPairsEqualTheEngineDirections) {
  // One arc tangent serves both ways of a segment; the values are the engine's.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> c(-900, 900);
  for (int k = 0; k < 20000; ++k) {
    const int x1 = c(rng), y1 = c(rng), x2 = k % 7 ? c(rng) : x1, y2 = k % 5 ? c(rng) : y1;
    const DirectionPair d = Directions_Between(x1, y1, x2, y2);
    ASSERT_EQ(d.forward, analysis::Ang_DirectionInt(x1, y1, x2, y2)) << x1 << "," << y1 << " " << x2 << "," << y2;
    ASSERT_EQ(d.backward, analysis::Ang_DirectionInt(x2, y2, x1, y1)) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST(FloatMatcher, AreasMoreThanTwiceApartAreNotCompared) {
  Comparison c;
  const PointSet small = RandomFinger(3, 40, 100.0, 140.0, 12.0);  // pushed hull about 80,000 pixels
  testing::FillContext(c.current, small, kWidth, kHeight);
  testing::FillContext(c.probe, small, kWidth, kHeight);
  EXPECT_EQ(Eng_MatchCore(*c.m, *c.current, *c.probe, c.params), kCoreMatched) << "hull against hull";
  testing::FillQualityMap(c.probe, 255);  // good area of the whole 456 x 640 frame
  EXPECT_EQ(Eng_MatchCore(*c.m, *c.current, *c.probe, c.params), kCoreNotMatched);
  EXPECT_EQ(c.m->reason, kReasonTooFew);
  EXPECT_EQ(c.m->pairCount, 0) << "rejected before any pairing";
  EXPECT_EQ(c.m->pairingScore, 0.0f);
}

TEST(FloatMatcher, FewerThanEightFinalPairsScoreZero) {
  // Seven minutiae in common in a middle band; the other 13 of each side lie
  // in opposite halves, too far from anything of the other side to pair.
  const PointSet shared = RandomFinger(21, 7, 160.0, 25.0, 30.0);
  PointSet current = shared, view = shared;
  for (const Point& p : RandomFinger(22, 13, 150.0, 80.0, 20.0)) current.push_back({p.x, -std::fabs(p.y) - 60.0, 0.3});
  for (const Point& p : RandomFinger(23, 13, 150.0, 80.0, 20.0)) view.push_back({p.x, std::fabs(p.y) + 60.0, 3.4});
  Comparison c;
  EXPECT_EQ(c.Core(current, view), kCoreNotMatched);
  EXPECT_EQ(c.m->reason, kReasonTooFew);
  EXPECT_EQ(c.m->pairCount, 7);
  EXPECT_EQ(c.m->pairingScore, 0.0f);
  Eng_FuseScores(*c.m, c.params);
  EXPECT_NEAR(c.m->fusedScore, 0.0067f, 0.0001f);
}

TEST(FloatMatcher, FewerThanEightMinutiaeOrNoneAreNotCompared) {
  Comparison c;
  const PointSet f = Finger(4);
  for (int n : {0, 1, 7}) {
    const PointSet few(f.begin(), f.begin() + n);
    EXPECT_EQ(c.Core(few, f), kCoreNotMatched) << n;
    EXPECT_EQ(c.m->reason, kReasonTooFew);
    EXPECT_EQ(c.Core(f, few), kCoreNotMatched) << n;
    EXPECT_EQ(c.m->pairingScore, 0.0f);
  }
  // A context without a minutiae buffer counts none.
  analysis::ExtractedMinutia* buffer = c.current->minutiae;
  c.current->minutiae = nullptr;
  EXPECT_EQ(Eng_MatchCore(*c.m, *c.current, *c.probe, c.params), kCoreNotMatched);
  c.current->minutiae = buffer;
}

// A fit on pairs whose S points are the R points scaled by factor.
int FitScaled(float factor, Transform& t) {
  auto R = std::make_unique<MatchList>(), S = std::make_unique<MatchList>();
  const int xs[] = {100, -100, 0, 0, 60}, ys[] = {0, 0, 100, -100, 40};
  ListPair pairs[5];
  for (int k = 0; k < 5; ++k) {
    R->entries[size_t(k)] = {xs[k], ys[k], 0, k, nullptr};
    S->entries[size_t(k)] = {int(float(xs[k]) * factor), int(float(ys[k]) * factor), 0, k, nullptr};
    pairs[k] = {k, k};
  }
  R->count = S->count = 5;
  FitScratch scratch;
  if (!FitScratch_Allocate(scratch)) return -1;
  return Eng_FitTransform(*R, *S, pairs, 5, scratch, t);
}

TEST(FloatMatcher, FitRefusesAFirstScaleCorrectionBeyondItsLimit) {
  Transform t;
  EXPECT_EQ(FitScaled(1.5f, t), kFitDone);
  EXPECT_NEAR(t.scale, 1.5f, 1e-4f);
  EXPECT_NEAR(t.theta, 0.0f, 1e-5f);
  t = {};
  EXPECT_EQ(FitScaled(2.0f, t), kFitFailed) << "the first update would be 1.0 in scale";
  EXPECT_EQ(t.scale, 1.0f) << "a failed fit leaves the transform alone";
}

TEST(FloatMatcher, FitNeedsTwoDistinctPairs) {
  auto R = std::make_unique<MatchList>(), S = std::make_unique<MatchList>();
  R->count = S->count = 3;
  for (int k = 0; k < 3; ++k) {
    R->entries[size_t(k)] = {5, 5, 0, k, nullptr};  // all on one point: no rotation or scale to fit
    S->entries[size_t(k)] = {9, 7, 0, k, nullptr};
  }
  FitScratch scratch;
  ASSERT_TRUE(FitScratch_Allocate(scratch));
  const ListPair pairs[3] = {{0, 0}, {1, 1}, {2, 2}};
  Transform t;
  EXPECT_EQ(Eng_FitTransform(*R, *S, pairs, 1, scratch, t), kFitFailed);
  EXPECT_EQ(Eng_FitTransform(*R, *S, pairs, 3, scratch, t), kFitFailed);
}

// Lists of the probe (R) and the current context (S) for the pruning tests.
struct PruneFixture {
  Context rContext, sContext;
  std::unique_ptr<MatchList> R = std::make_unique<MatchList>(), S = std::make_unique<MatchList>();
  Polygon rHull, sHull;

  PruneFixture(const PointSet& r, const PointSet& s) {
    testing::FillContext(rContext, r, kWidth, kHeight);
    testing::FillContext(sContext, s, kWidth, kHeight);
    List_Build(*R, *rContext, kWidth / 2, kHeight / 2);
    List_Build(*S, *sContext, kWidth / 2, kHeight / 2);
    rHull.count = sHull.count = 4;
    const HullPoint square[4] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    std::copy(square, square + 4, rHull.points.begin());
    std::copy(square, square + 4, sHull.points.begin());
  }
  float Prune(ListPair* pairs, int count) {
    return Eng_Prune({*R, *rContext, rHull}, {*S, *sContext, sHull}, Transform{}, pairs, count, kWidth / 2,
                     kHeight / 2);
  }
};

TEST(FloatMatcher, PruningRemovesUnpairedMinutiaeOutsideTheOtherArea) {
  // R: 0 paired, 1 paired far outside, 2 inside, 3 outside, 4 paired (last).
  // S: 0 paired, 1 paired far outside, 2 inside, 3 outside R's area, 4 inside.
  PruneFixture f({{0, 0}, {500, 0}, {0, 10}, {600, 200}, {10, 0}}, {{0, 0}, {500, 0}, {50, 50}, {-700, 0}, {20, 20}});
  ListPair pairs[] = {{0, 0}, {1, 1}, {4, 4}};
  EXPECT_FLOAT_EQ(f.Prune(pairs, 3), 0.8f);
  ASSERT_EQ(f.R->count, 4);
  ASSERT_EQ(f.S->count, 4);
  EXPECT_EQ(f.rContext->minutiae[3].kind, analysis::minutia_kind::kOutsideOtherArea);
  EXPECT_EQ(f.sContext->minutiae[3].kind, analysis::minutia_kind::kOutsideOtherArea);
  EXPECT_EQ(f.rContext->minutiae[1].kind, analysis::minutia_kind::kEnding) << "paired: kept though outside";
  // The last entries took the freed places, and their pair followed them.
  EXPECT_EQ(f.R->entries[3].origin, 4);
  EXPECT_EQ(f.S->entries[3].origin, 4);
  EXPECT_EQ(pairs[2].r, 3);
  EXPECT_EQ(pairs[2].s, 3);
}

TEST(FloatMatcher, PruningAgainstAQualityMapMarksLowQualityPlaces) {
  PruneFixture f({{0, 0}, {0, 10}, {400, 400}, {-300, 0}}, {{0, 0}, {5, 5}});
  testing::FillQualityMap(f.sContext, 200);
  ListPair pairs[] = {{0, 0}};
  f.Prune(pairs, 1);
  // (400, 400) from the centre lies beyond the grid: quality 0.
  EXPECT_EQ(f.rContext->minutiae[2].kind, analysis::minutia_kind::kOtherLowQualityBlock);
  EXPECT_EQ(f.rContext->minutiae[3].kind, analysis::minutia_kind::kOtherLowQualityBlock);
  EXPECT_EQ(f.rContext->minutiae[1].kind, analysis::minutia_kind::kEnding);
  EXPECT_EQ(f.R->count, 2);
}

TEST(FloatMatcher, PairsNameTheMinutiaeRecordsAfterPruning) {
  // Identical fingers, each with unpaired minutiae outside the other's hull:
  // pruning moves list entries, the reported pairs still name the records.
  PointSet current = Finger(9, 30), view = current;
  current.insert(current.begin() + 3, {0.0, -300.0, 1.0});
  view.insert(view.begin() + 5, {0.0, 300.0, 2.0});
  view.insert(view.begin() + 8, {-220.0, 0.0, 2.0});
  Comparison c;
  ASSERT_EQ(c.Core(current, view), kCoreMatched);
  EXPECT_EQ(c.m->pairCount, 30);
  for (int k = 0; k < c.m->pairCount; ++k) {
    const MinutiaPair p = c.m->pairs[size_t(k)];
    EXPECT_EQ(c.probe->minutiae[p.view].x, c.current->minutiae[p.current].x);
    EXPECT_EQ(c.probe->minutiae[p.view].y, c.current->minutiae[p.current].y);
  }
  EXPECT_EQ(c.probe->minutiae[5].kind, analysis::minutia_kind::kOutsideOtherArea);
  EXPECT_EQ(c.current->minutiae[3].kind, analysis::minutia_kind::kOutsideOtherArea);
}

TEST(FloatMatcher, CraftedContextsGiveResultsNotFaults) {
  Comparison c;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> coordinate(-32768, 32767);
  for (int round = 0; round < 40; ++round) {
    for (Context* ctx : {&c.current, &c.probe}) {
      analysis::FingerWorkContext& w = **ctx;
      w.width = uint16_t(rng());
      w.height = uint16_t(rng());
      w.minutiaeCount = uint16_t(rng() % 600);  // beyond the 500 records: clamped
      w.imageQuality = uint8_t(rng());
      w.qualityValid = int(rng() % 2);
      w.blockSize = uint16_t(rng() % 3 == 0 ? 0 : rng() % 40);
      w.blockCols = uint16_t(rng() % 300);
      w.blockRows = uint16_t(rng() % 300);
      w.marginX = uint16_t(rng());
      for (int i = 0; i < analysis::kMaxMinutiae; ++i) {
        analysis::ExtractedMinutia& m = w.minutiae[i];
        const bool clump = round % 4 == 0;  // every minutia on one spot
        m.x = int16_t(clump ? 7 : coordinate(rng));
        m.y = int16_t(clump ? -7 : coordinate(rng));
        m.angle = round % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(rng() % 700) / 100.0f;
        m.quality = round % 7 == 0 ? std::numeric_limits<float>::infinity() : float(rng() % 256);
      }
    }
    const int result = Eng_MatchCore(*c.m, *c.current, *c.probe, c.params);
    EXPECT_TRUE(result == kCoreMatched || result == kCoreNotMatched);
    Eng_FuseScores(*c.m, c.params);
    EXPECT_GE(c.m->fusedScore, 0.0f);
    EXPECT_LE(c.m->fusedScore, 1.0f);
    EXPECT_LE(c.m->pairCount, kMaxPairs);
  }
}

// Views handed to Eng_MatchViews by a callback, as the multi-template would.
struct Views {
  std::vector<PointSet> sets;
  int unpacked = 0;
  int failAt = -1;
  static int Unpack(int view, analysis::FingerWorkContext& probe, void* user) {
    auto& v = *static_cast<Views*>(user);
    ++v.unpacked;
    if (view == v.failAt) return 1;
    const PointSet& set = v.sets[size_t(view)];
    analysis::WorkContext_Reset(probe);
    probe.width = kWidth;
    probe.height = kHeight;
    probe.imageQuality = 60;
    for (size_t i = 0; i < set.size(); ++i) {
      probe.minutiae[i].x = int16_t(std::lround(set[i].x + kCentreX));
      probe.minutiae[i].y = int16_t(std::lround(set[i].y + kCentreY));
      probe.minutiae[i].angle = float(set[i].angle);
      probe.minutiae[i].quality = 200.0f;
    }
    probe.minutiaeCount = uint16_t(set.size());
    return 0;
  }
};

TEST(FloatMatcher, ViewsAreComparedUntilOneMatches) {
  Comparison c;
  const PointSet f = Finger(31);
  testing::FillContext(c.current, f, kWidth, kHeight);
  const Distortion d{6 * kDeg, 10.0, 5.0, 1.0, 1.5, 3 * kDeg, 0.1, 2, 170.0, 240.0};
  Views views;
  views.sets = {Finger(32), Impression(f, d, 1), Finger(33)};
  EXPECT_EQ(Eng_MatchViews(*c.m, *c.current, *c.probe, 3, &Views::Unpack, &views, c.params), kViewsDone);
  EXPECT_EQ(views.unpacked, 2) << "stops after the first view that matches";
  EXPECT_TRUE(c.m->decision);
  EXPECT_GE(c.m->matchScore, kThreshold);

  views.sets = {Finger(32), Finger(33)};
  views.unpacked = 0;
  EXPECT_EQ(Eng_MatchViews(*c.m, *c.current, *c.probe, 2, &Views::Unpack, &views, c.params), kViewsDone);
  EXPECT_EQ(views.unpacked, 2);
  EXPECT_FALSE(c.m->decision);
  EXPECT_LT(c.m->matchScore, kThreshold);
  EXPECT_GT(c.m->matchScore, 0.0f) << "the best fused score of views that do not match";

  views.failAt = 1;
  EXPECT_EQ(Eng_MatchViews(*c.m, *c.current, *c.probe, 2, &Views::Unpack, &views, c.params), kViewsUnpackFailed);

  views.failAt = -1;
  c.params.minPairingScore = 0.99f;  // every view is skipped before fusion
  EXPECT_EQ(Eng_MatchViews(*c.m, *c.current, *c.probe, 2, &Views::Unpack, &views, c.params), kViewsDone);
  EXPECT_EQ(c.m->matchScore, 0.0f);
}

}  // namespace
}  // namespace tg::matcher
