// Division truncating toward zero by a fixed positive divisor as a multiply
// and a shift, for the bicubic resampling's row sums: exact for numerators of
// magnitude below 2^kExactNumeratorBits.
//
// With 2^(b-1) < d <= 2^b, k = kExactNumeratorBits + b + 1 and
// m = ceil(2^k / d) = (2^k + e) / d (0 <= e < d):
// |n| m / 2^k = |n| / d + |n| e / (d 2^k), and |n| e < 2^(k-1) keeps the
// excess below 1 / (2d), too little to reach the next integer, so the
// integer part is that of |n| / d. m stays below 2^(kExactNumeratorBits + 2)
// + 1, so |n| m fits 64 bits.
#pragma once

#include <cstdint>

namespace tg::analysis {

inline constexpr int kExactNumeratorBits = 26;

struct ExactDivisor {
  uint64_t multiplier;
  int shift;
};

// The divisor d (1 <= d < 2^31).
constexpr ExactDivisor ExactDivisor_For(int32_t d) {
  int bits = 0;
  while ((int64_t(1) << bits) < d) ++bits;
  const int shift = kExactNumeratorBits + bits + 1;
  return {((uint64_t(1) << shift) + uint64_t(d) - 1) / uint64_t(d), shift};
}

// n / d as C++ divides ints, for |n| < 2^kExactNumeratorBits.
inline int32_t ExactDivisor_Divide(int32_t n, const ExactDivisor& v) {
  const uint64_t magnitude = uint64_t(n < 0 ? -int64_t(n) : int64_t(n));
  const int32_t q = int32_t((magnitude * v.multiplier) >> v.shift);
  return n < 0 ? -q : q;
}

}  // namespace tg::analysis
