// 1-based float vectors and matrices with Crout LU decomposition and
// inversion: the floating-point matcher's transform fit works on these.
//
// A vector over indices lo..hi is one block whose element lo comes first; a
// matrix over rows rlo..rhi and columns clo..chi keeps one block per row.
// The operations below index from 1: a vector or matrix handed to them must
// cover indices 1..n (in every dimension they use).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tg::analysis {

template <typename T>
struct Vector1 {
  int lo = 1;
  int hi = 0;
  std::vector<T> data;

  T& operator[](int i) { return data[size_t(i - lo)]; }
  const T& operator[](int i) const { return data[size_t(i - lo)]; }
  bool Covers(int first, int last) const { return lo <= first && last <= hi; }
};

using FloatVector = Vector1<float>;
using IndexVector = Vector1<int>;

struct FloatMatrix {
  int rlo = 1, rhi = 0, clo = 1, chi = 0;
  std::vector<std::vector<float>> rows;

  float& operator()(int r, int c) { return rows[size_t(r - rlo)][size_t(c - clo)]; }
  float operator()(int r, int c) const { return rows[size_t(r - rlo)][size_t(c - clo)]; }
  bool Covers(int rows1, int cols1) const { return rlo <= 1 && rows1 <= rhi && clo <= 1 && cols1 <= chi; }
};

// Temporaries of the decomposition and the inverse, owned by the caller and
// grown only when the order grows: a caller that inverts matrices of one
// size over and over (the transform fit of the floating-point matcher)
// allocates only on its first call, or never once it has reserved the
// workspace for that order.
struct MatrixWorkspace {
  FloatVector scale;
  FloatMatrix lu;
  IndexVector index;
  FloatVector column;
};

// Grows the workspace for matrices up to n x n, so that the decomposition
// and the inverse of such matrices allocate nothing; false when memory runs
// out (what was grown stays).
bool Mat_ReserveWorkspace(MatrixWorkspace& workspace, int n);

// Allocates a zeroed vector over lo..hi (null when memory runs out or hi < lo).
std::unique_ptr<FloatVector> Mat_Vector(int lo, int hi);
std::unique_ptr<IndexVector> Mat_IndexVector(int lo, int hi);
void Mat_FreeVector(std::unique_ptr<FloatVector>& v);

// Allocates a zeroed matrix over rows rlo..rhi and columns clo..chi (null
// when memory runs out, with nothing left allocated, or for an empty range).
std::unique_ptr<FloatMatrix> Mat_Matrix(int rlo, int rhi, int clo, int chi);
void Mat_FreeMatrix(std::unique_ptr<FloatMatrix>& m);

// LU decomposition in place of the n x n matrix a (Crout, partial pivoting
// with implicit scaling). index[1..n] receives the pivot rows, parity +1 or
// -1 by the number of row exchanges. Returns 1 for a singular matrix (a row of
// zeros), else 0; a zero pivot is replaced by 1e-20. A workspace that must
// grow and cannot throws std::bad_alloc: memory that runs out is no
// singular matrix.
int Mat_LuDecompose(FloatMatrix& a, int n, IndexVector& index, float& parity, MatrixWorkspace& workspace);

// Solves a x = b in place of b[1..n] with a decomposition from Mat_LuDecompose.
void Mat_LuSolve(const FloatMatrix& a, int n, const IndexVector& index, FloatVector& b);

// The inverse of the n x n matrix a; 1 when a is singular (inverse
// untouched). std::bad_alloc as for Mat_LuDecompose.
int Mat_Inverse(const FloatMatrix& a, int n, FloatMatrix& inverse, MatrixWorkspace& workspace);

// c = a b for a of n x m and b of m x p; 1 when c is a or b.
int Mat_Multiply(const FloatMatrix& a, int n, int m, int p, const FloatMatrix& b, FloatMatrix& c);

// b = the transpose of the n x m matrix a; in place when b is a, which only a
// square matrix allows (1 otherwise).
int Mat_Transpose(FloatMatrix& a, int n, int m, FloatMatrix& b);

// y = a x for a of n x m; 1 when y is x.
int Mat_MultiplyVector(const FloatMatrix& a, int n, int m, const FloatVector& x, FloatVector& y);

}  // namespace tg::analysis
