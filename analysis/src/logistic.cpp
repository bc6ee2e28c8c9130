#include "tg/analysis/logistic.hpp"

#include <cmath>
#include <limits>

namespace tg::analysis {
namespace {

constexpr double kSlope = 4.0;  // S passes 0.018 and 0.982 at b and d
constexpr int64_t kQ14Slope = 4;
constexpr int32_t kQ14One = 16384;
constexpr int32_t kExpLimit = 10 * kQ14One;  // exponents beyond +-10 saturate
constexpr int32_t kExpStep = 1280;           // Q14 exponent per table step
constexpr int kExpCentre = 128;
constexpr int32_t kExpSaturated = 0x40000000;

// -4 (x - c) / width in Q14; a zero width makes the step infinitely steep.
int64_t Q14Exponent(int32_t x, int32_t c, int64_t width) {
  const int64_t numerator = -kQ14Slope * (int64_t(x) - c) * kQ14One;
  if (width != 0) return numerator / width;
  if (numerator == 0) return 0;
  return numerator > 0 ? kExpLimit : -kExpLimit;
}

}  // namespace

float Num_Sigmoid(double x, double b, double c, double d) {
  const double width = x < c ? c - b : d - c;
  const double z = -kSlope * (x - c) / width;
  if (std::isnan(z)) return 0.5f;  // x at c on a degenerate side
  return float(1.0 / (1.0 + std::exp(z)));
}

int16_t Num_Round16(double x) {
  const double r = x >= 0.0 ? x + 0.5 : x - 0.5;
  constexpr int64_t kHalfRange = std::numeric_limits<int64_t>::max() / 2;
  constexpr double kLimit = double(kHalfRange);
  if (!(std::fabs(r) < kLimit)) return 0;  // no meaningful 16-bit value
  return int16_t(int64_t(r));
}

const std::array<int32_t, kQ14ExpTableSize>& Q14_ExpTable() {
  static const auto table = [] {
    std::array<int32_t, kQ14ExpTableSize> t{};
    for (int i = 0; i < kQ14ExpTableSize; ++i)
      t[size_t(i)] = int32_t(std::lround(kQ14One * std::exp(double((i - kExpCentre) * kExpStep) / kQ14One)));
    return t;
  }();
  return table;
}

int32_t Q14_Exp(int32_t e) {
  if (e >= kExpLimit) return kExpSaturated;
  if (e <= -kExpLimit) return 0;
  const auto& table = Q14_ExpTable();
  const int32_t position = e + kExpLimit;  // 0 .. 2 x 163840, exclusive
  const size_t i = size_t(position / kExpStep);
  const int64_t f = position % kExpStep;
  return int32_t(table[i] + (int64_t(table[i + 1]) - table[i]) * f / kExpStep);
}

int32_t Q14_Sigmoid(int32_t x, int32_t b, int32_t c, int32_t d) {
  const int64_t width = x < c ? int64_t(c) - b : int64_t(d) - c;
  const int64_t e = Q14Exponent(x, c, width);
  const int64_t clamped = e >= kExpLimit ? kExpLimit : e <= -kExpLimit ? -kExpLimit : e;
  const int64_t exponential = Q14_Exp(int32_t(clamped));
  return int32_t(int64_t(kQ14One) * kQ14One / (kQ14One + exponential));
}

}  // namespace tg::analysis
