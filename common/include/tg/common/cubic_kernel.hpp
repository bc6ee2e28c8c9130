// Byte-weighted tables of the Keys cubic-convolution kernel: the legacy
// driver's cubic warp uses the sharp table (a = -1), the SDK's bicubic
// resampling the soft one (a = -0.6), and the enrolment library's camera
// correction stores its fractions in the same entry numbering.
//
// Entry 42 + k (k = 0..212) belongs to the fraction t = k / 210 and holds,
// for the taps at signed distances 1 + t, t, 1 - t and 2 - t (the tap left of
// the left neighbour, the left neighbour, the right neighbour, the tap right
// of the right neighbour), the bytes round((K(d) + 0.2) x 210). A stored byte
// minus 42 is the weight x 210, and the normaliser (sum of the four bytes
// minus 168) is the sum of the weights x 210, so an interpolation runs in
// integers up to its final division. Entries 0..41 and 255 stay zero and are
// never looked up.
#pragma once

#include <cstdint>

namespace tg {

inline constexpr int kCubicEntries = 256;
inline constexpr int kCubicTaps = 4;
inline constexpr int kCubicFirstEntry = 42;    // t = 0
inline constexpr int kCubicLastEntry = 254;    // t = 212 / 210
inline constexpr int kCubicWeightOffset = 42;  // 0.2 x 210, added to every weight
inline constexpr int kCubicSteps = 210;        // entries per unit of fraction

// Two copies of the weights (horizontal and vertical), each with its own
// normalisers; both copies hold the same values.
struct CubicKernelTable {
  uint8_t weights[2][kCubicEntries][kCubicTaps];
  int32_t normalisers[2][kCubicEntries];
};

inline constexpr int kCubicHorizontal = 0;
inline constexpr int kCubicVertical = 1;

// The table for a = -1, built on the first call (the later calls return it).
const CubicKernelTable& Cubic_KernelTableSharp();

// The table for a = -0.6, built on the first call.
const CubicKernelTable& Cubic_KernelTable();

// The kernel K(d) for a = -1 and a = -0.6:
// (a + 2) d^3 - (a + 3) d^2 + 1 below 1 (on the signed d),
// a d^3 - 5 a d^2 + 8 a d - 4 a for 1 <= d < 2, 0 from 2 on.
float Cubic_WeightsSharp(float d);
float Cubic_Weights(float d);

// The entry of a fraction f in [0, 1): 42 + round(210 f), computed as the
// truncation of (f + 0.2) x 210 + 0.5 with its low 8 bits kept.
uint8_t Cubic_EntryIndex(float f);

}  // namespace tg
