#include "tg/analysis/float_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace tg::analysis {
namespace {

// What a zero pivot becomes, so that the solve goes on.
constexpr float kTinyPivot = 1e-20f;

template <typename T>
std::unique_ptr<Vector1<T>> NewVector(int lo, int hi) {
  if (hi < lo) return nullptr;
  try {
    auto v = std::make_unique<Vector1<T>>();
    v->lo = lo;
    v->hi = hi;
    v->data.assign(size_t(int64_t(hi) - lo + 1), T{});
    return v;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Makes v a zeroed vector over 1..n, growing its storage only when needed
// (std::bad_alloc when it cannot grow: memory that runs out is no singular
// matrix).
template <typename T>
void Cover(Vector1<T>& v, int n) {
  if (v.data.size() < size_t(n)) v.data.resize(size_t(n));
  v.lo = 1;
  v.hi = n;
  std::fill(v.data.begin(), v.data.begin() + n, T{});
}

// The same for an n x n matrix over 1..n.
void Cover(FloatMatrix& m, int n) {
  if (m.rows.size() < size_t(n)) m.rows.resize(size_t(n));
  for (int i = 0; i < n; ++i)
    if (m.rows[size_t(i)].size() < size_t(n)) m.rows[size_t(i)].resize(size_t(n));
  m.rlo = m.clo = 1;
  m.rhi = m.chi = n;
}

// 1 / the largest absolute element of each row; false for a row of zeros.
bool RowScales(const FloatMatrix& a, int n, FloatVector& scale) {
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(a(i, j)));
    if (big == 0.0f) return false;
    scale[i] = 1.0f / big;
  }
  return true;
}

// a[i][j] minus the sum of a[i][k] a[k][j] over k < last.
float CroutSum(const FloatMatrix& a, int i, int j, int last) {
  float sum = a(i, j);
  for (int k = 1; k < last; ++k) sum -= a(i, k) * a(k, j);
  return sum;
}

// Reduces column j and returns the pivot row: the largest scaled magnitude
// on or below the diagonal, the later row on equal values.
int ReduceColumn(FloatMatrix& a, int n, int j, const FloatVector& scale) {
  for (int i = 1; i < j; ++i) a(i, j) = CroutSum(a, i, j, i);
  float big = 0.0f;
  int pivot = j;
  for (int i = j; i <= n; ++i) {
    const float sum = CroutSum(a, i, j, j);
    a(i, j) = sum;
    const float measure = scale[i] * std::fabs(sum);
    if (measure >= big) {
      big = measure;
      pivot = i;
    }
  }
  return pivot;
}

}  // namespace

std::unique_ptr<FloatVector> Mat_Vector(int lo, int hi) { return NewVector<float>(lo, hi); }
std::unique_ptr<IndexVector> Mat_IndexVector(int lo, int hi) { return NewVector<int>(lo, hi); }
void Mat_FreeVector(std::unique_ptr<FloatVector>& v) { v.reset(); }

std::unique_ptr<FloatMatrix> Mat_Matrix(int rlo, int rhi, int clo, int chi) {
  if (rhi < rlo || chi < clo) return nullptr;
  try {
    auto m = std::make_unique<FloatMatrix>();
    m->rlo = rlo;
    m->rhi = rhi;
    m->clo = clo;
    m->chi = chi;
    m->rows.resize(size_t(int64_t(rhi) - rlo + 1));
    for (auto& row : m->rows) row.assign(size_t(int64_t(chi) - clo + 1), 0.0f);
    return m;
  } catch (const std::bad_alloc&) {
    return nullptr;  // the rows already allocated go with the half-built matrix
  }
}

void Mat_FreeMatrix(std::unique_ptr<FloatMatrix>& m) { m.reset(); }

