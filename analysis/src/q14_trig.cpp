#include "tg/analysis/q14_trig.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tg::analysis {
namespace {

constexpr double kTablePi = 3.14159265358979323846;
constexpr int32_t kQ14TwoPi = 2 * kQ14Pi;
constexpr int kTableHalf = 128;

template <typename F>
Q14Table BuildTable(F value) {
  Q14Table t{};
  for (int k = 0; k < kQ14TableSize; ++k) t[size_t(k)] = int32_t(std::lround(value(k)));
  return t;
}

// Table position (256 entries per pi, in Q14) of a Q14 angle in [0, pi]:
// a x 81.4873 = a x 256 / pi, computed as (a x 41721 + a / 2) / 512.
int64_t TablePosition(int64_t a) { return (a * 41721 + (a >> 1)) >> 9; }

// Linear interpolation in a table at a Q14 position. The fraction term is
// divided (truncating toward zero), so exact table points stay exact:
// cos 0 is 16384, not one less.
int32_t Interpolate(const Q14Table& table, int64_t position) {
  const size_t i = size_t(position >> 14);
  const int64_t f = position & 16383;
  return int32_t(table[i] + (int64_t(table[i + 1]) - table[i]) * f / kQ14One);
}

}  // namespace

const Q14Table& Q14_SineTable() {
  static const Q14Table table = BuildTable([](int k) { return kQ14One * std::sin(k * kTablePi / 256); });
  return table;
}

const Q14Table& Q14_NegCosineTable() {
  static const Q14Table table = BuildTable([](int k) { return -kQ14One * std::cos(k * kTablePi / 256); });
  return table;
}

const Q14Table& Q14_TangentTable() {
  static const Q14Table table = [] {
    Q14Table t = BuildTable(
        [](int k) { return k == 0 || k == 256 ? 0.0 : kQ14One * std::tan((k - kTableHalf) * kTablePi / 256); });
    t[0] = -std::numeric_limits<int32_t>::max();
    t[256] = std::numeric_limits<int32_t>::max();
    return t;
  }();
  return table;
}

int32_t Q14_Cos(int32_t angle) {
  int64_t a = angle;
  int sign = 1;
  if (a >= kQ14HalfPi) {
    const int64_t q = (a + kQ14HalfPi) / kQ14Pi;
    if (q & 1) sign = -sign;
    a -= kQ14Pi * q;
  }
  if (a < -kQ14HalfPi) {
    const int64_t rest = -a - (kQ14HalfPi + 1);
    const int64_t q = rest / kQ14Pi + 1;
    if (q & 1) sign = -sign;
    a = (kQ14HalfPi - 1) - rest % kQ14Pi;
  }
  // a is in [-pi/2, pi/2): cos a is the sine at a + pi/2.
  return sign * Interpolate(Q14_SineTable(), TablePosition(a + kQ14HalfPi));
}

int32_t Q14_Sin(int32_t angle) {
  int64_t a = angle;
  if (a >= kQ14Pi) a -= kQ14TwoPi * ((a + kQ14Pi) / kQ14TwoPi);
  if (a < -kQ14Pi) a += kQ14TwoPi * ((-(kQ14Pi + 1) - a) / kQ14TwoPi + 1);
  // a is in [-pi, pi); fold into [-pi/2, pi/2]: sin(pi - a) = sin a, sin(-pi - b) = sin b.
  int64_t b = a < kQ14HalfPi ? a : kQ14Pi - a;
  if (b < -kQ14HalfPi) b = -kQ14Pi - b;
  if (b == kQ14HalfPi) return kQ14One;
  // sin b is minus the cosine at b + pi/2.
  return Interpolate(Q14_NegCosineTable(), TablePosition(b + kQ14HalfPi));
}

int Q14_AtanCode(int32_t x, int32_t y) {
  const int64_t magnitude = std::abs(int64_t(y));
  const int k = magnitude < 65536 ? 0 : magnitude < 1048576 ? 4 : magnitude < 16777216 ? 8 : 12;
  // Only a zero divisor is replaced (by 1): a negative x keeps its sign, so
  // (-1, -1) has the slope 1 of (1, 1).
  int64_t divisor = int64_t(x) >> k;
  if (divisor == 0) divisor = 1;
  const int64_t r = int64_t(y) * (int64_t(1) << (14 - k)) / divisor;

  const Q14Table& tangent = Q14_TangentTable();
  const bool sameSign = (x > 0 && y > 0) || (x < 0 && y < 0);
  int lo = sameSign ? kTableHalf : 0;
  int hi = sameSign ? 256 : kTableHalf;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (tangent[size_t(mid)] == r) return mid % 256;
    if (r < tangent[size_t(mid)])
      hi = mid;
    else
      lo = mid;
  }
  const int64_t dl = std::abs(tangent[size_t(lo)] - r);
  const int64_t dh = std::abs(tangent[size_t(hi)] - r);
  return (dl < dh ? lo : hi) % 256;
}

}  // namespace tg::analysis
