#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "tg/analysis/float_matrix.hpp"
#include "tg/analysis/q14_matrix.hpp"

namespace tg::analysis {
namespace {

std::unique_ptr<FloatMatrix> Matrix(int n, int m, std::initializer_list<float> values) {
  auto a = Mat_Matrix(1, n, 1, m);
  auto it = values.begin();
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) (*a)(i, j) = *it++;
  return a;
}

// A well-conditioned random matrix: random entries plus a strong diagonal.
template <typename Set>
void RandomWellConditioned(std::mt19937& rng, int n, Set set) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) set(i, j, u(rng) + (i == j ? 3.0 : 0.0));
}

TEST(FloatMatrix, VectorsAndMatricesAreIndexedFromTheirLowerBounds) {
  auto v = Mat_Vector(3, 7);
  ASSERT_TRUE(v);
  (*v)[3] = 1.0f;
  (*v)[7] = 2.0f;
  EXPECT_EQ(v->data.front(), 1.0f);
  EXPECT_EQ(v->data.back(), 2.0f);
  Mat_FreeVector(v);
  EXPECT_FALSE(v);
  EXPECT_FALSE(Mat_Vector(5, 4));
  auto m = Mat_Matrix(1, 2, 0, 2);
  ASSERT_TRUE(m);
  (*m)(2, 0) = 5.0f;
  EXPECT_EQ(m->rows[1][0], 5.0f);
  EXPECT_FALSE(Mat_Matrix(1, 0, 1, 3));
}

TEST(FloatMatrix, LuDecomposeReportsAZeroRowAndSurvivesAZeroPivot) {
  MatrixWorkspace workspace;
  auto singular = Matrix(2, 2, {1, 2, 0, 0});
  auto index = Mat_IndexVector(1, 2);
  float parity = 0;
  EXPECT_EQ(Mat_LuDecompose(*singular, 2, *index, parity, workspace), 1);

  // Rows (1, 1) and (1, 1): the second column's pivot becomes 0 after elimination.
  auto flat = Matrix(2, 2, {1, 1, 1, 1});
  EXPECT_EQ(Mat_LuDecompose(*flat, 2, *index, parity, workspace), 0);
  EXPECT_EQ((*index)[1], 2) << "equal candidates: the later row pivots";
  EXPECT_EQ(parity, -1.0f);
  EXPECT_EQ((*flat)(2, 2), 1e-20f);
}

TEST(FloatMatrix, InverseOfRandomMatrices) {
  MatrixWorkspace workspace;
  std::mt19937 rng(7);
  for (int n : {1, 2, 3, 4, 6}) {
    auto a = Mat_Matrix(1, n, 1, n);
    RandomWellConditioned(rng, n, [&](int i, int j, double v) { (*a)(i + 1, j + 1) = float(v); });
    auto inverse = Mat_Matrix(1, n, 1, n);
    auto product = Mat_Matrix(1, n, 1, n);
    ASSERT_EQ(Mat_Inverse(*a, n, *inverse, workspace), 0);
    ASSERT_EQ(Mat_Multiply(*a, n, n, n, *inverse, *product), 0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) EXPECT_NEAR((*product)(i, j), i == j ? 1.0f : 0.0f, 1e-4f) << n;
  }
  auto singular = Matrix(2, 2, {0, 0, 1, 1});
  auto inverse = Matrix(2, 2, {9, 9, 9, 9});
  EXPECT_EQ(Mat_Inverse(*singular, 2, *inverse, workspace), 1);
  EXPECT_EQ((*inverse)(1, 1), 9.0f) << "left untouched";
}

TEST(FloatMatrix, LuSolveSolvesASystem) {
  MatrixWorkspace workspace;
  auto a = Matrix(3, 3, {2, 1, 1, 1, 3, 2, 1, 0, 0});
  auto index = Mat_IndexVector(1, 3);
  float parity = 0;
  ASSERT_EQ(Mat_LuDecompose(*a, 3, *index, parity, workspace), 0);
  auto b = Mat_Vector(1, 3);
  (*b)[1] = 4;  // solution (1, 1, 1)
  (*b)[2] = 6;
  (*b)[3] = 1;
  Mat_LuSolve(*a, 3, *index, *b);
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR((*b)[i], 1.0f, 1e-5f);
}

