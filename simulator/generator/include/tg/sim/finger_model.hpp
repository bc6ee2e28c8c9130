// A synthetic finger: a ridge pattern of one class with cores and deltas, a
// set of minutiae of known position, direction and type, and an outline.
//
// Everything is in millimetres on the finger, so one finger renders at any
// resolution with the same geometry. A finger is fully determined by its
// parameters: the same FingerParams give the same finger on every machine.
// A built Finger is never changed, so several threads may render it at once.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/sim/geometry.hpp"
#include "tg/sim/minutia_placement.hpp"
#include "tg/sim/parameters.hpp"
#include "tg/sim/ridge_pattern.hpp"
#include "tg/sim/smooth_field.hpp"
#include "tg/sim/spiral_phase.hpp"

namespace tg::sim {

struct FingerParams {
  uint64_t seed = 1;
  FingerClass fingerClass = FingerClass::Any;        // Any: drawn from the seed
  double periodMm = 0.0;                             // mean ridge period; 0: drawn from the seed (0.42-0.50)
  double widthMm = 0.0;                              // full width and height of the outline ellipse;
  double heightMm = 0.0;                             // 0: drawn from the seed
  double minutiaDensity = param::kMinutiaDensity;    // minutiae per square millimetre of the outline
  double minutiaSpacingMm = param::kMinutiaSpacing;  // least distance between two minutiae
  double endingShare = param::kEndingShare;          // share of ridge endings (with dark ridges)
};

struct Finger {
  FingerParams params;  // as given
  FingerClass fingerClass = FingerClass::Arch;
  double periodMm = 0.0;
  double halfWidthMm = 0.0;  // outline ellipse, centred at the origin
  double halfHeightMm = 0.0;
  RidgePattern pattern;
  // The finger's own bend: an impression maps the sensor onto the skin and
  // then through this field onto the finger's frame, so the ideal pattern
  // never shows perfectly straight or perfectly round.
  SmoothField warp;
  std::vector<FingerMinutia> minutiae;
  std::vector<SingularPoint> singular;
  std::vector<FoldCorrection> folds;
  PhaseGrid grid;
};

// Builds the finger. Throws std::invalid_argument for parameters out of range
// (period outside 0.2-1.0 mm, axes outside 5-40 mm, density outside 0-1 per
// square millimetre, spacing outside 0.5-5 mm, ending share outside 0-1).
Finger Finger_Create(const FingerParams& params);

// The phase of the finger at a point of its own frame (mm) without one
// minutia's spiral (skip = its id, or -1 for none), and its gradient by central
// differences. Exact, not from the grid: for placement and ground truth.
double Finger_SmoothPhase(const Finger& finger, Vec2 q, int skip);
Vec2 Finger_SmoothGradient(const Finger& finger, Vec2 q, int skip);

}  // namespace tg::sim
