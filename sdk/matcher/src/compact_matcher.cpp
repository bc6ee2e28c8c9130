#include "tg/matcher/compact_matcher.hpp"

#include <algorithm>

#include "compact_internal.hpp"
#include "tg/analysis/q14_trig.hpp"

namespace tg::matcher {
namespace {

using namespace compact;

// The pairs of the anchor with the most unique pairs among the best ten (the
// earlier one on equal counts).
void BestAnchor(Side& probe, Side& reference, const Anchors& anchors, const Allowed& allowed, Pairs& best) {
  best.count = 0;
  for (int a = 0; a < anchors.count; ++a) {
    Pairs pairs;
    Anchor_UniquePairs(probe, reference, anchors.list[size_t(a)], allowed, pairs);
    if (pairs.count > best.count) best = pairs;
  }
}

// Fit, re-pair, fit again: false when either fit fails (kCompactNotMatched).
bool Align(const Side& probe, const Side& reference, Pairs& pairs, Transform& t) {
  if (!Transform_Fit(probe, reference, pairs, t)) return false;
  Pairs_Refine(probe, reference, t, pairs);
  return Transform_Fit(probe, reference, pairs, t);
}

CompactResult Score(const Side& probe, const Side& reference, const Pairs& pairs, const CompactCompareInputs& in) {
  const int64_t raw = Score_Pairing(probe, reference, pairs);
  const int64_t value = std::max<int64_t>(0, raw - Score_QualityPenalty(in.currentQuality, in.scratchQuality));
  CompactResult r;
  r.score = int(value * kScoreScale / analysis::kQ14One);
  r.result = float(value) / float(analysis::kQ14One) < in.minPairingScore ? kCompactNotMatched : kCompactCompared;
  return r;
}

}  // namespace

CompactResult Compact_Compare(const CompactMatchTemplate& probeTemplate, const CompactMatchTemplate& referenceTemplate,
                              const CompactCompareInputs& inputs) {
  Side probe, reference;
  Side_Load(probeTemplate, probe);
  Side_Load(referenceTemplate, reference);

  Candidates candidates;
  Candidates_Find(probe, reference, candidates);
  if (!Candidates_Agree(candidates, probe.count)) return {kCompactCompared, 0};

  Allowed allowed;
  for (auto& row : allowed) row.fill(true);
  Anchors anchors;
  Anchors_Vote(probe, reference, candidates, allowed, anchors);

  Transform t;  // with no anchor, the templates' common centring is the alignment
  if (anchors.count > 0) {
    Anchors_Sort(anchors);
    Pairs pairs;
    BestAnchor(probe, reference, anchors, allowed, pairs);
    if (pairs.count == 0) return {kCompactCompared, 0};
    if (!Align(probe, reference, pairs, t)) return {kCompactNotMatched, 0};
  }
  Pairs final;
  Pairs_Final(probe, reference, t, final);
  if (final.count < kFinalPairsNeeded) return {kCompactNotMatched, 0};
  return Score(probe, reference, final, inputs);
}

}  // namespace tg::matcher
