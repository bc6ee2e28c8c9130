#include "tg/matcher/compact_matcher.hpp"

#include <algorithm>

#include "compact_internal.hpp"
#include "tg/analysis/q14_trig.hpp"

namespace tg::matcher {
namespace {

using namespace compact;

// The pairs of the anchor with the most unique pairs among the best ten (the
// earlier one on equal counts).
void BestAnchor(const ProbeSide& probe, const Side& reference, const Anchors& anchors, const Allowed& allowed,
                Pairs& best) {
  best.count = 0;
  for (int a = 0; a < anchors.count; ++a) {
    Pairs pairs;
    Anchor_UniquePairs(probe, reference, anchors, anchors.list[size_t(a)], allowed, pairs);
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

namespace compact {

void ProbeSide_Load(const CompactMatchTemplate& t, ProbeSide& probe) {
  Side_Load(t, probe.side);
  probe.described = Descriptors_Build(probe.side, probe.descriptors);
  std::fill(std::begin(probe.spokesBuilt), std::end(probe.spokesBuilt), false);
}

namespace {

// Everything of the comparison from the reference template on.
CompactResult Compare_Probe(ProbeSide& probeSide, const CompactMatchTemplate& referenceTemplate,
                            const CompactCompareInputs& inputs) {
  Side& probe = probeSide.side;
  Side reference;
  Side_Load(referenceTemplate, reference);
  std::array<Descriptor, kDescribed> referenceDescriptors;
  const int nr = Descriptors_Build(reference, referenceDescriptors);

  Candidates candidates;
  Candidates_Match(probeSide.descriptors, probeSide.described, referenceDescriptors, nr, candidates);
  if (!Candidates_Agree(candidates, probe.count)) return {kCompactCompared, 0};
  Allowed allowed;
  for (auto& row : allowed) row.fill(true);
  Anchors anchors;
  Anchors_Vote(probeSide, reference, candidates, allowed, anchors);

  Transform t;  // with no anchor, the templates' common centring is the alignment
  if (anchors.count > 0) {
    Anchors_Sort(anchors);
    Pairs pairs;
    BestAnchor(probeSide, reference, anchors, allowed, pairs);
    if (pairs.count == 0) return {kCompactCompared, 0};
    if (!Align(probe, reference, pairs, t)) return {kCompactNotMatched, 0};
  }
  Pairs final;
  Pairs_Final(probe, reference, t, final);
  if (final.count < kFinalPairsNeeded) return {kCompactNotMatched, 0};
  return Score(probe, reference, final, inputs);
}

}  // namespace

}  // namespace compact

CompactResult Compact_Compare(const CompactMatchTemplate& probeTemplate, const CompactMatchTemplate& referenceTemplate,
                              const CompactCompareInputs& inputs) {
  ProbeSide probe;
  ProbeSide_Load(probeTemplate, probe);
  return Compare_Probe(probe, referenceTemplate, inputs);
}

}  // namespace tg::matcher
