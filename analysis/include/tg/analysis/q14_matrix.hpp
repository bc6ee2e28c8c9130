// 0-based fixed-point matrices: the fixed-point matcher's transform fit.
// Matrices are row-major arrays; inputs are Q14 in 32 bits, results and LU
// factors Q14 in 64 bits, solutions Q28 (v stands for v / 2^28).
#pragma once

#include <cstdint>

namespace tg::analysis {

// Largest system Q14_Inverse solves.
inline constexpr int kQ14MaxOrder = 4;

// b (columns x rows) = the transpose of a (rows x columns).
void Q14_Transpose(const int32_t* a, int rows, int columns, int32_t* b);

// c[i][j] = sum over k of (a[i][k] b[k][j] >> 14); a is n x m, b m x p, c n x p.
void Q14_Multiply(const int32_t* a, int n, int m, int p, const int32_t* b, int64_t* c);

// y[i] = sum over k of (a[i][k] x[k] >> 14); a is n x m.
void Q14_MultiplyVector(const int32_t* a, int n, int m, const int32_t* x, int64_t* y);

// y[i] = sum over k of q(a[i][k], x[k]) for a Q28 matrix a: q(u, v) is
// (u v) >> 28, or v (u >> 28) when the product would need more than 62 bits.
void Q28_MultiplyVector(const int64_t* a, int n, int m, const int64_t* x, int64_t* y);

// LU decomposition in place of the n x n Q14 matrix a; index[0..n-1] receives
// the pivot rows and parity +-16384. Returns 1 for a row of zeros, else 0; a
// zero pivot becomes 1.
int Q14_LuDecompose(int64_t* a, int n, int* index, int64_t& parity);

// Solves a x = b in place of b[0..n-1] with a decomposition from
// Q14_LuDecompose; b comes in Q14 and leaves as the solution in Q28.
void Q14_LuSolve(const int64_t* a, int n, const int* index, int64_t* b);

// inverse (Q28, n x n) of the Q14 matrix a, n at most 4; 1 when a is
// singular or n is out of range.
int Q14_Inverse(const int32_t* a, int n, int64_t* inverse);

}  // namespace tg::analysis
