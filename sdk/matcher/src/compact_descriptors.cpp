// Neighbourhood descriptors of the fixed-point matcher and the candidate
// pairs they suggest.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "compact_internal.hpp"
#include "tg/analysis/logistic.hpp"
#include "tg/analysis/q14_trig.hpp"
#include "tg/matcher/q14_numeric.hpp"

namespace tg::matcher::compact {
namespace {

struct Nearest {
  int index = -1;
  int64_t dist2 = std::numeric_limits<int64_t>::max();
};

int RoundedDistance(int64_t dist2) {
  const int64_t root = Q14_Sqrt(dist2 << kQ14Shift);  // dist2 < 2^34, so the shift fits
  return analysis::Num_Round16(double(root) / analysis::kQ14One);
}

// The descriptor's view of neighbour n from minutia i.
void Describe(Side& side, int i, int n, int& distance, uint8_t& turn, uint8_t& bearing) {
  if (n < 0) return;  // fewer than three minutiae: the missing terms stay 0
  const int ownByte = side.direction[size_t(i)] / 2;
  distance = RoundedDistance(side.dist2[i][n]);
  turn = uint8_t(ownByte - side.direction[size_t(n)] / 2);
  bearing = uint8_t(Side_SegmentUnits(side, i, n) / 2 - ownByte);
}

int AngleTerm(uint8_t a, uint8_t b) { return std::min(kAngleCap, Units_Difference(2 * a, 2 * b)); }
int DistanceTerm(int a, int b) { return std::min(kDistanceCap, std::abs(a - b)); }

// Best first; equal similarities by the smaller index sum, then in the
// order they were found (probe-major), so the order is total and std::sort
// (which, unlike a stable sort, never allocates) gives it exactly.
constexpr auto Before = [](const Candidate& a, const Candidate& b) {
  if (a.similarity != b.similarity) return a.similarity > b.similarity;
  if (a.probe + a.reference != b.probe + b.reference) return a.probe + a.reference < b.probe + b.reference;
  return a.probe < b.probe;
};

}  // namespace

int Descriptors_Build(Side& side, std::array<Descriptor, kDescribed>& out) {
  const int described = std::min(side.count, kDescribed);
  for (int i = 0; i < described; ++i) {
    Nearest first, second;
    for (int k = 0; k < side.count; ++k) {
      if (k == i) continue;
      const int64_t d = side.dist2[i][k];
      if (d < first.dist2) {
        second = first;
        first = {k, d};
      } else if (d < second.dist2) {
        second = {k, d};
      }
    }
    Descriptor& o = out[size_t(i)];
    o = Descriptor{};
    Describe(side, i, first.index, o.d1, o.turn1, o.bearing1);
    Describe(side, i, second.index, o.d2, o.turn2, o.bearing2);
  }
  return described;
}

int Descriptor_Similarity(const Descriptor& a, const Descriptor& b) {
  const int angles = AngleTerm(a.turn1, b.turn1) + AngleTerm(a.turn2, b.turn2) + AngleTerm(a.bearing1, b.bearing1) +
                     AngleTerm(a.bearing2, b.bearing2);
  const int distances = DistanceTerm(a.d1, b.d1) + DistanceTerm(a.d2, b.d2);
  const int penalty = (kAngleWeight * angles + kDistanceWeight * distances) / kWeightDivisor;
  return (kSimilarityBase - penalty) * kSimilarityScale / kSimilarityBase;
}

void Candidates_Match(const std::array<Descriptor, kDescribed>& p, int np, const std::array<Descriptor, kDescribed>& r,
                      int nr, Candidates& out) {
  out.count = 0;
  for (auto& row : out.member) std::fill(std::begin(row), std::end(row), false);
  // Only pairs above the weakest similarity stay, so only they are sorted.
  for (int i = 0; i < np; ++i)
    for (int j = 0; j < nr; ++j) {
      const int similarity = Descriptor_Similarity(p[size_t(i)], r[size_t(j)]);
      if (similarity > kWeakestCandidate) out.list[size_t(out.count++)] = {i, j, similarity};
    }
  std::sort(out.list.begin(), out.list.begin() + out.count, Before);
  for (int k = 0; k < out.count; ++k) out.member[out.list[size_t(k)].probe][out.list[size_t(k)].reference] = true;
}

bool Candidates_Agree(const Candidates& c, int probeCount) {
  const int best = std::min(probeCount, kDescribed);
  if (c.count == 0 || best <= 0) return false;
  int sum = 0;
  for (int k = 0; k < std::min(best, c.count); ++k) sum += c.list[size_t(k)].similarity;
  return sum / (kDescribed * best) > kAgreementLevel;
}

}  // namespace tg::matcher::compact
