// The similar pairs of the floating-point matcher: every (R, S) pair of
// local structures scored, the best 100 kept. The scores are worked out
// four S entries at a time with the same float operations, in the same
// order, as one at a time.
#include <algorithm>
#include <cstring>
#include <functional>

#include "float_internal.hpp"
#include "float_lanes.hpp"

namespace tg::matcher::flt {
namespace {

static_assert(kMaxListEntries % kLanes == 0, "the structure columns are read four at a time");

Floats Load(const float* p) {
  Floats v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Ints Load(const int* p) {
  Ints v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// |a - b| of whole numbers held as floats: exact (the sign bit cleared).
Floats Difference(Floats a, Floats b) { return Floats(Ints(a - b) & kMagnitudeBits); }

// min(1, difference / limit).
Floats Term(Floats difference, Floats limit) { return Minimums(difference / limit, Splat(1.0f)); }

// Distance terms: differences of 256 and more count in full whatever the tolerance.
Floats DistanceTerm(Floats a, Floats b, Floats limit) {
  const Floats d = Difference(a, b);
  return d < float(kDistanceDifferences) ? Term(d, limit) : Splat(1.0f);
}

// Angle terms: circular differences of directions 0..359. For whole
// numbers d in 0..359, d > 180 ? 360 - d : d is the smaller of d and 360 - d.
Floats AngleTerm(Floats a, Floats b, Floats limit) {
  const Floats d = Difference(a, b);
  return Term(Minimums(d, float(kFullCircle) - d), limit);
}

// Similarity x 1,000,000, truncated and clamped, of R structure r against
// S structures s..s+3.
Ints Values(const LocalStructures& R, int r, const LocalStructures& S, int s, Floats positionLimit,
            Floats directionLimit) {
  const auto term = [&](const std::array<float, kMaxListEntries>& rc, const std::array<float, kMaxListEntries>& sc,
                        auto kind, Floats limit) { return kind(Splat(rc[size_t(r)]), Load(sc.data() + s), limit); };
  const Floats d1 = term(R.d1, S.d1, DistanceTerm, positionLimit);
  const Floats d2 = term(R.d2, S.d2, DistanceTerm, positionLimit);
  const Floats a1 = term(R.a1, S.a1, AngleTerm, directionLimit);
  const Floats a2 = term(R.a2, S.a2, AngleTerm, directionLimit);
  const Floats b1 = term(R.b1, S.b1, AngleTerm, directionLimit);
  const Floats b2 = term(R.b2, S.b2, AngleTerm, directionLimit);
  const Floats similarity = (kSimilarityBase - (d1 + d2 + kAngleShare * (a1 + a2 + b1 + b2))) / kSimilarityBase;
  Ints value = __builtin_convertvector(similarity * kValueScale, Ints);
  value = value < 0 ? 0 : value;
  return value > kLargestValue ? kLargestValue : value;
}

// A similar pair packed so that a larger key comes first: the value, then
// the smaller sum of the two positions, then the smaller R position (the
// order of the search), which makes the order total.
constexpr int kFieldBits = 16;
constexpr uint64_t kFieldMask = 0xFFFF;

uint64_t Key(int r, int s, int value) {
  return uint64_t(value) << (2 * kFieldBits) | (kFieldMask - uint64_t(r + s)) << kFieldBits |
         (kFieldMask - uint64_t(r));
}

SimilarPair Unpack(uint64_t key) {
  const int r = int(kFieldMask - (key & kFieldMask));
  const int sum = int(kFieldMask - ((key >> kFieldBits) & kFieldMask));
  return {r, sum - r, int(key >> (2 * kFieldBits))};
}

// Every (r, s) pair's value into values (row r at r x kMaxListEntries), and
// a count of the values that pass the cut by bucket of their high bits.
constexpr int kBucketShift = 12;
constexpr int kBuckets = (kLargestValue >> kBucketShift) + 1;

void Score(const SideCache& R, const SideCache& S, const analysis::AnalysisParams& p, int* values, int* buckets) {
  const float position = float(p.positionTolerance), direction = float(p.directionTolerance);
  const Floats positionLimit = Splat(position), directionLimit = Splat(direction);
  const float cut = p.minLocalSimilarity * kCutScale;
  for (int r = 0; r < R.count; ++r) {
    int* row = values + r * kMaxListEntries;
    for (int s = 0; s < S.count; s += kLanes) {
      const Ints v = Values(R.structures, r, S.structures, s, positionLimit, directionLimit);
      std::memcpy(row + s, &v, sizeof v);
    }
    for (int s = 0; s < S.count; ++s) buckets[row[s] >> kBucketShift] += int(float(row[s]) >= cut);
  }
}

// The lowest bucket whose values, with those of the buckets above, make the
// 100 best (or all when fewer pass).
int LowestBucket(const int* buckets) {
  int total = 0;
  for (int b = kBuckets - 1; b > 0; --b) {
    total += buckets[b];
    if (total >= kMaxSimilar) return b;
  }
  return 0;
}

}  // namespace

void Similar_Find(FloatMatcher& m, const analysis::AnalysisParams& p) {
  SideCache& R = m.RSide();
  SideCache& S = m.SSide();
  Side_Structures(R);
  Side_Structures(S);
  int buckets[kBuckets] = {};
  Score(R, S, p, m.similarValues.data(), buckets);
  // The keys of every pair in the buckets that hold the 100 best, then the best of them.
  const int lowest = LowestBucket(buckets) << kBucketShift;
  const float cut = p.minLocalSimilarity * kCutScale;
  uint64_t* keys = m.similarKeys.data();
  int n = 0;
  for (int r = 0; r < R.count; ++r) {
    const int* row = m.similarValues.data() + r * kMaxListEntries;
    for (int s = 0; s < S.count; s += kLanes) {
      if (!AnyLane(Load(row + s) >= lowest)) continue;  // the common case
      for (int k = s; k < std::min(s + kLanes, S.count); ++k) {
        keys[n] = Key(r, k, row[k]);
        n += int(row[k] >= lowest) & int(float(row[k]) >= cut);
      }
    }
  }
  const int kept = std::min(n, kMaxSimilar);
  std::nth_element(keys, keys + kept - (kept > 0), keys + n, std::greater<uint64_t>());
  std::sort(keys, keys + kept, std::greater<uint64_t>());
  for (int k = 0; k < kept; ++k) m.similar[size_t(k)] = Unpack(keys[k]);
  m.similarCount = kept;
  for (int r = 0; r < R.count; ++r) std::fill_n(m.similarRows[r], kRowWords, uint64_t(0));
  for (int k = 0; k < kept; ++k) {
    const SimilarPair& pair = m.similar[size_t(k)];
    m.similarRows[pair.r][pair.s / kRowWordBits] |= uint64_t(1) << (pair.s % kRowWordBits);
  }
}

}  // namespace tg::matcher::flt
