// The extraction's parameters as the follower and the filter use them,
// taken from AnalysisParams and clamped into the supported ranges, and the
// bounds that keep followed points away from the image edge.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/ridge_image.hpp"

namespace tg::extraction {

struct FollowSettings {
  int step = 3;              // P[132]: base step length (pixels)
  int boundsTerm = 7;        // P[134]: added to the step for the bounds margin
  int profileHalfWidth = 1;  // P[136]: neighbours on each side of a section sample
  int tries = 4;             // P[140]: step lengths tried per advance
  float maxTurn = 0.823583f; // P[144]: largest direction change per step (radians)
  int markHalfWidth = 1;     // P[152]
  int minSteps = 3;          // P[156]: steps a ridge needs to yield a minutia
  int gridStep = 3;          // P[158]
  int discRadius = 3;        // P[160]: radius of the already-followed test
  float closePairDistance = 6.0f;       // P[172]
  float closePairAngleMargin = 0.436319f;  // P[176]
  int border = 12;           // P[180]
  int maxCount = 80;         // P[326]
};

// The settings of params, clamped into the ranges of extraction_constants.hpp.
FollowSettings Follow_Settings(const analysis::AnalysisParams& params);

// Followed points stay within [xmin, xmax] x [ymin, ymax].
struct Bounds {
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool Contains(Point p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
};

// margin = P[134] + P[132] + 1; xmin = max(margin, marginX), ymin likewise
// with marginY; xmax = width - xmin, ymax = height - ymin.
Bounds Follow_Bounds(const analysis::FingerWorkContext& context, const FollowSettings& settings);

}  // namespace tg::extraction
