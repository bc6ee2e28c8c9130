// The logistic curve both matchers score with, its Q14 form, and the
// rounding to 16 bits they share.
//
// S(x; b, c, d) = 1 / (1 + exp(-4 (x - c) / (c - b))) for x below c and
// 1 / (1 + exp(-4 (x - c) / (d - c))) otherwise: it passes 0.018 at b, 0.5 at
// c and 0.982 at d.
#pragma once

#include <array>
#include <cstdint>

namespace tg::analysis {

// S(x; b, c, d) computed in double precision, returned as float. A
// degenerate side (c = b or d = c) is a step at c.
float Num_Sigmoid(double x, double b, double c, double d);

// x rounded halves away from zero and taken as a signed 16-bit value.
int16_t Num_Round16(double x);

// The exponential table: 16384 exp((i - 128) x 1280 / 16384) for i = 0..256,
// that is exponents -10 to 10 in steps of 0.078125.
inline constexpr int kQ14ExpTableSize = 257;
const std::array<int32_t, kQ14ExpTableSize>& Q14_ExpTable();

// exp(e) in Q14 for an exponent e in Q14, interpolated linearly in the table:
// 0x40000000 from an exponent of 10 up, 0 from -10 down.
int32_t Q14_Exp(int32_t e);

// S(x; b, c, d) in Q14 for arguments in Q14.
int32_t Q14_Sigmoid(int32_t x, int32_t b, int32_t c, int32_t d);

}  // namespace tg::analysis
