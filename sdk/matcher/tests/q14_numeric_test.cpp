#include <gtest/gtest.h>

#include <cmath>

#include "tg/analysis/logistic.hpp"
#include "tg/analysis/q14_trig.hpp"
#include "tg/matcher/q14_numeric.hpp"

namespace tg::matcher {
namespace {

TEST(Q14Numeric, SquareRootIsRoundedInQ14) {
  struct Case {
    int64_t v, root;
  };
  for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{16384, 16384}, Case{4 * 16384, 2 * 16384},
                        Case{225 * 16384, 15 * 16384}, Case{8192, 11585} /* sqrt(0.5) = 0.70711 */, Case{1, 128}})
    EXPECT_EQ(Q14_Sqrt(c.v), c.root) << c.v;
  for (int64_t d2 = 1; d2 < 200000; d2 += 7919)
    EXPECT_NEAR(double(Q14_Sqrt(d2 << 14)), std::sqrt(double(d2)) * 16384.0, 0.5) << d2;
  // Values too large to scale first keep 7 fewer bits but stay monotonic.
  EXPECT_EQ(Q14_Sqrt(int64_t(1) << 50), (int64_t(1) << 25) << 7);
}

TEST(Q14Numeric, AnglesIn512UnitsFoldToTheShorterWay) {
  EXPECT_EQ(Units_Difference(10, 500), 22);
  EXPECT_EQ(Units_Difference(0, 256), 256);
  EXPECT_EQ(Units_Difference(0, 257), 255);
  EXPECT_EQ(Units_Difference(510 + 40, 30), 8) << "sums of directions past a turn";
  EXPECT_EQ(Units_Signed(10, 500), 22);
  EXPECT_EQ(Units_Signed(500, 10), -22);
  EXPECT_EQ(Units_Signed(256, 0), -256);
  EXPECT_EQ(Units_Wrap(-1), 511);
  EXPECT_EQ(Units_Wrap(1024 + 3), 3);
}

TEST(Q14Numeric, Q14AnglesConvertToUnitsWithRounding) {
  EXPECT_EQ(Units_FromQ14(0), 0);
  EXPECT_EQ(Units_FromQ14(analysis::kQ14Pi), 256);
  EXPECT_EQ(Units_FromQ14(-analysis::kQ14HalfPi), 384);
  EXPECT_EQ(Units_FromQ14(100), 0);  // 0.497 units
  EXPECT_EQ(Units_FromQ14(101), 1);  // 0.502 units
  EXPECT_EQ(Units_FromQ14(-101), 511);
  EXPECT_EQ(Q14_WrapAngle(3 * analysis::kQ14Pi), -analysis::kQ14Pi);
  EXPECT_EQ(Q14_WrapAngle(-analysis::kQ14Pi - 1), analysis::kQ14Pi - 1);
}

TEST(Q14Numeric, SegmentDirectionsOnTheAxesAreExact) {
  struct Case {
    int dx, dy, angle;
  };
  for (const Case& c : {Case{5, 0, 0}, Case{0, 5, 25736}, Case{-5, 0, 51472}, Case{0, -5, 77208}, Case{0, 0, 0}})
    EXPECT_EQ(Q14_SegmentDirection(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
}

TEST(Q14Numeric, SegmentDirectionsFollowTheQuadrants) {
  // Every direction of a circle of radius 300, against atan2: the table picks
  // the nearest tangent, which near the vertical is up to one step (pi / 256)
  // away in angle.
  for (int deg = 0; deg < 360; ++deg) {
    const double a = deg * M_PI / 180.0;
    const int dx = int(std::lround(300 * std::cos(a)));
    const int dy = int(std::lround(300 * std::sin(a)));
    double expected = std::atan2(double(dy), double(dx));
    if (expected < 0) expected += 2 * M_PI;
    double got = Q14_SegmentDirection(dx, dy) / 16384.0;
    double diff = std::fabs(got - expected);
    if (diff > M_PI) diff = 2 * M_PI - diff;
    EXPECT_LT(diff, M_PI / 256 + 1e-4) << deg;
    // In 512 units the table code comes back exactly (code - 128, by quadrant).
    const int code = analysis::Q14_AtanCode(dx, dy);
    if (dx != 0 && dy != 0) {
      EXPECT_EQ(Units_FromQ14(Q14_SegmentDirection(dx, dy)), Units_Wrap(code + (dx > 0 ? -128 : 128))) << deg;
    }
  }
  // The steepest lines 16-bit differences can make stay in their quadrants.
  EXPECT_EQ(Units_FromQ14(Q14_SegmentDirection(1, 65535)), 127);
  EXPECT_EQ(Units_FromQ14(Q14_SegmentDirection(-1, -65535)), 383);
  EXPECT_EQ(Units_FromQ14(Q14_SegmentDirection(1, -65535)), 385);
  EXPECT_EQ(Units_FromQ14(Q14_SegmentDirection(-1, 65535)), 129);
}

TEST(Q14Numeric, SharedCurvesPassTheirListedPoints) {
  // S(x; b, c, d) passes 0.018 at b, 0.5 at c and 0.982 at d in both forms.
  const int32_t b = 10928, c = 21840, d = 32768;  // 0.667, 1.333, 2.0
  EXPECT_NEAR(analysis::Q14_Sigmoid(b, b, c, d), 0.018 * 16384, 2);
  EXPECT_EQ(analysis::Q14_Sigmoid(c, b, c, d), 8192);
  EXPECT_NEAR(analysis::Q14_Sigmoid(d, b, c, d), 0.982 * 16384, 2);
  EXPECT_NEAR(analysis::Num_Sigmoid(0.3, 0.3, 0.6, 0.9), 0.018, 0.0005);
  EXPECT_EQ(analysis::Num_Sigmoid(0.6, 0.3, 0.6, 0.9), 0.5f);
  EXPECT_NEAR(analysis::Num_Sigmoid(0.9, 0.3, 0.6, 0.9), 0.982, 0.0005);
  EXPECT_EQ(analysis::Q14_Exp(10 * 16384), 0x40000000);
  EXPECT_EQ(analysis::Q14_Exp(-10 * 16384), 0);
  EXPECT_EQ(analysis::Num_Round16(2.5), 3);
  EXPECT_EQ(analysis::Num_Round16(-2.5), -3);
}

}  // namespace
}  // namespace tg::matcher