TEST(FloatMatrix, MultiplyTransposeAndAliasing) {
  auto a = Matrix(2, 3, {1, 2, 3, 4, 5, 6});
  auto b = Matrix(3, 2, {1, 0, 0, 1, 1, 1});
  auto c = Mat_Matrix(1, 2, 1, 2);
  ASSERT_EQ(Mat_Multiply(*a, 2, 3, 2, *b, *c), 0);
  EXPECT_EQ((*c)(1, 1), 4.0f);
  EXPECT_EQ((*c)(1, 2), 5.0f);
  EXPECT_EQ((*c)(2, 1), 10.0f);
  EXPECT_EQ((*c)(2, 2), 11.0f);
  EXPECT_EQ(Mat_Multiply(*a, 2, 3, 2, *b, *a), 1);

  auto t = Mat_Matrix(1, 3, 1, 2);
  ASSERT_EQ(Mat_Transpose(*a, 2, 3, *t), 0);
  EXPECT_EQ((*t)(3, 1), 3.0f);
  EXPECT_EQ((*t)(1, 2), 4.0f);
  EXPECT_EQ(Mat_Transpose(*a, 2, 3, *a), 1) << "a 2 x 3 matrix cannot turn in place";
  EXPECT_EQ((*a)(1, 2), 2.0f);
  auto square = Matrix(2, 2, {1, 2, 3, 4});
  ASSERT_EQ(Mat_Transpose(*square, 2, 2, *square), 0);
  EXPECT_EQ((*square)(1, 2), 3.0f);
  EXPECT_EQ((*square)(2, 1), 2.0f);

  auto x = Mat_Vector(1, 3);
  auto y = Mat_Vector(1, 2);
  (*x)[1] = 1;
  (*x)[2] = 1;
  (*x)[3] = 1;
  ASSERT_EQ(Mat_MultiplyVector(*a, 2, 3, *x, *y), 0);
  EXPECT_EQ((*y)[1], 6.0f);
  EXPECT_EQ((*y)[2], 15.0f);
  EXPECT_EQ(Mat_MultiplyVector(*a, 2, 3, *x, *x), 1);
}

TEST(Q14Matrix, MultiplyShiftsEachProduct) {
  const int32_t a[] = {16384, 8192, -16384, 1};  // 1, 0.5 / -1, tiny
  const int32_t b[] = {16384, 0, 3, 16384};
  int64_t c[4];
  Q14_Multiply(a, 2, 2, 2, b, c);
  EXPECT_EQ(c[0], 16384 + ((8192 * 3) >> 14));
  EXPECT_EQ(c[1], 8192);
  EXPECT_EQ(c[2], -16384 + 0);
  EXPECT_EQ(c[3], 1);
  int32_t t[4];
  Q14_Transpose(a, 2, 2, t);
  EXPECT_EQ(t[1], -16384);
  const int32_t x[] = {16384, -1};
  int64_t y[2];
  Q14_MultiplyVector(a, 2, 2, x, y);
  EXPECT_EQ(y[0], 16384 + ((8192 * -1) >> 14));  // the shift floors: -1
  EXPECT_EQ(y[1], -16384 + ((1 * -1) >> 14));
}

TEST(Q14Matrix, Q28MultiplyAvoidsOverflow) {
  const int64_t one = int64_t(1) << 28;
  const int64_t a[] = {one, 3 * one};
  const int64_t small[] = {5, 7};
  int64_t y[1];
  Q28_MultiplyVector(a, 1, 2, small, y);
  EXPECT_EQ(y[0], 5 + 21);
  const int64_t big[] = {int64_t(1) << 40, int64_t(1) << 40};  // 28 + 41 bits: the product would overflow
  Q28_MultiplyVector(a, 1, 2, big, y);
  EXPECT_EQ(y[0], 4 * (int64_t(1) << 40));
}

TEST(Q14Matrix, InverseOfRandomMatricesInQ28) {
  std::mt19937 rng(11);
  for (int n = 1; n <= 4; ++n)
    for (int trial = 0; trial < 50; ++trial) {
      int32_t a[16];
      double d[4][4];
      RandomWellConditioned(rng, n, [&](int i, int j, double v) {
        a[i * n + j] = int32_t(std::lround(v * 16384));
        d[i][j] = a[i * n + j] / 16384.0;
      });
      int64_t inverse[16];
      ASSERT_EQ(Q14_Inverse(a, n, inverse), 0);
      // inverse x a must be the identity: check in double.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double sum = 0;
          for (int k = 0; k < n; ++k) sum += double(inverse[i * n + k]) / (1 << 28) * d[k][j];
          EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1.0 / 1024) << "n " << n << " trial " << trial;
        }
    }
  const int32_t zeroRow[] = {16384, 5, 0, 0};
  int64_t inverse[4];
  EXPECT_EQ(Q14_Inverse(zeroRow, 2, inverse), 1);
  EXPECT_EQ(Q14_Inverse(zeroRow, 5, inverse), 1) << "at most 4 x 4";
  EXPECT_EQ(Q14_Inverse(zeroRow, 0, inverse), 1);
}

TEST(Q14Matrix, LuDecomposeParityAndZeroPivot) {
  int64_t swapped[] = {0, 16384, 16384, 0};
  int index[2];
  int64_t parity = 0;
  ASSERT_EQ(Q14_LuDecompose(swapped, 2, index, parity), 0);
  EXPECT_EQ(parity, -16384);
  EXPECT_EQ(index[0], 1);
  int64_t flat[] = {16384, 16384, 16384, 16384};
  ASSERT_EQ(Q14_LuDecompose(flat, 2, index, parity), 0);
  EXPECT_EQ(flat[3], 1) << "a zero pivot becomes 1";
}

}  // namespace
}  // namespace tg::analysis
