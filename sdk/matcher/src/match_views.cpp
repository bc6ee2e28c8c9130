#include <algorithm>

#include "tg/matcher/float_matcher.hpp"

namespace tg::matcher {
namespace {

// Weights the comparison of one view does not use (sub-scores 1-3 and 5).
constexpr int kUnusedBefore[] = {0, 1, 2};
constexpr int kUnusedAfter = kFifthSubScore;

}  // namespace

int Eng_MatchViews(FloatMatcher& m, analysis::FingerWorkContext& current, analysis::FingerWorkContext& probe,
                   int viewCount, UnpackView unpack, void* user, const analysis::AnalysisParams& p) {
  std::fill(std::begin(m.subScores), std::end(m.subScores), 0.0f);
  m.fusedScore = 0.0f;
  m.matchScore = 0.0f;
  m.decision = false;
  float best = 0.0f;
  for (int view = 0; view < viewCount; ++view) {
    if (unpack(view, probe, user) != 0) return kViewsUnpackFailed;
    for (int k : kUnusedBefore) m.weights[k] = 0.0f;
    Eng_MatchCore(m, current, probe, p);
    if (m.pairingScore < p.minPairingScore) continue;  // the pre-selection skips the view
    m.weights[kUnusedAfter] = 0.0f;
    const int decision = Eng_FuseScores(m, p);
    best = std::max(best, m.fusedScore);
    if (decision == kFuseMatch) {
      m.decision = true;
      break;
    }
  }
  m.matchScore = best;
  return kViewsDone;
}

}  // namespace tg::matcher
