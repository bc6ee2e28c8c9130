#include "tg/analysis/int_math.hpp"

#include <bit>
#include <cmath>

namespace tg::analysis {

int64_t Int_RoundedSqrt(int64_t n) {
  if (n <= 0) return 0;
  const uint64_t u = uint64_t(n);
  // Start from the floating-point root and correct it to the exact floor.
  uint64_t s = uint64_t(std::sqrt(double(u)));
  while (s > 0 && s * s > u) --s;
  while ((s + 1) * (s + 1) <= u) ++s;
  // (s + 1/2)^2 = s^2 + s + 1/4, so n rounds up exactly when n - s^2 > s.
  return int64_t(u - s * s > s ? s + 1 : s);
}

int Int_BitLength(int64_t v) {
  const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  return int(std::bit_width(magnitude));
}

}  // namespace tg::analysis
