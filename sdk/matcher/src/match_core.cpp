#include <algorithm>
#include <new>

#include "float_internal.hpp"
#include "tg/analysis/logistic.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/matcher/prune_score.hpp"

namespace tg::matcher {
namespace {

using analysis::AnalysisParams;
using analysis::FingerWorkContext;

constexpr float kCoveragePenaltyFull = 1.0f;

int NotMatched(FloatMatcher& m, int reason) {
  m.reason = reason;
  return kCoreNotMatched;
}

// The usable area of a side: its good area when its context has a quality
// map, else the pushed hull of its minutiae (kept for the pruning).
int64_t SideArea(SideCache& side, const MatchList& list, const FingerWorkContext& context) {
  if (HasQualityMap(context)) return analysis::Img_GoodArea(context).goodArea;
  return flt::Side_HullArea(side, list);
}

void ResetComparison(FloatMatcher& m, const AnalysisParams& p) {
  m.weights[kPairingSubScore] = p.subScore4Weight;
  m.subScores[kPairingSubScore] = 0.0f;
  m.pairingScore = 0.0f;
  m.reason = kReasonNone;
  m.similarCount = m.candidateCount = m.uniqueCount = m.finalCount = m.pairCount = 0;
  m.transform = Transform{};
}

void ResetCandidates(FloatMatcher& m) {
  for (int r = 0; r < m.R().count; ++r) std::fill_n(m.isCandidate[r], m.S().count, true);
}

// Fit on the unique pairs, keep those that land within the position
// tolerance of their partner, fit again. False when a fit fails.
bool FitAndRefine(FloatMatcher& m, const AnalysisParams& p) {
  if (Eng_FitTransform(m.R(), m.S(), m.unique.data(), m.uniqueCount, m.fit, m.transform) != kFitDone) return false;
  const float miss2 = float(p.positionTolerance * p.positionTolerance);
  const TransformMap map = Transform_ForwardMap(m.transform);
  int kept = 0;
  for (int k = 0; k < m.uniqueCount; ++k) {
    const ListPair pair = m.unique[size_t(k)];
    const MatchEntry& r = m.R().entries[size_t(pair.r)];
    const MatchEntry& s = m.S().entries[size_t(pair.s)];
    const MappedPoint mapped = map.Forward(float(r.x), float(r.y));
    const float dx = mapped.x - float(s.x), dy = mapped.y - float(s.y);
    // A unique pair has one consistent partner: the nearest is that one.
    if (dx * dx + dy * dy < miss2) m.unique[size_t(kept++)] = pair;
  }
  m.uniqueCount = kept;
  return Eng_FitTransform(m.R(), m.S(), m.unique.data(), m.uniqueCount, m.fit, m.transform) == kFitDone;
}

// The pairs as indices of minutiae records, view first.
void KeepPairs(FloatMatcher& m) {
  m.pairCount = m.finalCount;
  for (int k = 0; k < m.finalCount; ++k) {
    const int r = m.R().entries[size_t(m.finalPairs[size_t(k)].r)].origin;
    const int s = m.S().entries[size_t(m.finalPairs[size_t(k)].s)].origin;
    m.pairs[size_t(k)] = m.referenceIsCurrent ? MinutiaPair{s, r} : MinutiaPair{r, s};
  }
}

float PenalisedScore(FloatMatcher& m, FingerWorkContext& current, FingerWorkContext& probe, const AnalysisParams& p) {
  FingerWorkContext& rContext = m.referenceIsCurrent ? current : probe;
  FingerWorkContext& sContext = m.referenceIsCurrent ? probe : current;
  const float overlap = Eng_Prune({m.R(), rContext, m.RSide().hull}, {m.S(), sContext, m.SSide().hull}, m.transform,
                                  m.finalPairs.data(), m.finalCount, m.centreX, m.centreY);
  float score = Eng_PairingScore(m.R(), m.S(), m.finalPairs.data(), m.finalCount, &m.RSide(), &m.SSide());
  const float* coverage = p.coveragePenalty;
  const float* quality = p.qualityPenalty;
  score -= coverage[0] * (kCoveragePenaltyFull - analysis::Num_Sigmoid(overlap, coverage[1], coverage[2], coverage[3]));
  const float meanQuality = float(current.imageQuality + probe.imageQuality) / flt::kQualitySumScale;
  score -= quality[0] * analysis::Num_Sigmoid(meanQuality, quality[1], quality[2], quality[3]);
  return std::max(0.0f, score);
}

}  // namespace

int Eng_MatchCore(FloatMatcher& m, FingerWorkContext& current, FingerWorkContext& probe, const AnalysisParams& p) {
  ResetComparison(m, p);
  m.centreX = current.width / 2;
  m.centreY = current.height / 2;
  List_Build(m.currentList, current, m.centreX, m.centreY);
  List_Build(m.probeList, probe, m.centreX, m.centreY);
  SideCache_Bind(m.currentSide, m.currentList);
  SideCache_Bind(m.probeSide, m.probeList);
  m.referenceIsCurrent = m.currentList.count < m.probeList.count;
  FingerWorkContext& rContext = m.referenceIsCurrent ? current : probe;
  FingerWorkContext& sContext = m.referenceIsCurrent ? probe : current;

  const int64_t areaR = SideArea(m.RSide(), m.R(), rContext);
  const int64_t areaS = SideArea(m.SSide(), m.S(), sContext);
  if (areaR > 2 * areaS || areaS > 2 * areaR) return NotMatched(m, kReasonTooFew);
  if (m.R().count < p.minMatchMinutiae || m.S().count < p.minMatchMinutiae) return NotMatched(m, kReasonTooFew);

  const flt::VoteSettings votes = flt::Vote_Settings(p, m.R().count);
  ResetCandidates(m);
  flt::Similar_Find(m, p);
  flt::Candidates_Search(m, current.height, votes, p);
  if (m.candidateCount > 0) {
    flt::Candidates_Choose(m, p);
    if (m.uniqueCount < 2 || !FitAndRefine(m, p)) return NotMatched(m, kReasonNoTransform);
  }
  flt::Pairs_Final(m, p);
  KeepPairs(m);
  if (m.finalCount < p.minMatchMinutiae) return NotMatched(m, kReasonTooFew);

  m.pairingScore = PenalisedScore(m, current, probe, p);
  m.subScores[kPairingSubScore] = m.pairingScore;
  if (p.minPairingScore > m.pairingScore) return NotMatched(m, kReasonNone);
  return kCoreMatched;
}

FloatMatcher::FloatMatcher() {
  if (!FitScratch_Allocate(fit)) throw std::bad_alloc();
}

}  // namespace tg::matcher
