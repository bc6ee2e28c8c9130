#include "tg/extraction/follow_settings.hpp"

#include <algorithm>

namespace tg::extraction {

FollowSettings Follow_Settings(const analysis::AnalysisParams& p) {
  FollowSettings s;
  s.step = std::clamp<int>(p.followStep, 1, kMaxFollowStep);
  s.boundsTerm = std::min<int>(p.sectionHalfLength, kMaxBoundsTerm);
  s.profileHalfWidth = std::min<int>(p.profileSmoothHalfWidth, kMaxProfileHalfWidth);
  s.tries = std::clamp<int>(p.stepLengthsPerAdvance, 1, kMaxStepTries);
  s.maxTurn = p.maxTurnPerStep;
  s.markHalfWidth = std::min<int>(p.markHalfWidth, kMaxMarkHalfWidth);
  s.minSteps = std::clamp<int>(p.minRidgePoints, kMinRidgeSteps, kTraceCapacity - 1);
  s.gridStep = std::clamp<int>(p.startGridStep, 1, kMaxGridStep);
  s.discRadius = std::min<int>(p.followedTestRadius, kMaxDiscRadius);
  s.closePairDistance = p.closePairDistance;
  s.closePairAngleMargin = p.closePairAngleMargin;
  s.border = p.borderDistance;
  s.maxCount = p.maxExtractedMinutiae;
  return s;
}

Bounds Follow_Bounds(const analysis::FingerWorkContext& context, const FollowSettings& s) {
  const int margin = s.boundsTerm + s.step + 1;
  Bounds b;
  b.xmin = std::max<int>(margin, context.marginX);
  b.ymin = std::max<int>(margin, context.marginY);
  b.xmax = context.width - b.xmin;
  b.ymax = context.height - b.ymin;
  return b;
}

}  // namespace tg::extraction
