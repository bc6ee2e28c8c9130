// Every tuning parameter of the floating-point comparison that is not an
// AnalysisParams field, by stage. Units: pixels, whole degrees 0..359 for
// minutia directions, radians for turns. The types are part of the
// arithmetic (a float stays a float, a double a double): change a value,
// never a type.
//
// Limits that size the matcher's public structures live with them:
// kMaxSimilar (similar pairs kept), kMaxRotationBins and kMaxScaleBins
// (float_matcher.hpp), kHullOffset (hull.hpp), kMaxListEntries
// (match_list.hpp) and kSectors (side_cache.hpp).
#pragma once

#include <cstdint>

#include "tg/analysis/angles.hpp"

namespace tg::matcher::flt {

// ---- similar pairs (local structures) ----

// Similarity = (3.2 - (d1 + d2 + 0.3 (a1 + a2 + b1 + b2))) / 3.2, each term
// min(1, difference / tolerance).
inline constexpr float kSimilarityBase = 3.2f;    // the sum of the weights of the six terms
inline constexpr float kAngleShare = 0.3f;        // weight of each of the four angle terms
inline constexpr float kValueScale = 1000000.0f;  // a pair's value is the similarity times this, truncated
inline constexpr int kLargestValue = 1000000;     // values are clamped to 0..this
inline constexpr float kCutScale = 10000.0f;      // minLocalSimilarity times this is the lowest value kept
inline constexpr int kDistanceDifferences = 256;  // distance differences from here on count in full, pixels

// ---- rotation and scale vote ----

inline constexpr int kBinsBeyondRange = 2;    // bin counts are span / width plus this, truncated
inline constexpr int kScaleBinsUpToHigh = 4;  // the highest scale voted for is minScale plus this many bin widths
inline constexpr int kLeastStopVotes = 15;    // votes that end the search at the least (else candidateShare x R)

// ---- transform fit ----

inline constexpr int kFitSteps = 7;  // Gauss-Newton steps at most
// A correction beyond these makes the fit fail.
inline constexpr float kMaxShiftStep = 1000.0f;        // pixels
inline constexpr float kMaxThetaStep = analysis::kPi;  // radians
inline constexpr float kMaxScaleStep = 0.8f;           // scale
// Corrections below all of these mean convergence.
inline constexpr float kConvergedShift = 0.05f;  // pixels
inline constexpr float kConvergedTheta = 0.01f;  // radians
inline constexpr float kConvergedScale = 0.02f;  // scale

// ---- pairing score ----

// Minutia weight: S(quality; 0, 120, 200) + S(d; 10, 20, 30), d the distance
// to the nearest other minutia of the list.
inline constexpr double kQualityLow = 0.0, kQualityCentre = 120.0, kQualityHigh = 200.0;  // minutia quality
inline constexpr double kSpacingLow = 10.0, kSpacingCentre = 20.0, kSpacingHigh = 30.0;   // pixels
// The quality penalty reads the sum of the two image qualities (0-100) over this.
inline constexpr float kQualitySumScale = 200.0f;

// ---- search prefilters ----
// They only spare work: each is wider than the exact test behind it, so the
// results do not depend on them.

// Window of squared length ratios the vote searches: [0.8, 1.22), wider than
// the ratios it accepts by default ([0.81, 1.21)), and widened by this share
// to hold every ratio other scale settings accept.
inline constexpr float kPrefilterLow = 0.8f;
inline constexpr float kPrefilterHigh = 1.22f;
inline constexpr float kPrefilterWidening = 0.001f;
// Margin of the length window of consistent pairs beyond float rounding, pixels.
inline constexpr float kLengthMargin = 0.5f;
// Factor on the turn the position tolerance allows a consistent pair, beyond
// the rounding of the exact test (the sector span adds its own margin).
inline constexpr float kTurnWidening = 1.0001f;
// Sector spans are widened by this much (radians) on each side: far more
// than the rounding of the directions, their differences and the wrap into
// [-pi, pi) with the engine's pi, so a span holds every direction the exact
// tests accept.
inline constexpr float kSpanMargin = 1e-3f;

}  // namespace tg::matcher::flt
