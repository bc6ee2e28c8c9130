// The constants of NIST's minutiae detector (MINDTCT, its version 2 settings)
// and of NFIQ 1, as NIST's NFIQ 1 uses them: after NIST's NFIQ 1 and MINDTCT,
// NBIS release 5.0 (public domain). Distances are pixels of the image as
// given; directions are integers on a half circle of kDirections steps,
// minutia directions on a full circle of 2 x kDirections steps.
#pragma once

namespace tg::nfiq1 {

// ---- image and block maps ----
inline constexpr int kPadValue = 128;    // grey of the padding around the image
inline constexpr int kBlockSize = 8;     // block of the maps, pixels a side
inline constexpr int kWindowSize = 24;   // window analysed around a block
inline constexpr int kWindowOffset = 8;  // block origin minus window origin
inline constexpr int kDirections = 16;   // ridge directions on a half circle
inline constexpr int kInvalidDirection = -1;

// Direction map clean-up.
inline constexpr int kRemoveValidNeighboursMin = 3;  // fewer valid neighbours remove a direction
inline constexpr double kDirectionStrengthMin = 0.2;
inline constexpr int kDirectionDistanceMax = 3;      // from the neighbours' average
inline constexpr int kSmoothValidNeighboursMin = 7;  // to give an invalid block its neighbours' average
inline constexpr int kVorticityValidNeighboursMin = 7;
inline constexpr int kHighCurveVorticityMin = 5;
inline constexpr int kHighCurveCurvatureMin = 5;
inline constexpr int kInterpolateNeighboursMin = 2;

// Low contrast: the spread of the 10th and 90th percentile of a window's
// 6-bit pixels below kMinContrastDelta.
inline constexpr int kPercentileMinMax = 10;
inline constexpr int kMinContrastDelta = 5;
inline constexpr int kSixBitLevels = 64;

// Ridge direction from the power of four discrete Fourier waves (1 to 4
// periods a window) along the window's rows at each direction.
inline constexpr int kDftWaves = 4;
inline constexpr double kMinPowerSum = 10.0;
inline constexpr double kPowerMaxMin = 100000.0;
inline constexpr double kPowerNormMin = 3.8;
inline constexpr double kPowerMaxMax = 50000000.0;
inline constexpr int kForkInterval = 2;
inline constexpr double kForkPctPowerMax = 0.7;
inline constexpr double kForkPctPowerNorm = 0.75;

// ---- binarisation ----
inline constexpr int kDirBinGridWidth = 7;
inline constexpr int kDirBinGridHeight = 9;
inline constexpr int kFillHolePasses = 3;

// ---- minutiae detection ----
inline constexpr int kMaxMinutiaDelta = 10;  // two detections this close may be one minutia
inline constexpr double kMaxHighCurveTheta = 3.14159265358979323846 / 3.0;
inline constexpr int kHighCurveHalfContour = 14;
inline constexpr int kMinLoopLength = 20;
inline constexpr double kMinLoopAspectDistance = 1.0;
inline constexpr double kMinLoopAspectRatio = 2.25;
inline constexpr int kMaxTransitions = 2;  // along a free path between two minutiae

// ---- false minutiae removal ----
inline constexpr int kMaxRemoveTestDistance = 16;
inline constexpr int kMaxHookLength = 30;
inline constexpr int kMaxHalfLoop = 30;
inline constexpr int kTransDirectionPixels = 4;
inline constexpr int kSmallLoopLength = 15;
inline constexpr int kSideHalfContour = 7;
inline constexpr int kInvalidBlockMargin = 4;
inline constexpr int kRemoveValidNeighbourMin = 7;
inline constexpr int kMaxOverlapDistance = 8;
inline constexpr int kMaxOverlapJoinDistance = 6;
inline constexpr int kMalformationSteps1 = 10;
inline constexpr int kMalformationSteps2 = 20;
inline constexpr double kMinMalformationRatio = 2.0;
inline constexpr int kMaxMalformationDistance = 20;
inline constexpr int kPoresTransR = 3;
inline constexpr int kPoresPerpSteps = 12;
inline constexpr int kPoresStepsForward = 10;
inline constexpr int kPoresStepsBackward = 8;
inline constexpr double kPoresMinDistance2 = 0.5;
inline constexpr double kPoresMaxRatio = 2.25;

// ---- reliability ----
inline constexpr double kMediumReliability = 0.50;  // detected in a block of low ridge flow
inline constexpr double kHighReliability = 0.99;
inline constexpr int kQualityLevels = 5;           // quality map values 0 to 4
inline constexpr double kRadiusMm = 11.0 / 19.69;  // grey neighbourhood of a minutia
inline constexpr int kIdealStdev = 64;
inline constexpr int kIdealMean = 127;
inline constexpr int kQualityNeighbourDelta = 2;  // blocks looked at around a block
inline constexpr double kMmPerInch = 25.4;

// Floating-point values are cut to this many steps per unit where NIST's
// method cuts them, so that results do not depend on the machine.
inline constexpr double kTruncScale = 16384.0;

// ---- NFIQ 1 ----
inline constexpr int kMinMinutiae = 5;  // this many minutiae or fewer rate class 5
inline constexpr int kWorstClass = 5;   // also the class of an image without foreground

}  // namespace tg::nfiq1
