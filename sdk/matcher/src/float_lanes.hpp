// Four lanes of the floating-point matcher's per-pair arithmetic at once:
// each lane does the same IEEE operations, in the same order, as the
// one-at-a-time code it stands for (compiler vector types: SSE2 on x86-64,
// whatever the target offers elsewhere). Three helpers use SSE instructions
// where there are some; the portable forms beside them give the same bits,
// and a test build of the matcher with TG_MATCHER_NO_SIMD runs them on x86-64
// too.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "float_internal.hpp"

namespace tg::matcher::flt {

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
inline constexpr int kLanes = 4;
// Every bit of a float but its sign.
inline constexpr int32_t kMagnitudeBits = 0x7FFFFFFF;

#if defined(__SSE__) && !defined(TG_MATCHER_NO_SIMD)
#define TG_MATCHER_SSE 1
#endif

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

// std::sqrt in each lane: the square root is correctly rounded either way.
inline Floats SquareRoots(Floats v) {
#if defined(TG_MATCHER_SSE)
  return __builtin_ia32_sqrtps(v);
#else
  return Floats{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// a < b ? a : b in each lane, in one instruction where there is one (it
// gives b whenever a < b fails, NaN and equal zeros included).
inline Floats Minimums(Floats a, Floats b) {
#if defined(TG_MATCHER_SSE)
  return __builtin_ia32_minps(a, b);
#else
  return a < b ? a : b;
#endif
}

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

// Bit i set for lane i of a comparison's result.
inline int LaneBits(Ints mask) {
#if defined(TG_MATCHER_SSE)
  return __builtin_ia32_movmskps(Floats(mask));
#else
  const Ints bits = mask & Ints{1, 2, 4, 8};
  return bits[0] | bits[1] | bits[2] | bits[3];
#endif
}

inline bool AnyLane(Ints mask) {
  uint64_t halves[2];
  std::memcpy(halves, &mask, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace tg::matcher::flt
