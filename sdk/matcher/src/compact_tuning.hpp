// Every tuning parameter of the fixed-point comparison of compact templates,
// by stage. Units: pixels; angles in 512 units per turn (a direction byte
// doubled) or Q14 radians; Q14 values stand for v / 16384. The types are
// part of the arithmetic: change a value, never a type.
#pragma once

#include <cstdint>

#include "tg/analysis/q14_trig.hpp"

namespace tg::matcher::compact {

// ---- neighbourhood descriptors and candidate pairs ----

inline constexpr int kDescribed = 10;  // minutiae (the first of each template) that get a descriptor
// Similarity = (32 - (45 x angle terms + 290 x distance terms) / 435) x 1000 / 32.
inline constexpr int kAngleCap = 29;           // largest angle term, 512 units
inline constexpr int kDistanceCap = 15;        // largest distance term, pixels
inline constexpr int kAngleWeight = 45;        // weight of the sum of the four angle terms
inline constexpr int kDistanceWeight = 290;    // weight of the sum of the two distance terms
inline constexpr int kWeightDivisor = 435;     // divides the weighted sum into the penalty
inline constexpr int kSimilarityBase = 32;     // penalty of a similarity 0
inline constexpr int kSimilarityScale = 1000;  // similarity of identical descriptors
inline constexpr int kWeakestCandidate = 499;  // similarities up to this one make no candidate pair
inline constexpr int kAgreementLevel = 9;      // the mean of the best similarities / 10 must pass it

// ---- rotation and scale vote ----

inline constexpr int64_t kAnchorMaxDist2 = 323761;  // squared pixels between anchor positions (569 pixels)
inline constexpr int kAnchorMaxTurn = 114;          // anchor and voter direction difference, 512 units (80 degrees)
// Squared length ratios that may vote: [0.81, 1.21), Q14.
inline constexpr int64_t kMinSquaredRatio = 13271;
inline constexpr int64_t kMaxSquaredRatio = 19825;
inline constexpr int kMaxSegmentTurn = 28;  // segment turn that may vote, 512 units (about 20 degrees)
inline constexpr int kRotationBins = 9;     // rotation bins, -20 to +20 degrees in steps of 5
// Rotation bin k is centred at (k x 116500 - 465945) / 16384 units; a turn t
// (units) falls into bin (t x 16384 + 524195) / 116500, truncated.
inline constexpr int64_t kRotationStep = 116500;          // bin width, 512 units x 16384 (5 degrees)
inline constexpr int64_t kRotationCentreOffset = 465945;  // minus the centre of bin 0, 512 units x 16384
inline constexpr int64_t kRotationOffset = kRotationCentreOffset + kRotationStep / 2;  // 524195: to bin 0's lower edge
inline constexpr int kScaleBins = 6;                                                   // scale bins
// Scale bin j carries (14745 + 819 j) / 16384 and takes squared ratios up to
// (15154 + 819 j)^2 / 16384.
inline constexpr int32_t kScaleBase = 14745;       // scale of bin 0, Q14 (0.9)
inline constexpr int32_t kScaleStep = 819;         // bin width, Q14 (0.05)
inline constexpr int64_t kScaleBoundBase = 15154;  // upper edge of bin 0, Q14 (0.925)
inline constexpr int kEnoughVotes = 15;            // votes that end the search (or half the probe's minutiae, if more)
inline constexpr int kEvaluatedAnchors = 10;       // best anchors whose unique pairs are counted
// A consistent pair: directions within 20 degrees (28.44 units, compared in
// Q14) and a predicted position missing by at most 15 pixels.
inline constexpr int64_t kConsistentTurnQ14 = 0x71C72;                               // 512 units x 16384
inline constexpr int64_t kConsistentMissQ14 = 15 * 15 * int64_t(analysis::kQ14One);  // squared pixels, Q14

// ---- transform fit ----

inline constexpr int kFitSteps = 7;  // Gauss-Newton steps at most
// A correction beyond these ends the fit with the estimate reached.
inline constexpr int64_t kMaxShiftCorrection = 1000 * int64_t(analysis::kQ14One);  // Q14 pixels (1000)
inline constexpr int64_t kMaxRotationCorrection = analysis::kQ14Pi;                // Q14 radians
inline constexpr int64_t kMaxScaleCorrection = 13107;                              // Q14 (0.8)
// Corrections below all of these mean convergence.
inline constexpr int64_t kConvergedShift = 819;                // Q14 pixels (0.05)
inline constexpr int64_t kConvergedRotation = 164;             // Q14 radians (0.01)
inline constexpr int64_t kConvergedScale = 328;                // Q14 (0.02)
inline constexpr int64_t kMaxRotation = analysis::kQ14HalfPi;  // a rotation beyond this ends the fit, Q14 radians

// ---- pairing under the transform ----

inline constexpr int64_t kPairMissQ14 = 15 * 15 * int64_t(analysis::kQ14One);  // squared pixels, Q14 (15 pixels)
inline constexpr int64_t kPairTurnQ14 = 0x71C72;  // direction difference, 512 units x 16384 (20 degrees)
inline constexpr int kFinalPairsNeeded = 3;       // fewer final pairs: not matched

// ---- score ----

// Minutia weight: S(dmin / 15; 0.667, 1.333, 2.0) + S(quality / 100; 0, 1.2, 2.0).
inline constexpr int kSpacingPixels = 15;  // divides the distance to the nearest other minutia, pixels
inline constexpr int32_t kSpacingLow = 10928, kSpacingCentre = 21840, kSpacingHigh = 32768;  // Q14
inline constexpr int kQualityScale = 100;                                                // divides a minutia's quality
inline constexpr int32_t kQualityLow = 0, kQualityCentre = 19661, kQualityHigh = 32768;  // Q14
// Penalty 0.05 x S((q1 + q2) / 200; 0.3, 0.6, 0.9), q1, q2 the image qualities 0-100.
inline constexpr int64_t kPenaltyWeight = 819;                                             // Q14 (0.05)
inline constexpr int32_t kPenaltyLow = 4915, kPenaltyCentre = 9830, kPenaltyHigh = 14746;  // Q14
inline constexpr int kQualitySumScale = 200;  // divides the sum of the two image qualities
inline constexpr int kScoreScale = 100;       // score of a pairing value 1

}  // namespace tg::matcher::compact