bool Mat_ReserveWorkspace(MatrixWorkspace& w, int n) {
  if (n < 1) return false;
  try {
    Cover(w.scale, n);
    Cover(w.lu, n);
    Cover(w.index, n);
    Cover(w.column, n);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int Mat_LuDecompose(FloatMatrix& a, int n, IndexVector& index, float& parity, MatrixWorkspace& workspace) {
  if (n < 1 || !a.Covers(n, n) || !index.Covers(1, n)) return 1;
  FloatVector& scale = workspace.scale;
  Cover(scale, n);
  if (!RowScales(a, n, scale)) return 1;
  parity = 1.0f;
  for (int j = 1; j <= n; ++j) {
    const int pivot = ReduceColumn(a, n, j, scale);
    if (pivot != j) {
      for (int k = 1; k <= n; ++k) std::swap(a(pivot, k), a(j, k));
      parity = -parity;
      scale[pivot] = scale[j];
    }
    index[j] = pivot;
    if (a(j, j) == 0.0f) a(j, j) = kTinyPivot;
    if (j == n) continue;
    const float reciprocal = 1.0f / a(j, j);
    for (int i = j + 1; i <= n; ++i) a(i, j) *= reciprocal;
  }
  return 0;
}

void Mat_LuSolve(const FloatMatrix& a, int n, const IndexVector& index, FloatVector& b) {
  if (n < 1 || !a.Covers(n, n) || !index.Covers(1, n) || !b.Covers(1, n)) return;
  int first = 0;  // first row with a nonzero right-hand side, 0 while none
  for (int i = 1; i <= n; ++i) {
    const int row = index[i];
    float sum = b[row];
    b[row] = b[i];
    if (first) {
      for (int j = first; j < i; ++j) sum -= a(i, j) * b[j];
    } else if (sum != 0.0f) {
      first = i;
    }
    b[i] = sum;
  }
  for (int i = n; i >= 1; --i) {
    float sum = b[i];
    for (int j = i + 1; j <= n; ++j) sum -= a(i, j) * b[j];
    b[i] = sum / a(i, i);
  }
}

int Mat_Inverse(const FloatMatrix& a, int n, FloatMatrix& inverse, MatrixWorkspace& w) {
  if (n < 1 || !a.Covers(n, n) || !inverse.Covers(n, n)) return 1;
  Cover(w.lu, n);
  Cover(w.index, n);
  Cover(w.column, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) w.lu(i, j) = a(i, j);
  float parity = 1.0f;
  if (Mat_LuDecompose(w.lu, n, w.index, parity, w)) return 1;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) w.column[i] = i == j ? 1.0f : 0.0f;
    Mat_LuSolve(w.lu, n, w.index, w.column);
    for (int i = 1; i <= n; ++i) inverse(i, j) = w.column[i];
  }
  return 0;
}

int Mat_Multiply(const FloatMatrix& a, int n, int m, int p, const FloatMatrix& b, FloatMatrix& c) {
  if (&c == &a || &c == &b) return 1;
  if (!a.Covers(n, m) || !b.Covers(m, p) || !c.Covers(n, p)) return 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= p; ++j) {
      float sum = 0.0f;
      for (int k = 1; k <= m; ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  return 0;
}

int Mat_Transpose(FloatMatrix& a, int n, int m, FloatMatrix& b) {
  if (&a == &b) {
    if (n != m || !a.Covers(n, n)) return 1;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) std::swap(a(i, j), a(j, i));
    return 0;
  }
  if (!a.Covers(n, m) || !b.Covers(m, n)) return 1;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) b(j, i) = a(i, j);
  return 0;
}

int Mat_MultiplyVector(const FloatMatrix& a, int n, int m, const FloatVector& x, FloatVector& y) {
  if (&x == &y) return 1;
  if (!a.Covers(n, m) || !x.Covers(1, m) || !y.Covers(1, n)) return 1;
  for (int i = 1; i <= n; ++i) {
    float sum = 0.0f;
    for (int k = 1; k <= m; ++k) sum += a(i, k) * x[k];
    y[i] = sum;
  }
  return 0;
}

}  // namespace tg::analysis
