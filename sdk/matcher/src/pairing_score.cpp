#include <array>
#include <cmath>

#include "float_tuning.hpp"
#include "tg/analysis/logistic.hpp"
#include "tg/matcher/prune_score.hpp"

namespace tg::matcher {
namespace {

using flt::kQualityCentre;
using flt::kQualityHigh;
using flt::kQualityLow;
using flt::kSpacingCentre;
using flt::kSpacingHigh;
using flt::kSpacingLow;

float QualityTerm(double quality) { return analysis::Num_Sigmoid(quality, kQualityLow, kQualityCentre, kQualityHigh); }

float SpacingTerm(int64_t nearest) {
  const double d = nearest == kAloneDist2 ? 0.0 : std::sqrt(double(nearest));
  return analysis::Num_Sigmoid(d, kSpacingLow, kSpacingCentre, kSpacingHigh);
}

// Both terms worked out once for the values they mostly see: whole
// qualities 0..255 and spacings below 64 pixels (squared below 4096).
struct TermTables {
  static constexpr int kQualities = 256;
  static constexpr int kSpacings = 4096;
  std::array<float, kQualities> quality;
  std::array<float, kSpacings> spacing;
};

const TermTables& Tables() {
  static const TermTables tables = [] {
    TermTables t;
    for (int q = 0; q < TermTables::kQualities; ++q) t.quality[size_t(q)] = QualityTerm(q);
    for (int d = 0; d < TermTables::kSpacings; ++d) t.spacing[size_t(d)] = SpacingTerm(d);
    return t;
  }();
  return tables;
}

float Quality(float quality) {
  if (quality >= 0.0f && quality < float(TermTables::kQualities) && quality == std::floor(quality))
    return Tables().quality[size_t(quality)];
  return QualityTerm(quality);
}

float Spacing(int64_t nearest) {
  if (nearest >= 0 && nearest < TermTables::kSpacings) return Tables().spacing[size_t(nearest)];
  return SpacingTerm(nearest);
}

int64_t NearestSearched(const MatchList& list, int i) {
  int64_t nearest = kAloneDist2;
  for (int k = 0; k < list.count; ++k)
    if (k != i) nearest = std::min(nearest, List_Dist2(list, i, k));
  return nearest;
}

// The squared distance from each entry to its nearest other entry: the one
// the cache knows when that one is still in the list (no remaining entry can
// be nearer), else searched.
void Nearest(const MatchList& list, const SideCache* side, int64_t* out) {
  bool present[kMaxListEntries] = {};
  if (side)
    for (int i = 0; i < list.count; ++i) present[list.entries[size_t(i)].origin] = true;
  for (int i = 0; i < list.count; ++i) {
    const int origin = list.entries[size_t(i)].origin;
    const int known = side ? side->nearest[size_t(origin)] : -1;
    out[i] = known >= 0 && present[known] ? side->nearestDist2[size_t(origin)] : NearestSearched(list, i);
  }
}

// The weight of every entry into out, each added to total in list order.
void Weights(const MatchList& list, const SideCache* side, float* out, float& total) {
  int64_t nearest[kMaxListEntries];
  Nearest(list, side, nearest);
  for (int i = 0; i < list.count; ++i)
    total += out[i] = Quality(list.entries[size_t(i)].record->quality) + Spacing(nearest[i]);
}

}  // namespace

float Eng_PairingScore(const MatchList& R, const MatchList& S, const ListPair* pairs, int pairCount,
                       const SideCache* rSide, const SideCache* sSide) {
  float wr[kMaxListEntries], ws[kMaxListEntries];
  float total = 0.0f;
  Weights(R, rSide, wr, total);
  Weights(S, sSide, ws, total);
  float paired = 0.0f;
  for (int k = 0; k < pairCount; ++k) paired += wr[pairs[k].r] + ws[pairs[k].s];
  return paired > 0.0f ? paired / total : 0.0f;
}

}  // namespace tg::matcher
