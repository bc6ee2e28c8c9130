// The extraction's parameters as the follower and the filter use them,
// taken from AnalysisParams and clamped into the supported ranges, and the
// bounds that keep followed points away from the image edge.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/ridge_image.hpp"

namespace tg::extraction {

// Each comment names the AnalysisParams field the setting comes from.
struct FollowSettings {
  int step = 3;                            // followStep: base step length (pixels)
  int boundsTerm = 7;                      // sectionHalfLength: added to the step for the bounds margin
  int profileHalfWidth = 1;                // profileSmoothHalfWidth: neighbours on each side of a section sample
  int tries = 4;                           // stepLengthsPerAdvance: step lengths tried per advance
  float maxTurn = 0.823583f;               // maxTurnPerStep: largest direction change per step (radians)
  int markHalfWidth = 1;                   // markHalfWidth: half-width of the line marking a followed ridge
  int minSteps = 3;                        // minRidgePoints: steps a ridge needs to yield a minutia
  int gridStep = 3;                        // startGridStep: start-point grid step (pixels)
  int discRadius = 3;                      // followedTestRadius: radius of the already-followed test
  float closePairDistance = 6.0f;          // closePairDistance (pixels)
  float closePairAngleMargin = 0.436319f;  // closePairAngleMargin (radians)
  int border = 12;                         // borderDistance (pixels)
  int maxCount = 80;                       // maxExtractedMinutiae
};

// The settings of params, clamped into the ranges of extraction_constants.hpp.
FollowSettings Follow_Settings(const analysis::AnalysisParams& params);

// Followed points stay within [xmin, xmax] x [ymin, ymax].
struct Bounds {
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool Contains(Point p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
};

// margin = sectionHalfLength + followStep + 1; xmin = max(margin, marginX),
// ymin likewise with marginY; xmax = width - xmin, ymax = height - ymin.
Bounds Follow_Bounds(const analysis::FingerWorkContext& context, const FollowSettings& settings);

}  // namespace tg::extraction
