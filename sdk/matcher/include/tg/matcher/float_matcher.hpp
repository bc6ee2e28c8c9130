// The floating-point matcher: compares the minutiae of the current work
// context with those of the probe context (where one view of a multi-
// template has been unpacked) and yields a MatchScore in 0..1 and a decision
// against the threshold.
//
// A FloatMatcher holds everything one comparison needs (lists, what each
// side's list gives, vote histogram, candidates, fit matrices, fusion state;
// about half a megabyte) and the results the SDK reads afterwards (MatchScore,
// decision, minutiae pairs). It is sized once; comparisons allocate nothing.
// What a side's list gives is kept for the next comparison of the same list.
// One comparison at a time per FloatMatcher.
#pragma once

#include <array>
#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/matcher/hull.hpp"
#include "tg/matcher/match_list.hpp"
#include "tg/matcher/side_cache.hpp"
#include "tg/matcher/transform_fit.hpp"

namespace tg::matcher {

// Results of Eng_MatchCore.
inline constexpr int kCoreMatched = 0;
inline constexpr int kCoreNotMatched = 6;
// Reasons for kCoreNotMatched.
inline constexpr int kReasonNone = 0;
inline constexpr int kReasonTooFew = 2;  // areas, minutiae or final pairs
inline constexpr int kReasonNoTransform = 3;
// Results of Eng_FuseScores.
inline constexpr int kFuseMatch = 0;
inline constexpr int kFuseNoMatch = 100;
// Results of Eng_MatchViews.
inline constexpr int kViewsDone = 0;
inline constexpr int kViewsUnpackFailed = 1;

inline constexpr int kSubScores = 5;
// Sub-scores by index: the pairing score of Eng_MatchCore, and the fifth,
// fused only when AnalysisParams::useFifthSubScore is set; 0-2 come from
// elsewhere.
inline constexpr int kPairingSubScore = 3;
inline constexpr int kFifthSubScore = 4;
inline constexpr int kMaxRotationBins = 9;
inline constexpr int kMaxScaleBins = 6;
inline constexpr int kMaxSimilar = 100;
// The similar pairs of an R row as bits: bit s % 64 of word s / 64.
inline constexpr int kRowWordBits = 64;
inline constexpr int kRowWords = (kMaxListEntries + kRowWordBits - 1) / kRowWordBits;

struct SimilarPair {
  int r = 0, s = 0;
  int value = 0;  // similarity x 1,000,000, truncated
};

// A transform candidate: an anchor pair and its best vote bin.
struct TransformCandidate {
  int r = 0, s = 0;
  int votes = 0;
  float scale = 1.0f;
  float rotation = 0.0f;  // radians
  int order = 0;          // position in the search, the last tie-break
};

// A final pair for the matching-pairs call: indices of the minutiae records
// in the probe context (the view) and in the current context.
struct MinutiaPair {
  int view = 0;
  int current = 0;
};

// Pairs of an R entry and an entry of an S neighbour row found within reach
// of each other, gathered before they are weighed.
struct WithinReach {
  static constexpr int kSize = kMaxListEntries * kMaxListEntries + 4;  // room for padding lanes
  uint8_t r2[kSize];
  uint8_t entry[kSize];
};

struct FloatMatcher {
  FloatMatcher();  // allocates the fit matrices (throws std::bad_alloc)

  // ---- one comparison ----
  MatchList currentList, probeList;  // pruned in place at the end
  // What the two lists give before pruning, kept while the same lists come again.
  SideCache currentSide, probeSide;
  bool referenceIsCurrent = false;  // R is the side with fewer minutiae
  int centreX = 0, centreY = 0;
  int similarCount = 0;
  std::array<SimilarPair, kMaxSimilar> similar;
  // The similarity values of every pair (by R row), the keys of those that
  // may be among the best, and the similar pairs as bits (s of row r).
  std::array<int, kMaxListEntries * kMaxListEntries> similarValues;
  std::array<uint64_t, kMaxListEntries * kMaxListEntries> similarKeys;
  uint64_t similarRows[kMaxListEntries][kRowWords];
  bool isCandidate[kMaxListEntries][kMaxListEntries];
  WithinReach withinReach;
  uint16_t histogram[kMaxRotationBins][kMaxScaleBins];
  int candidateCount = 0;
  std::array<TransformCandidate, kMaxSimilar> candidates;
  int uniqueCount = 0;
  std::array<ListPair, kMaxPairs> unique;
  Transform transform;
  int finalCount = 0;
  std::array<ListPair, kMaxPairs> finalPairs;
  FitScratch fit;

  // ---- fusion state ----
  float subScores[kSubScores] = {};
  float weights[kSubScores] = {};
  float fusedScore = 0.0f;
  float threshold = 0.0f;

  // ---- results ----
  float pairingScore = 0.0f;
  int reason = kReasonNone;
  float matchScore = 0.0f;  // MatchScore of the last Eng_MatchViews
  bool decision = false;    // a view matched at the threshold
  int pairCount = 0;        // pairs of the last Eng_MatchCore
  std::array<MinutiaPair, kMaxPairs> pairs;

  MatchList& R() { return referenceIsCurrent ? currentList : probeList; }
  MatchList& S() { return referenceIsCurrent ? probeList : currentList; }
  SideCache& RSide() { return referenceIsCurrent ? currentSide : probeSide; }
  SideCache& SSide() { return referenceIsCurrent ? probeSide : currentSide; }
};

// Compares the current context's minutiae with the probe context's. Returns
// kCoreMatched, or kCoreNotMatched with m.reason; leaves the pairing score
// (0 when not comparable), the transform and the pairs in m. Minutiae that
// the pruning removes get kind minutia_kind::kOutsideOtherArea or
// kOtherLowQualityBlock in their context.
int Eng_MatchCore(FloatMatcher& m, analysis::FingerWorkContext& current, analysis::FingerWorkContext& probe,
                  const analysis::AnalysisParams& params);

// Fuses the sub-scores through their sigmoids into m.fusedScore and keeps the
// threshold; kFuseMatch when the fused score reaches it, else kFuseNoMatch.
int Eng_FuseScores(FloatMatcher& m, const analysis::AnalysisParams& params);

// Unpacks view v into the probe context; 0 on success.
using UnpackView = int (*)(int view, analysis::FingerWorkContext& probe, void* user);

// Compares the current context with each of viewCount views in turn (best
// view mode) and leaves the best fused score in m.matchScore and the
// decision in m.decision; stops at the first view that matches. The current
// context must hold its minutiae already. Returns kViewsDone, or
// kViewsUnpackFailed when a view could not be unpacked.
int Eng_MatchViews(FloatMatcher& m, analysis::FingerWorkContext& current, analysis::FingerWorkContext& probe,
                   int viewCount, UnpackView unpack, void* user, const analysis::AnalysisParams& params);

}  // namespace tg::matcher
