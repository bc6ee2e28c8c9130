// Every tunable of the synthetic fingerprint generator, in one place.
// Lengths are millimetres on the finger unless the name says otherwise.
#pragma once

namespace tg::sim::param {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMmPerInch = 25.4;

// --- The finger drawn from a seed -------------------------------------------
constexpr double kPeriodMin = 0.42;  // ridge period range; 0.46 mm is 9 px at 500 ppi
constexpr double kPeriodMax = 0.50;
constexpr double kHalfWidthMin = 7.0;  // outline ellipse half axes
constexpr double kHalfWidthMax = 8.5;
constexpr double kHalfHeightMin = 10.0;
constexpr double kHalfHeightMax = 12.0;
// Share of each class when the seed picks it: arch, left loop, right loop, whorl.
constexpr double kClassShare[4] = {0.10, 0.30, 0.30, 0.30};

// Loop: the core lies near the centre; the needle (the innermost valley) leaves
// it towards the open side, and the delta lies on the closed side, below.
constexpr double kLoopCoreXMin = -2.0, kLoopCoreXMax = 1.0;
constexpr double kLoopCoreYMin = -2.5, kLoopCoreYMax = 0.5;
constexpr double kLoopNeedleDegMin = 10.0, kLoopNeedleDegMax = 35.0;  // below the horizontal
constexpr double kLoopDeltaDegMin = 35.0, kLoopDeltaDegMax = 60.0;    // below the horizontal
constexpr double kDeltaDistanceMin = 4.5;                             // from the core structure, before rounding
constexpr double kDeltaDistanceMax = 6.5;
// A delta's outer arm leaves it outwards, turned from the radial direction
// towards the horizontal by this share of the radial's slope: a radial arm
// bends the ridges below the delta sharply, a horizontal one those above it.
constexpr double kArmFlattenMin = 0.25, kArmFlattenMax = 0.65;
// Whorl: a short centre line with rings around it and a delta on each side.
constexpr double kWhorlCentreMax = 1.5;  // |x| of the centre
constexpr double kWhorlCentreYMin = -2.0, kWhorlCentreYMax = 0.5;
constexpr double kWhorlLengthMax = 1.6;  // length of the centre line
constexpr double kWhorlDeltaDegMin = 25.0, kWhorlDeltaDegMax = 55.0;
constexpr double kWhorlDeltaDistanceMin = 4.0, kWhorlDeltaDistanceMax = 6.0;
constexpr double kSingleCoreLength = 0.2;  // a shorter centre line counts as one core
// Arch: ridges lifted by a bump that grows towards the fingertip.
constexpr double kArchHeightMin = 2.0, kArchHeightMax = 3.5;
constexpr double kArchWidthMin = 4.0, kArchWidthMax = 6.0;
constexpr double kArchShiftMax = 1.5;
constexpr double kArchTiltDeg = 8.0;
// Rounding of the corners where ridge systems meet beside a delta: the blend
// width grows with the distance from the delta, as the ridges of a real delta
// turn more gently further out.
constexpr double kBlendSlope = 0.7;
constexpr double kBlendMax = 3.0;

// The finger's own smooth warp that bends the ideal pattern.
constexpr int kWarpModes = 3;
constexpr double kWarpAmplitude = 0.35;
constexpr double kWarpWavelengthMin = 20.0;
constexpr double kWarpWavelengthMax = 40.0;

// --- Minutiae ----------------------------------------------------------------
constexpr double kMinutiaDensity = 0.2;  // per square millimetre of the outline
constexpr double kMinutiaSpacing = 1.0;  // least distance between two minutiae
constexpr double kEndingShare = 0.55;
constexpr int kDartTriesPerMinutia = 40;
constexpr int kPlacementSweeps = 16;
constexpr double kPlacementTolerance = 1e-9;  // radians
// A fold (a line where the phase turns back: the needle, the whorl centre, a
// delta's outer arm) must see the minutiae's spiral phase as a multiple of pi,
// or the ridge on it would break. A correction over this band around each fold
// takes the remainder out; minutiae keep clear of the band.
constexpr double kFoldBand = 1.2;
constexpr double kFoldClearance = kFoldBand + 0.3;
constexpr double kFoldSampleStep = 0.05;
constexpr double kSingularClearance = 1.6;  // minutiae keep this far from cores and deltas
constexpr double kBlendClearance = 0.4;     // and from the blended corners beside a delta

// --- The precomputed spiral phase --------------------------------------------
constexpr double kGridStep = 0.125;    // cell size of the stored phase
constexpr double kGridMargin = 1.5;    // beyond the outline
constexpr double kNearMinutia = 0.35;  // minutiae nearer to a cell than this are evaluated exactly

// --- Impressions --------------------------------------------------------------
constexpr int kMapStepPx = 8;              // node spacing of the pixel-to-finger map
constexpr double kEdgeSoftness = 0.25;     // half width of the soft edge of the visible area
constexpr double kEdgeFalloff = 0.3;       // loss of contrast from the centre to the edge
constexpr double kRidgeSharpness = 0.5;    // r (1 + s - s r^2): steeper edges, flat ridge tops (0..0.5)
constexpr double kPressureWidth = 0.2;     // ridge share = 0.5 + this * pressure
constexpr double kPressureContrast = 0.3;  // contrast lost at pressure -1
constexpr double kDistortionWavelengthMin = 15.0;
constexpr double kDistortionWavelengthMax = 30.0;
constexpr int kDistortionModes = 3;
constexpr double kDistortionMax = 0.6;  // largest accepted distortion: the map stays one-to-one
// Default frame: 400 x 560 pixels at 500 ppi.
constexpr double kFrameWidthMm = 400.0 * kMmPerInch / 500.0;
constexpr double kFrameHeightMm = 560.0 * kMmPerInch / 500.0;
constexpr double kPpiMin = 100.0, kPpiMax = 2000.0;
constexpr int kFrameMax = 8192;

// Ranges of Impression_Draw.
constexpr double kDrawRotationDeg = 12.0;
constexpr double kDrawOffset = 1.5;
constexpr double kDrawDistortionMin = 0.1, kDrawDistortionMax = 0.35;
constexpr double kDrawPressureMin = -0.4, kDrawPressureMax = 0.5;
constexpr double kDrawNoiseMin = 3.0, kDrawNoiseMax = 9.0;
constexpr double kDrawContrastMin = 110.0, kDrawContrastMax = 170.0;
constexpr double kDrawLevelMin = 115.0, kDrawLevelMax = 145.0;
constexpr double kDrawContactMin = 0.85, kDrawContactMax = 1.0;
constexpr double kDrawContactShift = 1.2;
constexpr double kDrawCutShare = 0.3;
constexpr double kDrawCutMin = 3.0, kDrawCutMax = 7.0;

}  // namespace tg::sim::param
