#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tg/analysis/q14_trig.hpp"

namespace tg::analysis {
namespace {

constexpr double kPiDouble = 3.14159265358979323846;

TEST(Q14Trig, TablesHoldRoundedValues) {
  EXPECT_EQ(Q14_SineTable()[0], 0);
  EXPECT_EQ(Q14_SineTable()[128], 16384);
  EXPECT_EQ(Q14_SineTable()[129], 16383);
  EXPECT_EQ(Q14_SineTable()[64], 11585);
  EXPECT_EQ(Q14_NegCosineTable()[0], -16384);
  EXPECT_EQ(Q14_NegCosineTable()[128], 0);
  EXPECT_EQ(Q14_NegCosineTable()[256], 16384);
  EXPECT_EQ(Q14_TangentTable()[0], -2147483647);
  EXPECT_EQ(Q14_TangentTable()[128], 0);
  EXPECT_EQ(Q14_TangentTable()[192], 16384);
  EXPECT_EQ(Q14_TangentTable()[64], -16384);
  EXPECT_EQ(Q14_TangentTable()[256], 2147483647);
}

TEST(Q14Trig, ListedValues) {
  EXPECT_EQ(Q14_Cos(0), 16384);
  EXPECT_EQ(Q14_Cos(51472), -16384);
  EXPECT_EQ(Q14_Cos(-51472), -16384);
  EXPECT_EQ(Q14_Sin(25736), 16384);
  EXPECT_EQ(Q14_Sin(-25736), -16384);
  const int32_t minusThreeQuarterPi = int32_t(std::lround(-0.75 * kPiDouble * 16384));
  EXPECT_NEAR(Q14_Sin(minusThreeQuarterPi), -0.7071 * 16384, 2.0);
  EXPECT_LT(Q14_Sin(minusThreeQuarterPi), 0);
}

// Every int32 angle reduces correctly: the results follow std:: within 2 LSB
// of Q14 (the angle itself is only known to 1/16384 rad, and pi is 51472).
TEST(Q14Trig, FollowsTheStandardFunctionsOverTheWholeRange) {
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  int worst = 0;
  for (int n = 0; n < 100000; ++n) {
    const int32_t a = n < 50000 ? int32_t(next()) : int32_t(next() % 400000) - 200000;
    // The angle as the routines see it: a turn of 102944 units, not 2 pi x 16384.
    const int64_t turn = 2 * kQ14Pi;
    const double radians = double(((int64_t(a) % turn) + turn) % turn) * kPiDouble / kQ14Pi;
    const int dc = std::abs(Q14_Cos(a) - int(std::lround(16384 * std::cos(radians))));
    const int ds = std::abs(Q14_Sin(a) - int(std::lround(16384 * std::sin(radians))));
    worst = std::max({worst, dc, ds});
    ASSERT_LE(dc, 2) << "cos of " << a;
    ASSERT_LE(ds, 2) << "sin of " << a;
  }
  EXPECT_LE(worst, 2);
  EXPECT_EQ(Q14_Cos(INT32_MIN), Q14_Cos(int32_t(INT32_MIN % (2 * kQ14Pi))));
  EXPECT_EQ(Q14_Sin(INT32_MAX), Q14_Sin(int32_t(INT32_MAX % (2 * kQ14Pi))));
}

TEST(Q14Trig, AtanCodeListedValues) {
  struct Case {
    int32_t x, y;
    int code;
  };
  for (const Case& c : {Case{1, 0, 128}, Case{1, 1, 192}, Case{1, -1, 64}, Case{-1, -1, 192}, Case{0, 5, 128},
                        Case{-1, 1, 64}, Case{100, 0, 128}})
    EXPECT_EQ(Q14_AtanCode(c.x, c.y), c.code) << c.x << "," << c.y;
}

// The code is the line's angle atan(y / x) + pi/2 in 256ths of a half turn.
TEST(Q14Trig, AtanCodeFollowsTheSlope) {
  for (int32_t x : {1, 7, 100, 5000, 70000, -3, -900})
    for (int32_t y : {1, -1, 3, -50, 999, 60000, -2000000, 30000000, 2000000000}) {
      const double angle = std::atan(double(y) / double(x)) + kPiDouble / 2;
      const int expected = int(std::lround(angle * 256 / kPiDouble)) % 256;
      const int code = Q14_AtanCode(x, y);
      const int diff = std::min(std::abs(code - expected), 256 - std::abs(code - expected));
      EXPECT_LE(diff, 1) << x << "," << y << " gave " << code << " expected " << expected;
    }
}

}  // namespace
}  // namespace tg::analysis
