// Small integer routines of the engine and the matchers.
#pragma once

#include <cstdint>

namespace tg::analysis {

// Square root of n rounded to the nearest integer (exact; 0 for n <= 0).
int64_t Int_RoundedSqrt(int64_t n);

// The number of halvings of |v| until it is 0 (0 for 0, 64 for INT64_MIN).
int Int_BitLength(int64_t v);

}  // namespace tg::analysis
