#include "tg/analysis/angles.hpp"

#include <cmath>

namespace tg::analysis {
namespace {

// Folds an orientation into (-pi/2, pi/2).
float FoldOrientation(float a) {
  if (a <= -kHalfPi) return a + kPi;
  if (a >= kHalfPi) return a - kPi;
  return a;
}

}  // namespace

int16_t Ang_ToCode256(float a) {
  if (!std::isfinite(a)) return 0;
  while (a >= kTwoPi) {
    const float reduced = a - kTwoPi;
    if (reduced == a) return 0;  // too large for a turn to change it: no direction left
    a = reduced;
  }
  if (a < 0.0f) a += kTwoPi;
  return int16_t(std::lround(a * 128.0f / kPi));
}

int Ang_ToDegrees(float a) { return int(std::lround(a * 180.0f / kPi)); }

float Ang_Distance(float a, float b) {
  const float d = std::fabs(a - b);
  return d > kPi ? kTwoPi - d : d;
}

float Ang_Mean(float a, float b) {
  float mean = (a + b) / 2.0f;
  // The half-turn test runs in double precision.
  if (std::fabs(double(a) - double(b)) >= double(kPi)) mean += kPi;
  if (mean > kTwoPi) mean -= kTwoPi;
  return mean;
}

float Ang_Direction(float x1, float y1, float x2, float y2) {
  if (y1 == y2) return x1 <= x2 ? 0.0f : kPi;
  if (x1 == x2) return y1 < y2 ? kHalfPi : kThreeHalvesPi;
  const float e = std::atan((y2 - y1) / (x2 - x1));
  if (x1 > x2) return e + kPi;
  if (y1 > y2) return e + kTwoPi;
  return e;
}

float Ang_DirectionInt(int x1, int y1, int x2, int y2) {
  return Ang_Direction(float(x1), float(y1), float(x2), float(y2));
}

float Ang_OrientationDifference(float a, float b) {
  const float d = FoldOrientation(a) - FoldOrientation(b);
  if (d >= kHalfPi) return d - kPi;
  if (d <= -kHalfPi) return d + kPi;
  return d;
}

float Ang_PointDistance(int x1, int y1, int x2, int y2) {
  const double dx = double(x1) - x2;
  const double dy = double(y1) - y2;
  return float(std::sqrt(dy * dy + dx * dx));
}

}  // namespace tg::analysis
