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
// A byte times this: the byte in each of four.
inline constexpr uint32_t kFourBytes = 0x01010101u;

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

// For each set of lanes (bit i for lane i): the lanes in order, a byte
// each, and how many there are.
inline constexpr uint32_t kLaneOrder[16] = {0, 0,      1,      0x0100,   2,      0x0200,   0x0201,   0x020100,
                                            3, 0x0300, 0x0301, 0x030100, 0x0302, 0x030200, 0x030201, 0x03020100};
inline constexpr int kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The row entries b of the sectors of span (one or two runs of the row)
// whose squared length lies in [low, high), into entries, with tag beside
// each in tags; returns how many. Four entries at a time and without a
// branch on which pass: that is beyond any guess. The row's lengths are read
// up to three past a run, and both arrays written up to four past the last
// entry.
inline int Row_Collect(const NeighbourRow& row, SectorSpan span, float low, float high, uint8_t* entries, uint8_t* tags,
                       uint8_t tag) {
  int first = span.first, last = span.last;
  // Wholly within the turn before or after: moved into it.
  if (first >= kSectors) first -= kSectors, last -= kSectors;
  if (last < 0) first += kSectors, last += kSectors;
  const uint32_t tagged = uint32_t(tag) * kFourBytes;
  int n = 0;
  const auto collect = [&](int from, int to) {
    for (int b = from; b < to; b += kLanes) {
      Floats d;
      std::memcpy(&d, row.dist2 + b, sizeof d);
      const int lanes = LaneBits((d >= low) & (d < high) & (Ints{0, 1, 2, 3} < to - b));
      const uint32_t passed = kLaneOrder[lanes] + uint32_t(b) * kFourBytes;
      std::memcpy(entries + n, &passed, sizeof passed);
      std::memcpy(tags + n, &tagged, sizeof tagged);
      n += kLaneCount[lanes];
    }
  };
  if (first < 0 || last >= kSectors) {
    // Across sector 0: the part up to the last sector, then from the first.
    collect(row.start[first < 0 ? first + kSectors : first], row.start[kSectors]);
    first = 0;
    last = last >= kSectors ? last - kSectors : last;
  }
  collect(row.start[first], row.start[last + 1]);
  return n;
}

}  // namespace tg::matcher::flt
