// The rotation and scale vote of the fixed-point matcher and the minutiae
// pairs consistent with an anchor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "compact_internal.hpp"
#include "tg/analysis/q14_trig.hpp"
#include "tg/matcher/q14_numeric.hpp"

namespace tg::matcher::compact {
namespace {

using analysis::kQ14One;
using analysis::kQ14Pi;

int64_t ScaleBound(int j) {
  const int64_t b = kScaleBoundBase + kScaleStep * j;
  return b * b / kQ14One;
}

int ScaleBin(int64_t ratio) {
  for (int j = 0; j < kScaleBins - 1; ++j)
    if (ScaleBound(j) >= ratio) return j;
  return kScaleBins - 1;
}

int RotationBin(int turn) { return int((turn * int64_t(kQ14One) + kRotationOffset) / kRotationStep); }

void SpokesFrom(Side& side, int a, Spokes& out) {
  for (int k = 0; k < side.count; ++k) {
    out.dist2[k] = side.dist2[a][k];
    out.units[k] = k == a ? 0 : Side_SegmentUnits(side, a, k);
    out.relative[k] = side.direction[size_t(k)] - out.units[k];
  }
}

void SortedSpokesFrom(Side& side, int a, SortedSpokes& out) {
  SpokesFrom(side, a, out.s);
  out.count = 0;
  for (int k = 0; k < side.count; ++k) {
    if (k == a) continue;
    int at = out.count++;
    for (; at > 0 && out.s.dist2[out.order[at - 1]] > out.s.dist2[k]; --at) out.order[at] = out.order[at - 1];
    out.order[at] = uint8_t(k);
  }
  for (int n = 0; n < out.count; ++n) out.length[n] = out.s.dist2[out.order[n]];
}

// Votes of one anchor; the best bin wins, the first on equal counts. Each
// probe segment ik meets the reference segments jl with (jl << kQ14Shift) / ik in
// [13271, 19825); taken in order of length on both sides, those form a
// window that only moves up, found without dividing.
Anchor VoteFor(const Side& probe, const Side& reference, int i, int j, const SortedSpokes& p, const SortedSpokes& r,
               const Allowed& allowed) {
  uint16_t acc[kRotationBins][kScaleBins] = {};
  const int anchorTurn = probe.direction[size_t(i)] - reference.direction[size_t(j)];
  int first = 0, end = 0;
  for (int pk = 0; pk < p.count; ++pk) {
    const int k = p.order[pk];
    const int64_t ik = p.length[pk];
    const int64_t low = kMinSquaredRatio * ik, high = kMaxSquaredRatio * ik;
    while (first < r.count && (r.length[first] << kQ14Shift) < low) ++first;
    if (end < first) end = first;
    while (end < r.count && (r.length[end] << kQ14Shift) < high) ++end;
    for (int rl = first; rl < end; ++rl) {
      const int l = r.order[rl];
      if (!allowed[size_t(k)][size_t(l)]) continue;
      const int turn = Units_Signed(r.s.units[l], p.s.units[k]);
      if (turn > kMaxSegmentTurn || turn < -kMaxSegmentTurn) continue;
      if (Units_Difference(anchorTurn + turn, 0) > kAnchorMaxTurn ||
          Units_Difference(p.s.relative[k], r.s.relative[l]) > kAnchorMaxTurn)
        continue;
      ++acc[RotationBin(turn)][ScaleBin((r.s.dist2[l] << kQ14Shift) / ik)];
    }
  }
  Anchor best{i, j, 0, 0, 0};
  for (int b = 0; b < kRotationBins; ++b)
    for (int c = 0; c < kScaleBins; ++c)
      if (acc[b][c] > best.votes) best = {i, j, acc[b][c], c, b};
  return best;
}

bool MayAnchor(const Side& probe, const Side& reference, int i, int j) {
  const int64_t dx = int64_t(probe.x[size_t(i)]) - reference.x[size_t(j)];
  const int64_t dy = int64_t(probe.y[size_t(i)]) - reference.y[size_t(j)];
  return dx * dx + dy * dy <= kAnchorMaxDist2 &&
         Units_Difference(probe.direction[size_t(i)], reference.direction[size_t(j)]) <= kAnchorMaxTurn;
}

constexpr auto Before = [](const Anchor& a, const Anchor& b) {
  if (a.votes != b.votes) return a.votes > b.votes;
  if (a.probe + a.reference != b.probe + b.reference) return a.probe + a.reference < b.probe + b.reference;
  return a.probe < b.probe;  // the order they were voted in
};

// The rotation term (delta - r)^2 x |ik|^2 in Q14 (delta the segment turn in
// radians): alone it may already exceed the miss allowed, without a root.
__int128 TurnMiss(int64_t ik, int64_t delta, const Anchor& a) {
  const __int128 dr = delta - Anchor_Rotation(a);
  return (dr * dr >> kQ14Shift) * ik;
}

// ((rho - s)^2 + (delta - r)^2) x |ik|^2 in Q14, with rho the root of the
// squared length ratio.
__int128 PositionMiss(int64_t ik, int64_t jl, int64_t delta, const Anchor& a) {
  const int64_t rho = Q14_Sqrt((jl << kQ14Shift) / ik);
  const __int128 ds = rho - Anchor_Scale(a);
  const __int128 dr = delta - Anchor_Rotation(a);
  return ((ds * ds >> kQ14Shift) + (dr * dr >> kQ14Shift)) * ik;
}

// Squared reference lengths jl a partner of probe segment ik may have:
// every jl whose PositionMiss can stay within the miss allowed (a few more
// at the ends). The scale term alone must: (ds^2 >> 14) x ik <= M gives
// |ds| < sqrt((M / ik + 1) x 16384), the probe spoke's scale miss; rho,
// within 64 of sqrt(jl x 2^28 / ik) whichever form Q14_Sqrt takes, then
// bounds jl.
struct LengthWindow {
  int64_t low, high;
};

int64_t ScaleMiss(int64_t ik) {
  // The double root of an exact integer is correctly rounded: + 1 covers it.
  return int64_t(std::sqrt(double((kConsistentMissQ14 / ik + 1) << kQ14Shift))) + 1;
}

LengthWindow PartnerLengths(int64_t ik, int64_t scaleMiss, const Anchor& a) {
  constexpr int64_t kRootSlack = 130;
  const int64_t d = scaleMiss + kRootSlack;
  const int64_t s = Anchor_Scale(a);
  const __int128 below = std::max<int64_t>(s - d, 0), above = s + d;
  const __int128 low = below * below * ik >> 28;
  const __int128 high = ((above * above + kQ14One) * ik >> 28) + 1;
  return {int64_t(low),
          high > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(high)};
}

// The first place in the sorted spokes whose length is at least low.
int FirstNotShorter(const SortedSpokes& r, int64_t low) {
  int lo = 0, hi = r.count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (r.length[mid] < low) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

int32_t Anchor_Scale(const Anchor& a) { return kScaleBase + kScaleStep * a.scaleBin; }

int32_t Anchor_Rotation(const Anchor& a) {
  // The bin centre in 512 units x 16384, as Q14 radians (x pi / 256 / 16384).
  const int64_t centre = a.rotationBin * kRotationStep - kRotationCentreOffset;
  const int64_t scaled = centre * kQ14Pi;
  const int64_t divisor = int64_t(kUnitsPerHalfTurn) * kQ14One;
  return int32_t(scaled >= 0 ? (scaled + divisor / 2) / divisor : (scaled - divisor / 2) / divisor);
}

const ProbeSpokes& ProbeSide_Spokes(ProbeSide& probe, int i) {
  ProbeSpokes& out = probe.spokes[i];
  if (probe.spokesBuilt[i]) return out;
  SortedSpokesFrom(probe.side, i, out.sorted);
  for (int k = 0; k < probe.side.count; ++k) {
    const int64_t ik = out.sorted.s.dist2[k];
    out.scaleMiss[k] = ik == 0 ? 0 : ScaleMiss(ik);
  }
  probe.spokesBuilt[i] = true;
  return out;
}

void Anchors_Vote(ProbeSide& probeSide, Side& reference, const Candidates& c, Allowed& allowed, Anchors& out) {
  const Side& probe = probeSide.side;
  out.count = 0;
  const int enough = std::max(kEnoughVotes, probe.count / 2);
  // Each reference anchor minutia's spokes are built once, when it first votes.
  std::fill(std::begin(out.referenceBuilt), std::end(out.referenceBuilt), false);
  for (int i = 0; i < std::min(probe.count, kDescribed); ++i)
    for (int j = 0; j < std::min(reference.count, kDescribed); ++j) {
      if (!c.member[i][j] || !MayAnchor(probe, reference, i, j)) continue;
      if (!out.referenceBuilt[j]) SortedSpokesFrom(reference, j, out.referenceSpokes[j]);
      out.referenceBuilt[j] = true;
      const Anchor a =
          VoteFor(probe, reference, i, j, ProbeSide_Spokes(probeSide, i).sorted, out.referenceSpokes[j], allowed);
      if (a.votes == 0) {
        allowed[size_t(i)][size_t(j)] = false;
        continue;
      }
      out.list[size_t(out.count++)] = a;
      if (a.votes >= enough) return;
    }
}

void Anchors_Sort(Anchors& a) {
  std::sort(a.list.begin(), a.list.begin() + a.count, Before);
  a.count = std::min(a.count, kEvaluatedAnchors);
}

void Anchor_UniquePairs(const ProbeSide& probeSide, const Side& reference, const Anchors& anchors, const Anchor& a,
                        const Allowed& allowed, Pairs& out) {
  const Side& probe = probeSide.side;
  out.count = 0;
  const int i = a.probe, j = a.reference;
  const ProbeSpokes& ps = probeSide.spokes[i];  // built by the vote
  const Spokes& p = ps.sorted.s;
  const SortedSpokes& r = anchors.referenceSpokes[j];
  for (int k = 0; k < probe.count; ++k) {
    const int64_t ik = p.dist2[k];
    if (k == i || ik == 0) continue;
    // A partner lies within the window of lengths of PositionMiss; one
    // consistent minutia pairs, two do not, whatever the order.
    const LengthWindow w = PartnerLengths(ik, ps.scaleMiss[k], a);
    int partner = -1, consistent = 0;
    for (int rl = FirstNotShorter(r, w.low); rl < r.count && consistent < 2; ++rl) {
      const int l = r.order[rl];
      if (r.length[rl] > w.high) break;
      if (!allowed[size_t(k)][size_t(l)]) continue;
      const int miss = Units_Difference(p.relative[k], r.s.relative[l]);
      if (miss * int64_t(kQ14One) > kConsistentTurnQ14) continue;
      const int64_t delta = Q14_WrapAngle(int64_t(reference.segment[j][l]) - probe.segment[i][k]);
      if (TurnMiss(ik, delta, a) > kConsistentMissQ14 || PositionMiss(ik, r.s.dist2[l], delta, a) > kConsistentMissQ14)
        continue;
      partner = l;
      ++consistent;
    }
    if (consistent == 1) out.list[size_t(out.count++)] = {k, partner};
  }
}

}  // namespace tg::matcher::compact
