#include <gtest/gtest.h>

#include <cmath>

#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/angles.hpp"

namespace tg::analysis {
namespace {

TEST(BlockAngleTables, DoubledAnglesOfTheCodes) {
  const AngleTables& t = Img_BuildAngleTables();
  EXPECT_EQ(&t, &Img_BuildAngleTables()) << "built once";
  struct Case {
    int code;
    float cos2, sin2;
  } cases[] = {{0, -1.0f, 0.0f}, {64, 0.0f, -1.0f}, {128, 1.0f, 0.0f}, {192, 0.0f, 1.0f}, {255, -1.0f, 0.0f}};
  for (const Case& k : cases) {
    EXPECT_NEAR(t.cos2[k.code], k.cos2, 0.0005f) << k.code;
    EXPECT_NEAR(t.sin2[k.code], k.sin2, 0.025f) << k.code;
  }
  for (int c = 0; c < kOrientationCodes; ++c) {
    const float theta = float(c) * kCodeStep - kHalfPi;
    ASSERT_EQ(t.cos2[c], std::cos(2.0f * theta));
    ASSERT_NEAR(t.cos2[c] * t.cos2[c] + t.sin2[c] * t.sin2[c], 1.0f, 1e-6f);
    // Every code maps back to itself.
    ASSERT_EQ(Img_OrientationCode(Img_HalfAngle(t.cos2[c], t.sin2[c])), c) << c;
  }
}

TEST(BlockAngleTables, TruncatedSquareRoots) {
  const AngleTables& t = Img_BuildAngleTables();
  const int cases[][2] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {224, 14}, {225, 15}, {255, 15}};
  for (const auto& k : cases) EXPECT_EQ(t.sqrtFloor[k[0]], k[1]) << k[0];
}

TEST(BlockAngleTables, CodesOfAngles) {
  struct Case {
    float theta;
    int code;
  } cases[] = {
      {kHalfPi, 0},  // 256 wraps to 0
      {-kHalfPi + 0.0001f, 0},
      {0.0f, 128},
      {0.006f, 128},            // 128.49
      {0.0062f, 129},           // 128.505: halves away from zero
      {kHalfPi - 0.007f, 255},  // 255.43; 0.006 below pi/2 would round to 256 = 0
      {-kHalfPi / 2, 64},
  };
  for (const Case& k : cases) EXPECT_EQ(Img_OrientationCode(k.theta), k.code) << k.theta;
}

}  // namespace
}  // namespace tg::analysis
