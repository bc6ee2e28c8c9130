// Pairing under the fitted transform and the score of the fixed-point matcher.
#include <algorithm>
#include <limits>

#include "compact_internal.hpp"
#include "tg/analysis/logistic.hpp"
#include "tg/analysis/q14_trig.hpp"
#include "tg/matcher/q14_numeric.hpp"

namespace tg::matcher::compact {
namespace {

using analysis::kQ14One;

int64_t Weight(const Side& side, int i) {
  int64_t nearest = std::numeric_limits<int64_t>::max();
  for (int k = 0; k < side.count; ++k)
    if (k != i) nearest = std::min(nearest, side.dist2[i][k]);
  const int64_t distance = nearest == std::numeric_limits<int64_t>::max() ? 0 : Q14_Sqrt(nearest << kQ14Shift);
  const int64_t spacing = std::min<int64_t>(distance / kSpacingPixels, std::numeric_limits<int32_t>::max());
  const int32_t quality = int32_t(side.quality[size_t(i)] * kQ14One / kQualityScale);
  return analysis::Q14_Sigmoid(int32_t(spacing), kSpacingLow, kSpacingCentre, kSpacingHigh) +
         analysis::Q14_Sigmoid(quality, kQualityLow, kQualityCentre, kQualityHigh);
}

int TurnedDirection(int direction, const Transform& t) { return Units_Wrap(direction + Units_FromQ14(t.rotation)); }

}  // namespace

void Pairs_Refine(const Side& probe, const Side& reference, const Transform& t, Pairs& pairs) {
  // Each pair's probe minutia has its one partner to choose from.
  int kept = 0;
  for (int k = 0; k < pairs.count; ++k) {
    const Pair p = pairs.list[size_t(k)];
    const Point64 mapped = Transform_Apply(t, probe.x[size_t(p.probe)], probe.y[size_t(p.probe)]);
    if (Q14_SquaredDistance(mapped, reference.x[size_t(p.reference)], reference.y[size_t(p.reference)]) < kPairMissQ14)
      pairs.list[size_t(kept++)] = p;
  }
  pairs.count = kept;
}

void Pairs_Final(const Side& probe, const Side& reference, const Transform& t, Pairs& out) {
  out.count = 0;
  bool taken[kMaxMinutiae] = {};
  for (int k = 0; k < probe.count; ++k) {
    const Point64 mapped = Transform_Apply(t, probe.x[size_t(k)], probe.y[size_t(k)]);
    const int direction = TurnedDirection(probe.direction[size_t(k)], t);
    int best = -1;
    int64_t bestDist = kPairMissQ14;
    for (int l = 0; l < reference.count; ++l) {
      if (taken[l]) continue;
      if (Units_Difference(direction, reference.direction[size_t(l)]) * int64_t(kQ14One) > kPairTurnQ14) continue;
      const int64_t d = Q14_SquaredDistance(mapped, reference.x[size_t(l)], reference.y[size_t(l)]);
      if (d < bestDist) {
        bestDist = d;
        best = l;
      }
    }
    if (best < 0) continue;
    taken[best] = true;
    out.list[size_t(out.count++)] = {k, best};
  }
}

int64_t Score_Pairing(const Side& probe, const Side& reference, const Pairs& pairs) {
  int64_t wp[kMaxMinutiae], wr[kMaxMinutiae];
  int64_t total = 0;
  for (int i = 0; i < probe.count; ++i) total += wp[i] = Weight(probe, i);
  for (int i = 0; i < reference.count; ++i) total += wr[i] = Weight(reference, i);
  int64_t paired = 0;
  for (int k = 0; k < pairs.count; ++k) paired += wp[pairs.list[size_t(k)].probe] + wr[pairs.list[size_t(k)].reference];
  return total > 0 ? (paired << kQ14Shift) / total : 0;
}

int64_t Score_QualityPenalty(int currentQuality, int scratchQuality) {
  const int32_t mean = int32_t((currentQuality + scratchQuality) * kQ14One / kQualitySumScale);
  return kPenaltyWeight * analysis::Q14_Sigmoid(mean, kPenaltyLow, kPenaltyCentre, kPenaltyHigh) >> kQ14Shift;
}

}  // namespace tg::matcher::compact
