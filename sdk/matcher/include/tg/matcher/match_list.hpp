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
  int x = 0, y = 0;   // pixels relative to the current context's image centre
  int direction = 0;  // whole degrees, 0..359
  int origin = 0;     // position when the list was built = index of the record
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

// Circular difference of two directions in whole degrees, 0..180.
inline int Degrees_Difference(int a, int b) {
  int d = a > b ? a - b : b - a;
  if (d >= kFullCircle) d %= kFullCircle;  // directions plus turns rarely pass a full turn
  return d > kHalfCircle ? kFullCircle - d : d;
}

// Whole degrees of an angle in radians, wrapped into 0..359.
int Degrees_Wrapped(float radians);

}  // namespace tg::matcher
