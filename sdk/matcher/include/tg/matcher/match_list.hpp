// The minutiae lists of the floating-point matcher: one per side of a
// comparison, in the order of the context's records.
#pragma once

#include <array>
#include <cstdint>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::matcher {

// Entries a list holds; counts taken from a context are clamped to it.
inline constexpr int kMaxListEntries = 100;

// Whole degrees in a turn and in half a turn.
inline constexpr int kFullCircle = 360;
inline constexpr int kHalfCircle = 180;

struct MatchEntry {
  int x = 0, y = 0;     // pixels relative to the current context's image centre
  int direction = 0;    // whole degrees, 0..359
  int origin = 0;       // position when the list was built = index of the record
  analysis::ExtractedMinutia* record = nullptr;
};

struct MatchList {
  int count = 0;
  std::array<MatchEntry, kMaxListEntries> entries;
};

// Builds the list of the first minutiaeCount records of a context (at most
// 100), relative to centre (cx, cy).
void List_Build(MatchList& list, analysis::FingerWorkContext& context, int cx, int cy);

// Squared distance between two points.
inline int64_t Points_Dist2(int x1, int y1, int x2, int y2) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  return dx * dx + dy * dy;
}

// Squared distance between two entries (by list position).
inline int64_t List_Dist2(const MatchList& list, int a, int b) {
  const MatchEntry& ea = list.entries[size_t(a)];
  const MatchEntry& eb = list.entries[size_t(b)];
  return Points_Dist2(ea.x, ea.y, eb.x, eb.y);
}

// Ang_DirectionInt from point 1 to point 2 and from point 2 to point 1, the
// same values with one arc tangent.
struct DirectionPair {
  float forward = 0.0f, backward = 0.0f;
};
DirectionPair Directions_Between(int x1, int y1, int x2, int y2);

// The steps of Directions_Between for two points that share neither
// coordinate: the slope whose arc tangent e it takes, then both directions
// from e: e plus pi when the segment points left, else plus two pi when it
// points up (negative y), else e. (y2 - y1) / (x2 - x1) and
// (y1 - y2) / (x1 - x2) are the same float.
inline float Directions_Slope(float fx1, float fy1, float fx2, float fy2) { return (fy2 - fy1) / (fx2 - fx1); }

// The turn is picked by index, not by branches: which way a segment points
// is beyond any guess. e is never zero (the slope never is), so adding 0
// leaves it as it is.
inline DirectionPair Directions_FromArcTangent(float fx1, float fy1, float fx2, float fy2, float e) {
  static constexpr float kTurns[3] = {0.0f, analysis::kPi, analysis::kTwoPi};
  const int left = int(fx1 > fx2), right = int(fx2 > fx1);
  const int forward = left | (int(fy1 > fy2) & (left ^ 1)) << 1;
  const int backward = right | (int(fy2 > fy1) & (right ^ 1)) << 1;
  return {e + kTurns[forward], e + kTurns[backward]};
}

// Circular difference of two directions in whole degrees, 0..180.
inline int Degrees_Difference(int a, int b) {
  int d = a > b ? a - b : b - a;
  if (d >= kFullCircle) d %= kFullCircle;  // directions plus turns rarely pass a full turn
  return d > kHalfCircle ? kFullCircle - d : d;
}

// Whole degrees of an angle in radians, wrapped into 0..359.
int Degrees_Wrapped(float radians);

}  // namespace tg::matcher
