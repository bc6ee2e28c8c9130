// Four lanes of the floating-point matcher's per-pair arithmetic at once:
// each lane does the same IEEE operations, in the same order, as the
// one-at-a-time code it stands for (compiler vector types: SSE2 on x86-64,
// whatever the target offers elsewhere).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tg/analysis/angles.hpp"
#include "tg/matcher/match_list.hpp"

namespace tg::matcher::flt {

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
inline constexpr int kLanes = 4;
// Every bit of a float but its sign.
inline constexpr int32_t kMagnitudeBits = 0x7FFFFFFF;

inline Floats Splat(float v) { return Floats{v, v, v, v}; }
inline Ints SplatInt(int v) { return Ints{v, v, v, v}; }

// Lanes from four places.
template <typename T, typename Index>
Floats GatherFloats(const T* base, const Index* at) {
  return Floats{float(base[at[0]]), float(base[at[1]]), float(base[at[2]]), float(base[at[3]])};
}
template <typename T, typename Index>
Ints GatherInts(const T* base, const Index* at) {
  return Ints{int(base[at[0]]), int(base[at[1]]), int(base[at[2]]), int(base[at[3]])};
}

// std::sqrt in each lane.
inline Floats SquareRoots(Floats v) {
  return Floats{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
}

// a < b ? a : b in each lane.
inline Floats Minimums(Floats a, Floats b) { return a < b ? a : b; }

// WrapTurn in each lane.
inline Floats WrapTurns(Floats phi) {
  const Floats up = phi + analysis::kTwoPi, down = phi - analysis::kTwoPi;
  return phi < -analysis::kPi ? up : (phi >= analysis::kPi ? down : phi);
}

// Round_HalfAway in each lane, for magnitudes below 2^22 only.
inline Ints RoundsHalfAway(Floats v) {
  const Ints whole = __builtin_convertvector(v, Ints);
  const Floats fraction = v - __builtin_convertvector(whole, Floats);
  // Comparisons give -1 where true.
  return whole - Ints(fraction >= 0.5f) + Ints(fraction <= -0.5f);
}

// Degrees_Of in each lane, for turns within a few turns of zero.
inline Ints DegreesOf(Floats radians) { return RoundsHalfAway(radians * float(kHalfCircle) / analysis::kPi); }

// Degrees_Difference in each lane, for |a - b| below 720.
inline Ints DegreesApart(Ints a, Ints b) {
  Ints d = a - b;
  d = d < 0 ? -d : d;
  d = d >= kFullCircle ? d - kFullCircle : d;
  return d > kHalfCircle ? kFullCircle - d : d;
}

inline bool AnyLane(Ints mask) {
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace tg::matcher::flt
