// The second half of the floating-point comparison: pruning of unpaired
// minutiae outside the other fingerprint's usable area, and the pairing score.
#pragma once

#include "tg/analysis/work_context.hpp"
#include "tg/matcher/hull.hpp"
#include "tg/matcher/match_list.hpp"
#include "tg/matcher/side_cache.hpp"
#include "tg/matcher/transform_fit.hpp"

namespace tg::matcher {

// One side of a comparison: its list, its context and its pushed hull (read
// when its context has no valid quality map).
struct ComparedSide {
  MatchList& list;
  analysis::FingerWorkContext& context;
  const Polygon& hull;
};

// True when a context carries a quality map the matcher may read.
bool HasQualityMap(const analysis::FingerWorkContext& context);

// Removes the unpaired minutiae of R that the transform maps outside S's
// usable area, then those of S that the inverse maps outside R's (quality of
// the other context below its adaptive threshold: kind
// minutia_kind::kOtherLowQualityBlock; outside the other hull:
// kOutsideOtherArea). A removed entry is replaced by the list's last
// entry, and the pairs that named it follow. (cx, cy) is the centre the lists
// are relative to. Returns the overlap: the mean share of entries kept.
float Eng_Prune(ComparedSide r, ComparedSide s, const Transform& t, ListPair* pairs, int pairCount, int cx, int cy);

// Weighted share of paired minutiae: the weights of both minutiae of every
// pair over the weights of all minutiae of both lists; 0 when nothing pairs.
// A side's cache, when given, must have been bound to its list before the
// pruning: its nearest neighbours spare the search where they are left.
float Eng_PairingScore(const MatchList& R, const MatchList& S, const ListPair* pairs, int pairCount,
                       const SideCache* rSide = nullptr, const SideCache* sSide = nullptr);

}  // namespace tg::matcher
