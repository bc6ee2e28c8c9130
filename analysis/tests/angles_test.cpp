#include <gtest/gtest.h>

#include <cmath>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/int_math.hpp"

namespace tg::analysis {
namespace {

TEST(Angles, CodeAndDegrees) {
  struct Case {
    float angle;
    int code;
  };
  for (const Case& c : {Case{6.283183f, 256}, Case{-0.1f, 252}, Case{0.0f, 0}, Case{kPi, 128}, Case{kTwoPi, 0},
                        Case{3 * kTwoPi + 1.0f, 41}, Case{kHalfPi, 64}})
    EXPECT_EQ(Ang_ToCode256(c.angle), c.code) << c.angle;
  EXPECT_EQ(Ang_ToCode256(INFINITY), 0);
  EXPECT_EQ(Ang_ToCode256(1e30f), 0) << "a value no turn can reduce ends instead of looping";
  EXPECT_EQ(Ang_ToDegrees(kPi), 180);
  EXPECT_EQ(Ang_ToDegrees(0.5f * kPi / 180.0f), 1) << "halves away from zero";
  EXPECT_EQ(Ang_ToDegrees(-0.5f * kPi / 180.0f), -1);
}

TEST(Angles, DistanceAndMeanAcrossZero) {
  EXPECT_FLOAT_EQ(Ang_Distance(0.1f, 6.2f), kTwoPi - 6.1f);
  EXPECT_FLOAT_EQ(Ang_Distance(1.0f, 2.5f), 1.5f);
  EXPECT_NEAR(Ang_Mean(0.1f, 6.2f), 0.00841f, 1e-5f);
  EXPECT_FLOAT_EQ(Ang_Mean(1.0f, 2.0f), 1.5f);
  EXPECT_FLOAT_EQ(Ang_Mean(0.0f, kPi), 0.0f + kPi / 2 + kPi) << "exactly a half turn apart adds pi";
}

TEST(Angles, DirectionOfVectors) {
  struct Case {
    float x1, y1, x2, y2, expected;
  };
  for (const Case& c : {
           Case{0, 0, 0, 5, kHalfPi},
           Case{0, 0, -1, 0, kPi},
           Case{0, 0, 0, -5, kThreeHalvesPi},
           Case{0, 0, 3, 0, 0.0f},
           Case{1, 1, 1, 1, 0.0f},
           Case{0, 0, 1, 1, std::atan(1.0f)},
           Case{0, 0, -1, 1, std::atan(-1.0f) + kPi},
           Case{0, 0, -1, -1, std::atan(1.0f) + kPi},
           Case{0, 0, 1, -1, std::atan(-1.0f) + kTwoPi},
       })
    EXPECT_FLOAT_EQ(Ang_Direction(c.x1, c.y1, c.x2, c.y2), c.expected)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
  EXPECT_FLOAT_EQ(Ang_DirectionInt(0, 0, 0, 5), kHalfPi);
}

TEST(Angles, OrientationDifferenceFoldsByHalfTurns) {
  EXPECT_FLOAT_EQ(Ang_OrientationDifference(0.2f, 0.1f), 0.1f);
  EXPECT_NEAR(Ang_OrientationDifference(1.5f, -1.5f), 3.0f - kPi, 1e-6f);
  EXPECT_NEAR(Ang_OrientationDifference(kPi - 0.1f, 0.1f), -0.2f, 1e-6f) << "pi - 0.1 is the orientation -0.1";
  EXPECT_NEAR(Ang_OrientationDifference(-1.5f, 1.5f), kPi - 3.0f, 1e-6f);
}

TEST(Angles, PointDistance) {
  EXPECT_FLOAT_EQ(Ang_PointDistance(0, 0, 3, 4), 5.0f);
  EXPECT_FLOAT_EQ(Ang_PointDistance(-3, 10, 0, 6), 5.0f);
  EXPECT_GT(Ang_PointDistance(-2000000000, 0, 2000000000, 0), 3.9e9f) << "no overflow of the squares";
}

TEST(IntMath, RoundedSqrtIsExact) {
  struct Case {
    int64_t n, root;
  };
  for (const Case& c :
       {Case{0, 0}, Case{-4, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{6, 2}, Case{7, 3}, Case{12, 3}, Case{13, 4},
        Case{999999, 1000}, Case{4294967295LL, 65536}, Case{INT64_MAX, 3037000500LL}})
    EXPECT_EQ(Int_RoundedSqrt(c.n), c.root) << c.n;
  for (int64_t n = 0; n < 20000; ++n) ASSERT_EQ(Int_RoundedSqrt(n), std::lround(std::sqrt(double(n)))) << n;
}

TEST(IntMath, BitLength) {
  struct Case {
    int64_t v;
    int bits;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{-1, 1}, Case{2, 2}, Case{255, 8}, Case{-256, 9},
                        Case{int64_t(1) << 62, 63}, Case{INT64_MAX, 63}, Case{INT64_MIN, 64}})
    EXPECT_EQ(Int_BitLength(c.v), c.bits) << c.v;
}

}  // namespace
}  // namespace tg::analysis
