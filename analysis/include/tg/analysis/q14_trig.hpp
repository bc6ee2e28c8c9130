// Fixed-point trigonometry in Q14: an integer v stands for v / 16384, and a
// Q14 angle is radians x 16384 (pi is 51472).
#pragma once

#include <array>
#include <cstdint>

namespace tg::analysis {

inline constexpr int32_t kQ14One = 16384;
inline constexpr int32_t kQ14Pi = 51472;
inline constexpr int32_t kQ14HalfPi = 25736;
inline constexpr int kQ14TableSize = 257;  // entries k = 0..256, 256 per half turn

using Q14Table = std::array<int32_t, kQ14TableSize>;

// 16384 sin(k pi / 256), rounded.
const Q14Table& Q14_SineTable();
// -16384 cos(k pi / 256), rounded.
const Q14Table& Q14_NegCosineTable();
// 16384 tan((k - 128) pi / 256), rounded; -2147483647 at 0 and 2147483647 at 256.
const Q14Table& Q14_TangentTable();

// cos a and sin a in Q14 for any Q14 angle a.
int32_t Q14_Cos(int32_t a);
int32_t Q14_Sin(int32_t a);

// The angle code 0..255 (256 per half turn) of the line of slope y / x.
int Q14_AtanCode(int32_t x, int32_t y);

}  // namespace tg::analysis
