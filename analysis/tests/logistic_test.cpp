#include <gtest/gtest.h>

#include <cmath>

#include "tg/analysis/logistic.hpp"

namespace tg::analysis {
namespace {

TEST(Logistic, PassesItsThreePoints) {
  // The fused score of the floating-point matcher: S(x; 0.1, 0.5, 1.0).
  EXPECT_NEAR(Num_Sigmoid(0.0, 0.1f, 0.5f, 1.0f), 0.0067, 0.00005);
  EXPECT_FLOAT_EQ(Num_Sigmoid(0.5, 0.1f, 0.5f, 1.0f), 0.5f);
  EXPECT_NEAR(Num_Sigmoid(1.0, 0.1f, 0.5f, 1.0f), 0.982, 0.0005);
  EXPECT_NEAR(Num_Sigmoid(0.3, 0.3, 0.6, 0.9), 0.018, 0.0005);
  EXPECT_NEAR(Num_Sigmoid(0.9, 0.3, 0.6, 0.9), 0.982, 0.0005);
  // Left and right sides have their own widths.
  EXPECT_NEAR(Num_Sigmoid(0.8, 0.0, 0.6, 0.7), 1.0 / (1.0 + std::exp(-8.0)), 1e-6);
  // A side of zero width is a step.
  EXPECT_EQ(Num_Sigmoid(0.4, 0.5, 0.5, 1.0), 0.0f);
  EXPECT_EQ(Num_Sigmoid(0.5, 0.5, 0.5, 0.5), 0.5f);
  EXPECT_EQ(Num_Sigmoid(0.6, 0.0, 0.5, 0.5), 1.0f);
}

TEST(Logistic, RoundsHalvesAwayFromZeroTo16Bits) {
  struct Case {
    double x;
    int16_t r;
  };
  for (const Case& c : {Case{0.5, 1}, Case{-0.5, -1}, Case{1.49, 1}, Case{-1.5, -2}, Case{32767.4, 32767},
                        Case{32768.0, -32768}, Case{65537.0, 1}, Case{1e300, 0}})
    EXPECT_EQ(Num_Round16(c.x), c.r) << c.x;
}

TEST(Logistic, Q14ExponentialFollowsExp) {
  EXPECT_EQ(Q14_ExpTable()[128], 16384);
  EXPECT_EQ(Q14_Exp(0), 16384);
  EXPECT_EQ(Q14_Exp(10 * 16384), 0x40000000);
  EXPECT_EQ(Q14_Exp(-10 * 16384), 0);
  for (int32_t e = -163839; e < 163840; e += 997) {
    const double expected = 16384 * std::exp(e / 16384.0);
    // Linear interpolation over steps of 0.078125 overshoots by at most
    // 0.08 %; table rounding and the truncated fraction add 1.5 at most.
    EXPECT_NEAR(Q14_Exp(e), expected, expected * 0.0008 + 1.5) << e;
  }
}

TEST(Logistic, Q14CurveMatchesTheFloatingCurve) {
  const int32_t b = 10923, c = 21845, d = 32768;  // 0.667, 1.333, 2.0
  for (int32_t x = 0; x <= 49152; x += 512) {
    const double expected = Num_Sigmoid(x / 16384.0, b / 16384.0, c / 16384.0, d / 16384.0);
    EXPECT_NEAR(Q14_Sigmoid(x, b, c, d) / 16384.0, expected, 0.001) << x;
  }
  EXPECT_EQ(Q14_Sigmoid(c, b, c, d), 8192);
  EXPECT_EQ(Q14_Sigmoid(-1000000, b, c, d), 0);
  EXPECT_EQ(Q14_Sigmoid(1000000, b, c, d), 16384);
  EXPECT_EQ(Q14_Sigmoid(5, 5, 5, 5), 8192) << "degenerate sides do not divide by zero";
}

}  // namespace
}  // namespace tg::analysis
