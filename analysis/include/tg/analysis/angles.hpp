// Angle arithmetic on floats in radians, with the engine's own rounded
// constants (the matchers and the block maps depend on these exact values).
#pragma once

#include <cstdint>

namespace tg::analysis {

inline constexpr float kPi = 3.141592f;
inline constexpr float kTwoPi = 6.283184f;
inline constexpr float kHalfPi = 1.570796f;
inline constexpr float kHalfPiPrecise = 1.5707963f;
inline constexpr float kThreeHalvesPi = 4.712388f;

// a reduced into [0, 2 pi), as a code of 256 per half turn (0..256), rounded
// halves away from zero.
int16_t Ang_ToCode256(float a);

// a in whole degrees, rounded halves away from zero.
int Ang_ToDegrees(float a);

// Shortest distance of two angles in [0, 2 pi).
float Ang_Distance(float a, float b);

// Circular mean of two angles in [0, 2 pi) (across 0 when they lie more than
// a half turn apart).
float Ang_Mean(float a, float b);

// Direction of the vector from (x1, y1) to (x2, y2), in [0, 2 pi); 0 for a
// zero vector.
float Ang_Direction(float x1, float y1, float x2, float y2);
float Ang_DirectionInt(int x1, int y1, int x2, int y2);

// Difference of two orientations (angles modulo pi), in (-pi/2, pi/2).
float Ang_OrientationDifference(float a, float b);

// Euclidean distance of two integer points.
float Ang_PointDistance(int x1, int y1, int x2, int y2);

}  // namespace tg::analysis
