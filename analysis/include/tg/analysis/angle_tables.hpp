// Tables of the block analysis built once per process: the doubled-angle
// components of every orientation code and the truncated square roots of
// 0..255 used by the contrast stretch of the ridge preprocessing.
#pragma once

#include <cstdint>

namespace tg::analysis {

// Orientation codes 0..255 stand for the ridge angles c * pi / 256 - pi / 2.
inline constexpr int kOrientationCodes = 256;

// The step between two orientation codes (pi / 256, rounded as the engine
// keeps it) and the scale from an angle to a code (256 / pi).
inline constexpr float kCodeStep = 0.01227184f;
inline constexpr float kCodesPerRadian = 81.48737f;

struct AngleTables {
  float cos2[kOrientationCodes];  // cos 2 theta of code c
  float sin2[kOrientationCodes];  // sin 2 theta of code c
  uint8_t sqrtFloor[256];         // floor(sqrt(v))
};

// Builds the tables (once; later calls do nothing) and returns them.
const AngleTables& Img_BuildAngleTables();

// Orientation code of a ridge angle theta in (-pi/2, pi/2]: the nearest
// integer to (theta + pi/2) * 256 / pi, with 256 wrapping to 0.
uint8_t Img_OrientationCode(float theta);

// The ridge angle in (-pi/2, pi/2] of a doubled-angle vector (C, S) =
// (cos 2 theta, sin 2 theta), not necessarily of unit length. A zero vector
// gives 0 (no direction: horizontal by convention).
float Img_HalfAngle(float cosSum, float sinSum);

}  // namespace tg::analysis
