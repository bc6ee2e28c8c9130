// The rotation and scale vote of the floating-point matcher: every similar
// pair in turn is an anchor, and the pairs of other minutiae vote for the
// rotation and scale that would carry the anchor's segments onto each other.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "float_internal.hpp"
#include "float_lanes.hpp"
#include "tg/analysis/angles.hpp"

namespace tg::matcher::flt {
namespace {

constexpr float kTurnBound = 4.0f;                // above any wrapped turn
constexpr float kLaneRoundingBound = 1048576.0f;  // well below 2^22

int BinCount(float span, float width, int most) {
  if (!(width > 0.0f)) return 1;
  return std::clamp(int(span / width + float(kBinsBeyondRange)), 1, most);
}

// First scale bin whose upper bound (value + width / 2)^2 reaches q;
// scaleBins if none. With rising bounds that is the count of bounds below q.
int ScaleBin(float q, const VoteSettings& v) {
  if (v.scaleBoundsRise) {
    static_assert(kMaxScaleBins == 6, "one term per scale bin");
    const float* b = v.scaleBound;
    return int(b[0] < q) + int(b[1] < q) + int(b[2] < q) + int(b[3] < q) + int(b[4] < q) + int(b[5] < q);
  }
  for (int j = 0; j < v.scaleBins; ++j)
    if (v.scaleBound[j] >= q) return j;
  return v.scaleBins;
}

// The vote of pair (r2, s2) at squared lengths drr and dss and turn phi:
// every test is worked out and the vote added as 0 or 1, since which pairs
// pass is beyond any guess.
void VotePair(FloatMatcher& m, const VoteSettings& v, int dirR, int dirS, int r2, int s2, float drr, float dss,
              float phi) {
  const float q = dss / drr;
  const int phiDegrees = Degrees_Of(phi);
  const int scale = ScaleBin(q, v);
  const int rotation = std::clamp(Round_HalfAway((phi + v.range) / v.binWidth), 0, v.rotationBins - 1);
  const int turnedR2 = m.RSide().direction[size_t(r2)] + phiDegrees;
  const int anchorTurned = Degrees_Difference(dirR + phiDegrees, dirS);
  const int pairTurned = Degrees_Difference(turnedR2, m.SSide().direction[size_t(s2)]);
  const int votes = int(phi >= -v.range) & int(phi < v.range) & int(q >= v.lowRatio) & int(q < v.highRatio) &
                    int(m.isCandidate[r2][s2]) & int(anchorTurned <= v.tolerance) & int(pairTurned <= v.tolerance) &
                    int(scale < v.scaleBins);
  m.histogram[rotation][std::min(scale, v.scaleBins - 1)] += uint16_t(votes);
}

// Four gathered pairs k..k+3 at once, as VotePair would weigh them one by
// one; lanes at or past n weigh nothing. For rising scale bounds and turns
// whose bins lie well within the exact range of the rounding.
void VoteLanes(FloatMatcher& m, const VoteSettings& v, int dirR, int dirS, const NeighbourRow& row,
               const SideLine& anchor, int k, int n) {
  const WithinReach& within = m.withinReach;
  const uint8_t* r2 = within.r2 + k;
  const uint8_t* b = within.entry + k;
  const Floats drr = GatherFloats(anchor.dist2, r2);
  const Floats phi = WrapTurns(GatherFloats(row.direction, b) - GatherFloats(anchor.direction, r2));
  const Floats q = GatherFloats(row.dist2, b) / drr;
  const Ints phiDegrees = DegreesOf(phi);
  Ints scale = SplatInt(0);
  for (int j = 0; j < kMaxScaleBins; ++j) scale -= Ints(v.scaleBound[j] < q);
  Ints rotation = RoundsHalfAway((phi + v.range) / v.binWidth);
  rotation = rotation < 0 ? 0 : rotation;
  rotation = rotation > v.rotationBins - 1 ? v.rotationBins - 1 : rotation;
  int s2[kLanes];
  for (int i = 0; i < kLanes; ++i) s2[i] = row.position[b[i]];
  const Ints candidate = Ints{m.isCandidate[r2[0]][s2[0]], m.isCandidate[r2[1]][s2[1]], m.isCandidate[r2[2]][s2[2]],
                              m.isCandidate[r2[3]][s2[3]]};
  const Ints pairTurned =
      DegreesApart(GatherInts(m.RSide().direction.data(), r2) + phiDegrees, GatherInts(m.SSide().direction.data(), s2));
  const Ints votes = (phi >= -v.range) & (phi < v.range) & (q >= v.lowRatio) & (q < v.highRatio) & (candidate != 0) &
                     (DegreesApart(dirR + phiDegrees, SplatInt(dirS)) <= v.tolerance) & (pairTurned <= v.tolerance) &
                     (scale < v.scaleBins) & (Ints{0, 1, 2, 3} < n - k);
  const Ints bin = rotation * kMaxScaleBins + (scale < v.scaleBins - 1 ? scale : v.scaleBins - 1);
  uint16_t* histogram = &m.histogram[0][0];
  for (int i = 0; i < kLanes; ++i) histogram[bin[i]] += uint16_t(votes[i] & 1);
}

// Votes of anchor (r, s) into m.histogram; returns the candidate of its best
// bin (the first on equal counts, rotation-major). Each other R entry meets
// only the S neighbours of s in the direction sectors its turn allows, and
// votes with those whose length lies in its window.
TransformCandidate Vote(FloatMatcher& m, int r, int s, const VoteSettings& v, const analysis::AnalysisParams& p) {
  SideCache& R = m.RSide();
  for (int i = 0; i < v.rotationBins; ++i) std::fill_n(m.histogram[i], v.scaleBins, uint16_t(0));
  const int dirR = R.direction[size_t(r)];
  const int dirS = m.SSide().direction[size_t(s)];
  const NeighbourRow row = Side_Row(m.SSide(), s);
  const SideLine anchor = Side_Line(R, r);
  // First every (r2, row entry) pair in reach, then their votes in one run:
  // how many pairs each r2 brings is beyond any guess.
  WithinReach& within = m.withinReach;
  int n = 0;
  for (int r2 = 0; r2 < R.count; ++r2) {
    const float drr = anchor.dist2[r2];
    if (r2 == r || drr == 0.0f) continue;
    n += Row_Collect(row, Sectors_Around(anchor.direction[r2], v.range), drr * v.windowLow, drr * v.windowHigh,
                     within.entry + n, within.r2 + n, uint8_t(r2));
  }
  if (v.lanesExact) {
    Within_Pad(within, n);
    for (int k = 0; k < n; k += kLanes) VoteLanes(m, v, dirR, dirS, row, anchor, k, n);
  } else {
    for (int k = 0; k < n; ++k) {
      const int r2 = within.r2[k], b = within.entry[k];
      VotePair(m, v, dirR, dirS, r2, row.position[b], anchor.dist2[r2], row.dist2[b],
               WrapTurn(row.direction[b] - anchor.direction[r2]));
    }
  }
  // The first fullest bin, found by selection rather than by branches.
  int votes = 0, bestI = 0, bestJ = 0;
  for (int i = 0; i < v.rotationBins; ++i)
    for (int j = 0; j < v.scaleBins; ++j) {
      const int h = m.histogram[i][j];
      const bool fuller = h > votes;
      votes = fuller ? h : votes;
      bestI = fuller ? i : bestI;
      bestJ = fuller ? j : bestJ;
    }
  if (votes == 0) return {r, s, 0, 1.0f, 0.0f, 0};
  return {r, s, votes, p.minScale + float(bestJ) * p.scaleBinWidth, -v.range + float(bestI) * v.binWidth, 0};
}

}  // namespace

void Within_Pad(WithinReach& within, int n) {
  if (n == 0) return;
  for (int k = n; k < n + kLanes - 1; ++k) within.r2[k] = within.r2[0], within.entry[k] = within.entry[0];
}

VoteSettings Vote_Settings(const analysis::AnalysisParams& p, int referenceCount) {
  VoteSettings v;
  v.range = p.rotationRange;
  v.binWidth = p.rotationBinWidth;
  v.rotationBins = BinCount(2.0f * p.rotationRange, p.rotationBinWidth, kMaxRotationBins);
  v.scaleBins = BinCount(p.maxScale - p.minScale, p.scaleBinWidth, kMaxScaleBins);
  v.lowRatio = p.minScale * p.minScale;
  const float highScale = p.minScale + float(kScaleBinsUpToHigh) * p.scaleBinWidth;
  v.highRatio = highScale * highScale;
  v.windowLow = std::min(kPrefilterLow, v.lowRatio * (1.0f - kPrefilterWidening));
  v.windowHigh = std::max(kPrefilterHigh, v.highRatio * (1.0f + kPrefilterWidening));
  for (int j = 0; j < kMaxScaleBins; ++j) {
    const float bound = p.minScale + float(j) * p.scaleBinWidth + p.scaleBinWidth / 2.0f;
    v.scaleBound[j] = j < v.scaleBins ? bound * bound : std::numeric_limits<float>::infinity();
  }
  v.scaleBoundsRise = true;
  for (int j = 1; j < v.scaleBins; ++j) v.scaleBoundsRise = v.scaleBoundsRise && v.scaleBound[j] > v.scaleBound[j - 1];
  // Turns lie within [-pi, pi]: their bins must stay far inside what the
  // four-lane rounding takes.
  v.lanesExact = v.scaleBoundsRise && (kTurnBound + std::fabs(v.range)) / std::fabs(v.binWidth) < kLaneRoundingBound;
  v.tolerance = p.angleTolerance + int(p.rotationRange * 2.0f / analysis::kPi * float(kHalfCircle));
  v.stopVotes = std::max(kLeastStopVotes, int(std::lround(p.candidateShare * float(referenceCount))));
  return v;
}

void Candidates_Search(FloatMatcher& m, int height, const VoteSettings& v, const analysis::AnalysisParams& p) {
  const SideCache& R = m.RSide();
  const SideCache& S = m.SSide();
  const int64_t reach = int64_t(height) * height;
  m.candidateCount = 0;
  // The anchors are the similar pairs, tried R-major in list order.
  for (int r = 0; r < R.count; ++r)
    for (int word = 0; word < kRowWords; ++word)
      for (uint64_t bits = m.similarRows[r][word]; bits != 0; bits &= bits - 1) {
        const int s = word * kRowWordBits + std::countr_zero(bits);
        if (Degrees_Difference(R.direction[size_t(r)], S.direction[size_t(s)]) > v.tolerance ||
            Points_Dist2(R.x[size_t(r)], R.y[size_t(r)], S.x[size_t(s)], S.y[size_t(s)]) > reach)
          continue;
        if (m.candidateCount > 0 && m.candidates[size_t(m.candidateCount - 1)].votes >= v.stopVotes) return;
        TransformCandidate c = Vote(m, r, s, v, p);
        if (c.votes == 0) {
          m.isCandidate[r][s] = false;
          continue;
        }
        c.order = m.candidateCount;
        m.candidates[size_t(m.candidateCount++)] = c;
      }
}

}  // namespace tg::matcher::flt
