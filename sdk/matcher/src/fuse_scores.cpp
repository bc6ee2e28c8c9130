#include "tg/analysis/logistic.hpp"
#include "tg/matcher/float_matcher.hpp"

namespace tg::matcher {
int Eng_FuseScores(FloatMatcher& m, const analysis::AnalysisParams& p) {
  float weighted = 0.0f, weights = 0.0f;
  for (int k = 0; k < kSubScores; ++k) {
    float s = 0.0f;
    if (k != kFifthSubScore || p.useFifthSubScore)
      s = analysis::Num_Sigmoid(m.subScores[k], p.sigmoidLow[k], p.sigmoidCentre[k], p.sigmoidHigh[k]);
    weighted += m.weights[k] * s;
    weights += m.weights[k];
  }
  // Without any weight there is nothing to fuse (the comparison always sets one).
  m.fusedScore = weights > 0.0f ? weighted / weights : 0.0f;
  m.threshold = p.matchThreshold;
  return m.threshold > m.fusedScore ? kFuseNoMatch : kFuseMatch;
}

}  // namespace tg::matcher
