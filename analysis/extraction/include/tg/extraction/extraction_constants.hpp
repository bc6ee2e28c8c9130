// Fixed values of the minutiae extraction. The tunable ones live in
// AnalysisParams (offsets 132-180 and 324-332); these are the ones the
// extractor keeps whatever the parameters say.
#pragma once

#include <cstddef>

#include "tg/analysis/limits.hpp"

namespace tg::extraction {

// ---- cross sections ----
// Every section line reaches 7 pixels from its centre, whatever sectionHalfLength says
// (that parameter only widens the following bounds).
inline constexpr int kSectionHalfLength = 7;
inline constexpr int kMaxSectionPoints = 2 * kSectionHalfLength + 1;
inline constexpr int kSectionCodes = 256;
// A section is steep (its samples are thickened along x) when its code lies
// more than this far from the horizontal code 128.
inline constexpr int kHorizontalCode = 128;
inline constexpr int kSteepDistance = 63;
// Profile smoothing weights 1, 3, 5, 3, 1 over positions 2..n - 3; the two
// outermost positions at each end get the fixed values 0 and 1, so no
// minimum is found next to the ends of a section.
inline constexpr int kProfileWeights[5] = {1, 3, 5, 3, 1};
inline constexpr int kProfileOuterEnd = 0;
inline constexpr int kProfileInnerEnd = 1;

// ---- ridge following ----
// The trace holds the start point and up to 399 steps.
inline constexpr int kTraceCapacity = 400;
// Step lengths tried per advance, added to the base step followStep.
inline constexpr int kStepOffsets[4] = {0, -1, -2, 1};
inline constexpr int kMaxStepTries = 4;
// A turn above this share of the largest turn is soft-limited: the first try
// is rejected when it leads into markedly brighter grey than the ridge so far.
inline constexpr float kSoftTurnShare = 2.0f / 3.0f;
inline constexpr int kBrightnessRatioNum = 3;  // 3/2 x the mean grey of the last step
inline constexpr int kBrightnessRatioDen = 2;
// A ridge ending is placed this far beyond the last point followed.
inline constexpr float kEndingPush = 3.0f;
inline constexpr unsigned char kMarked = 1;

// ---- start grid and records ----
// A start point is followed only while at most this many records exist; each
// start point adds at most two, so the 500-record buffer never overflows.
inline constexpr int kMaxCountBeforeStart = 496;
// Two records at most this far apart lose the earlier one.
inline constexpr float kDuplicateDistance = 2.0f;
// The count is cut below this value after the cap.
inline constexpr int kCountCeiling = 100;

// ---- supported parameter ranges ----
// Parameters outside these ranges are clamped into them: the guard bands
// below are sized for the farthest read the clamped values allow.
inline constexpr int kMaxFollowStep = 8;        // followStep
inline constexpr int kMaxBoundsTerm = 64;       // sectionHalfLength
inline constexpr int kMaxProfileHalfWidth = 3;  // profileSmoothHalfWidth
inline constexpr int kMaxMarkHalfWidth = 3;     // markHalfWidth
inline constexpr int kMinRidgeSteps = 2;        // minRidgePoints: the direction needs three steps
inline constexpr int kMaxGridStep = 64;         // startGridStep
inline constexpr int kMaxDiscRadius = 8;        // followedTestRadius
inline constexpr int kMaxDiscPoints = (2 * kMaxDiscRadius + 1) * (2 * kMaxDiscRadius + 1);

// ---- guard bands ----
// The first step from a start's ridge point may start 7 pixels outside the
// bounds, and its section reaches another step, 7 pixels and the profile
// half-width further: at most 24 rows before or after the image with the
// clamped parameters. The grey and mark images sit between guard bands of
// this many full rows (plus as many bytes), so no read leaves the buffer.
inline constexpr int kGuardRows = 32;
inline constexpr size_t kGuardBytes = size_t(kGuardRows) * size_t(analysis::kMaxImageWidth) + size_t(kGuardRows);
inline constexpr unsigned char kGreyGuardLevel = 255;  // white, as outside the finger

}  // namespace tg::extraction
