#include "tg/analysis/angle_tables.hpp"

#include <cmath>

#include "tg/analysis/angles.hpp"

namespace tg::analysis {
namespace {

AngleTables BuildTables() {
  AngleTables t{};
  for (int c = 0; c < kOrientationCodes; ++c) {
    const float theta = float(c) * kCodeStep - kHalfPi;
    t.cos2[c] = std::cos(2.0f * theta);
    t.sin2[c] = std::sin(2.0f * theta);
  }
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    while ((r + 1) * (r + 1) <= v) ++r;
    t.sqrtFloor[v] = uint8_t(r);
  }
  return t;
}

}  // namespace

const AngleTables& Img_BuildAngleTables() {
  static const AngleTables tables = BuildTables();
  return tables;
}

uint8_t Img_OrientationCode(float theta) {
  const long code = std::lround((theta + kHalfPi) * kCodesPerRadian);
  return uint8_t(code & 0xFF);  // 256 (theta = pi/2) is the same direction as 0
}

float Img_HalfAngle(float cosSum, float sinSum) {
  float doubled;
  if (cosSum > 0.0f) {
    doubled = std::atan(sinSum / cosSum);
  } else if (cosSum < 0.0f) {
    doubled = std::atan(sinSum / cosSum) + kPi;
  } else {
    doubled = sinSum > 0.0f ? kHalfPi : (sinSum < 0.0f ? -kHalfPi : 0.0f);
  }
  float theta = doubled * 0.5f;
  if (theta > kHalfPi) theta -= kPi;
  return theta;
}

}  // namespace tg::analysis
