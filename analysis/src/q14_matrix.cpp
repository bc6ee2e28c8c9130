#include "tg/analysis/q14_matrix.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "tg/analysis/int_math.hpp"

namespace tg::analysis {
namespace {

constexpr int kQ14Shift = 14;
constexpr int kQ28Shift = 28;
constexpr int64_t kQ14One = int64_t(1) << kQ14Shift;
constexpr int64_t kQ28One = int64_t(1) << kQ28Shift;  // 268435456: one over a Q14 value gives a Q14 reciprocal
constexpr int kProductBits = 62;

// (u v) >> s without overflow in the product; the result wraps to 64 bits as
// the fixed-point arithmetic always did.
int64_t MulShift(int64_t u, int64_t v, int s) { return int64_t((__int128(u) * v) >> s); }

int64_t& At(int64_t* a, int n, int i, int j) { return a[i * n + j]; }
int64_t At(const int64_t* a, int n, int i, int j) { return a[i * n + j]; }

// A divisor that is never zero (a zero pivot counts as 1).
int64_t NonZero(int64_t v) { return v == 0 ? 1 : v; }

// The largest absolute element of each row; false for a row of zeros.
bool RowScales(const int64_t* a, int n, int64_t* scale) {
  for (int i = 0; i < n; ++i) {
    int64_t big = 0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::abs(At(a, n, i, j)));
    if (big == 0) return false;
    scale[i] = big;
  }
  return true;
}

int64_t CroutSum(const int64_t* a, int n, int i, int j, int last) {
  int64_t sum = At(a, n, i, j);
  for (int k = 0; k < last; ++k) sum -= MulShift(At(a, n, i, k), At(a, n, k, j), kQ14Shift);
  return sum;
}

int ReduceColumn(int64_t* a, int n, int j, const int64_t* scale) {
  for (int i = 0; i < j; ++i) At(a, n, i, j) = CroutSum(a, n, i, j, i);
  int64_t big = 0;
  int pivot = j;
  for (int i = j; i < n; ++i) {
    const int64_t sum = CroutSum(a, n, i, j, j);
    At(a, n, i, j) = sum;
    const int64_t measure = int64_t(__int128(std::abs(sum)) * kQ14One / scale[i]);
    if (measure >= big) {
      big = measure;
      pivot = i;
    }
  }
  return pivot;
}

}  // namespace

void Q14_Transpose(const int32_t* a, int rows, int columns, int32_t* b) {
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) b[j * rows + i] = a[i * columns + j];
}

void Q14_Multiply(const int32_t* a, int n, int m, int p, const int32_t* b, int64_t* c) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < p; ++j) {
      int64_t sum = 0;
      for (int k = 0; k < m; ++k) sum += (int64_t(a[i * m + k]) * b[k * p + j]) >> kQ14Shift;
      c[i * p + j] = sum;
    }
}

void Q14_MultiplyVector(const int32_t* a, int n, int m, const int32_t* x, int64_t* y) {
  for (int i = 0; i < n; ++i) {
    int64_t sum = 0;
    for (int k = 0; k < m; ++k) sum += (int64_t(a[i * m + k]) * x[k]) >> kQ14Shift;
    y[i] = sum;
  }
}

void Q28_MultiplyVector(const int64_t* a, int n, int m, const int64_t* x, int64_t* y) {
  for (int i = 0; i < n; ++i) {
    int64_t sum = 0;
    for (int k = 0; k < m; ++k) {
      const int64_t u = a[i * m + k];
      const int64_t v = x[k];
      // A product that would not fit is taken as v (u >> 28), losing u's fraction.
      if (Int_BitLength(u) + Int_BitLength(v) > kProductBits)
        sum += int64_t(__int128(v) * (u >> kQ28Shift));
      else
        sum += (u * v) >> kQ28Shift;
    }
    y[i] = sum;
  }
}

int Q14_LuDecompose(int64_t* a, int n, int* index, int64_t& parity) {
  if (n < 1 || n > kQ14MaxOrder) return 1;
  int64_t scale[kQ14MaxOrder];
  if (!RowScales(a, n, scale)) return 1;
  parity = kQ14One;
  for (int j = 0; j < n; ++j) {
    const int pivot = ReduceColumn(a, n, j, scale);
    if (pivot != j) {
      for (int k = 0; k < n; ++k) std::swap(At(a, n, pivot, k), At(a, n, j, k));
      parity = -parity;
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    if (At(a, n, j, j) == 0) At(a, n, j, j) = 1;
    if (j == n - 1) continue;
    const int64_t reciprocal = kQ28One / At(a, n, j, j);
    for (int i = j + 1; i < n; ++i) At(a, n, i, j) = MulShift(At(a, n, i, j), reciprocal, kQ14Shift);
  }
  return 0;
}

void Q14_LuSolve(const int64_t* a, int n, const int* index, int64_t* b) {
  int first = -1;  // first row with a nonzero right-hand side, -1 while none
  for (int i = 0; i < n; ++i) {
    const int row = index[i];
    int64_t sum = b[row];
    b[row] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= MulShift(At(a, n, i, j), b[j], kQ14Shift);
    } else if (sum != 0) {
      first = i;
    }
    b[i] = sum;
  }
  // Back substitution on undivided values y: y[i] = b[i] - sum of a[i][j] y[j] / a[j][j].
  for (int i = n - 1; i >= 0; --i) {
    int64_t y = b[i];
    for (int j = i + 1; j < n; ++j) y -= int64_t(__int128(At(a, n, i, j)) * b[j] / NonZero(At(a, n, j, j)));
    b[i] = y;
  }
  for (int i = 0; i < n; ++i) b[i] = int64_t((__int128(b[i]) << kQ28Shift) / NonZero(At(a, n, i, i)));
}

int Q14_Inverse(const int32_t* a, int n, int64_t* inverse) {
  if (n < 1 || n > kQ14MaxOrder) return 1;
  int64_t lu[kQ14MaxOrder * kQ14MaxOrder];
  std::copy(a, a + n * n, lu);
  int index[kQ14MaxOrder];
  int64_t parity = 0;
  if (Q14_LuDecompose(lu, n, index, parity)) return 1;
  for (int i = 0; i < n; ++i) {
    int64_t column[kQ14MaxOrder] = {};
    column[i] = kQ14One;
    Q14_LuSolve(lu, n, index, column);
    for (int j = 0; j < n; ++j) inverse[j * n + i] = column[j];
  }
  return 0;
}

}  // namespace tg::analysis
