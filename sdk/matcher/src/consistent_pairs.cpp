// Minutiae pairs consistent with a transform candidate, the choice of the
// candidate with the most unique pairs, and the final pairing.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "float_internal.hpp"
#include "float_lanes.hpp"
#include "tg/analysis/angles.hpp"

namespace tg::matcher::flt {
namespace {

constexpr float kLargest = 3.4e38f;
// R entries whose S entries in reach are gathered before they are tested.
constexpr int kBatch = 8;

bool Before(const TransformCandidate& a, const TransformCandidate& b) {
  if (a.votes != b.votes) return a.votes > b.votes;
  if (a.r + a.s != b.r + b.s) return a.r + a.s < b.r + b.s;
  if (a.rotation != b.rotation) return a.rotation < b.rotation;
  return a.order < b.order;
}

// Four gathered pairs k..k+3 of the candidate's anchor row at once: whether
// each S entry is consistent with its R entry under candidate c (turn, scale
// and direction within the tolerances), every test worked out without a
// branch on the data; lanes at or past n are not. Each lane's outcome is
// added to found and partner of its R entry, in order.
void ConsistentLanes(FloatMatcher& m, const TransformCandidate& c, const NeighbourRow& row, const SideLine& anchor,
                     int k, int n, float miss2, int tolerance, int* found, int* partner) {
  const WithinReach& within = m.withinReach;
  const uint8_t* r2 = within.r2 + k;
  const uint8_t* b = within.entry + k;
  int s2[kLanes];
  for (int i = 0; i < kLanes; ++i) s2[i] = row.position[b[i]];
  const Floats drr = GatherFloats(anchor.dist2, r2);
  const Floats phi = WrapTurns(GatherFloats(row.direction, b) - GatherFloats(anchor.direction, r2));
  const Floats dr = phi - c.rotation;
  const Ints turned = GatherInts(m.RSide().direction.data(), r2) + DegreesOf(phi);
  const Floats q = GatherFloats(row.dist2, b) / drr;
  const Floats ds = SquareRoots(q) - c.scale;
  const Ints candidate = Ints{m.isCandidate[r2[0]][s2[0]], m.isCandidate[r2[1]][s2[1]], m.isCandidate[r2[2]][s2[2]],
                              m.isCandidate[r2[3]][s2[3]]};
  const Ints consistent = ~(dr * dr * drr > miss2) & (candidate != 0) &
                          (DegreesApart(turned, GatherInts(m.SSide().direction.data(), s2)) <= tolerance) &
                          ~(ds * ds * drr + dr * dr * drr > miss2) & (Ints{0, 1, 2, 3} < n - k);
  for (int i = 0; i < kLanes; ++i) {
    const int yes = consistent[i] & 1;
    partner[r2[i]] = yes ? s2[i] : partner[r2[i]];
    found[r2[i]] += yes;
  }
}

// The S entries in reach of R entry r2 (at squared distance drr from the
// anchor, along dirRR) under candidate c, appended to within from n on:
// those in the window of lengths the scale allows and in the direction
// sectors of the turn it allows. Returns the new count.
int Reach(const TransformCandidate& c, const NeighbourRow& row, int r2, float drr, float dirRR, float miss2,
          float reach, WithinReach& within, int n) {
  // A consistent s2 lies within sqrt(miss2) of scale x |r r2| from s ...
  const float predicted = c.scale * std::sqrt(drr);
  const float low = c.scale > 0.0f ? std::max(0.0f, predicted - reach) : 0.0f;
  const float high = c.scale > 0.0f ? predicted + reach : kLargest;
  // ... and turns by at most sqrt(miss2 / drr) from the candidate's rotation.
  const SectorSpan span = Sectors_Around(dirRR + c.rotation, std::sqrt(miss2 / drr) * kTurnWidening);
  const float lowSquared = low * low, highSquared = Float_NextUp(high * high, kLargest);
  return n + Row_Collect(row, span, lowSquared, highSquared, within.entry + n, within.r2 + n, uint8_t(r2));
}

// R entries with exactly one consistent S entry, and that entry, in R order.
// The R entries are taken a batch at a time: first everything in reach, then
// the tests in one run. Gives up, returning at most `least`, once it can no
// longer find more than `least` of them.
int UniquePairs(FloatMatcher& m, const TransformCandidate& c, const analysis::AnalysisParams& p, int least,
                std::array<ListPair, kMaxPairs>& out) {
  const int count = m.RSide().count;
  const float miss2 = float(p.positionTolerance * p.positionTolerance);
  const float reach = std::sqrt(miss2) + kLengthMargin;
  const NeighbourRow row = Side_Row(m.SSide(), c.s);
  const SideLine anchor = Side_Line(m.RSide(), c.r);
  WithinReach& within = m.withinReach;
  int found[kMaxListEntries], partner[kMaxListEntries];
  int unique = 0;
  for (int from = 0; from < count; from += kBatch) {
    if (unique + (count - from) <= least) return unique;
    const int to = std::min(count, from + kBatch);
    int n = 0;
    for (int r2 = from; r2 < to; ++r2) {
      found[r2] = 0;
      partner[r2] = -1;
      const float drr = anchor.dist2[r2];
      if (r2 != c.r && drr != 0.0f) n = Reach(c, row, r2, drr, anchor.direction[r2], miss2, reach, within, n);
    }
    Within_Pad(within, n);
    for (int k = 0; k < n; k += kLanes)
      ConsistentLanes(m, c, row, anchor, k, n, miss2, p.directionTolerance, found, partner);
    for (int r2 = from; r2 < to; ++r2) {
      out[size_t(unique)] = {r2, partner[r2]};
      unique += int(found[r2] == 1);
    }
  }
  return unique;
}

}  // namespace

void Candidates_Choose(FloatMatcher& m, const analysis::AnalysisParams& p) {
  std::sort(m.candidates.begin(), m.candidates.begin() + m.candidateCount, Before);
  m.uniqueCount = 0;
  // Every listed candidate is evaluated, and nothing beyond the list.
  std::array<ListPair, kMaxPairs> pairs;
  for (int k = 0; k < m.candidateCount; ++k) {
    const int count = UniquePairs(m, m.candidates[size_t(k)], p, m.uniqueCount, pairs);
    if (count <= m.uniqueCount) continue;
    m.uniqueCount = count;
    std::copy(pairs.begin(), pairs.begin() + count, m.unique.begin());
  }
}

void Pairs_Final(FloatMatcher& m, const analysis::AnalysisParams& p) {
  const SideCache& R = m.RSide();
  const SideCache& S = m.SSide();
  int turn = Degrees_Of(m.transform.theta);
  if (turn < 0) turn += kFullCircle;
  const float miss2 = float(p.positionTolerance * p.positionTolerance);
  const TransformMap map = Transform_ForwardMap(m.transform);
  float sx[kMaxListEntries], sy[kMaxListEntries];
  for (int s = 0; s < S.count; ++s) sx[s] = float(S.x[size_t(s)]), sy[s] = float(S.y[size_t(s)]);
  bool taken[kMaxListEntries] = {};
  m.finalCount = 0;
  for (int r = 0; r < R.count; ++r) {
    const MappedPoint mapped = map.Forward(float(R.x[size_t(r)]), float(R.y[size_t(r)]));
    const int turned = R.direction[size_t(r)] + turn;
    int best = -1;
    float bestDist = miss2;
    for (int s = 0; s < S.count; ++s) {
      // The distance first: it rejects nearly every entry.
      const float dx = mapped.x - sx[s];
      const float dy = mapped.y - sy[s];
      const float d = dx * dx + dy * dy;
      if (!(d < bestDist) || taken[s] || Degrees_Difference(turned, S.direction[size_t(s)]) > p.directionTolerance)
        continue;
      bestDist = d;
      best = s;
    }
    if (best < 0) continue;
    taken[best] = true;
    m.finalPairs[size_t(m.finalCount++)] = {r, best};
  }
}

}  // namespace tg::matcher::flt
