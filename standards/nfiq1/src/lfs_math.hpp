// The numeric helpers of NIST's minutiae detector, with its rounding: half
// away from zero, and values cut to a fixed number of steps per unit before
// they are rounded, so that results match NIST's on every machine.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "tg/nfiq1/parameters.hpp"

namespace tg::nfiq1 {

inline constexpr double kPi = 3.14159265358979323846;

// Rounds half away from zero.
inline int Lfs_Round(double x) { return int(x < 0 ? x - 0.5 : x + 0.5); }

// x cut to kTruncScale steps per unit, rounded half away from zero.
inline double Lfs_Trunc(double x) {
  return x < 0.0 ? double(int(x * kTruncScale - 0.5)) / kTruncScale : double(int(x * kTruncScale + 0.5)) / kTruncScale;
}

inline double Lfs_Distance(int x1, int y1, int x2, int y2) {
  const double dx = double(x1 - x2), dy = double(y1 - y2);
  return std::sqrt(dx * dx + dy * dy);
}

inline double Lfs_SquaredDistance(int x1, int y1, int x2, int y2) {
  const double dx = double(x1 - x2), dy = double(y1 - y2);
  return dx * dx + dy * dy;
}

// The angle of the line from (fx, fy) to (tx, ty) with y pointing down, in
// radians; 0 when both points are within half a pixel.
inline double Lfs_AngleToLine(int fx, int fy, int tx, int ty) {
  constexpr double kMinSlopeDelta = 0.5;
  const double dy = double(fy - ty), dx = double(tx - fx);
  if (std::fabs(dx) < kMinSlopeDelta && std::fabs(dy) < kMinSlopeDelta) return 0.0;
  return std::atan2(dy, dx);
}

// The full-circle direction (0 to 2 x directions - 1) of the line from
// (fx, fy) to (tx, ty): 0 points up, the steps turn clockwise.
inline int Lfs_LineToDirection(int fx, int fy, int tx, int ty, int directions) {
  constexpr double kTwoPi = kPi * 2.0;
  // NIST measures the angle with x and y swapped, which makes 0 point up.
  double theta = Lfs_AngleToLine(ty, tx, fy, fx);
  theta += kTwoPi;
  theta = std::fmod(theta, kTwoPi);
  const int fullDirections = directions << 1;
  theta *= double(fullDirections) / kTwoPi;
  theta = Lfs_Trunc(theta);
  return Lfs_Round(theta) % fullDirections;
}

// The smaller distance between two directions on a circle of `directions`
// steps; kInvalidDirection when either is invalid.
inline int Lfs_ClosestDirectionDistance(int dir1, int dir2, int directions) {
  if (dir1 < 0 || dir2 < 0) return kInvalidDirection;
  const int d1 = std::abs(dir2 - dir1);
  const int d2 = directions - d1;
  return d1 < d2 ? d1 : d2;
}

struct PixelPoint {
  int x = 0, y = 0;
};

// The pixels of the line from (x1, y1) to (x2, y2), both ends included, one
// pixel per step along the longer axis.
void Lfs_LinePoints(int x1, int y1, int x2, int y2, std::vector<PixelPoint>& points);

}  // namespace tg::nfiq1
