// Following one ridge: steps of a few pixels along the walking direction,
// each re-centred on the darkest point of the section across the ridge, with
// the path drawn into the mark image, until the ridge fades, runs into a
// marked ridge, or leaves the bounds or the finger region.
#pragma once

#include "tg/analysis/work_context.hpp"
#include "tg/extraction/follow_settings.hpp"
#include "tg/extraction/ridge_image.hpp"

namespace tg::extraction {

// Results of Ext_Follow.
inline constexpr int kFollowEnded = -1;  // no step was accepted: the ridge ends here
inline constexpr int kFollowLeft = 0;    // left the bounds or the region, or the trace is full
inline constexpr int kFollowMerged = 1;  // ran into a marked ridge

// The points of the ridge being followed and, for each, the direction of
// the step that reached it (the start point carries the first direction).
struct Trace {
  int count = 0;
  Point points[kTraceCapacity];
  float directions[kTraceCapacity];

  void Start(Point p, float direction) {
    count = 1;
    points[0] = p;
    directions[0] = direction;
  }
  void Append(Point p, float direction) {
    points[count] = p;
    directions[count] = direction;
    ++count;
  }
  int Steps() const { return count - 1; }
  Point Last() const { return points[count - 1]; }
};

// What one follow needs besides the trace.
struct FollowView {
  const RidgeImage& image;
  const FollowSettings& settings;
  const Bounds& bounds;
  const analysis::FingerWorkContext& context;  // orientation field and region
};

// Follows from the last trace point in direction g (radians, [0, 2 pi)).
// Each advance tries the step lengths followStep + 0, -1, -2, +1: the section
// across g at the step's centre gives the minimum nearest to its middle, q;
// a turn towards q above the largest turn rejects the try, and on the first
// try a turn above 2/3 of it is also rejected when the band to q is brighter
// than 3/2 of the band of the last step. An accepted q outside the bounds or
// the region ends the follow (kFollowLeft); otherwise it is appended, the
// trace is full at kTraceCapacity points (kFollowLeft), a marked q ends the
// follow (kFollowMerged), and the step is marked. The walk turns to the
// orientation field at q, keeping its sense. A trace full on entry gives
// kFollowLeft at once.
int Ext_Follow(const FollowView& view, float g, Trace& trace);

}  // namespace tg::extraction
