// The 444-byte block of tuning values for the block analysis, the ridge
// enhancement, the extraction and the floating-point matcher.
//
// The block is handed by pointer to the acquisition library, which copies it
// at every grab, and the image tools and the enrolment library keep copies
// with the same defaults, so the layout is fixed (little-endian, offsets in
// the comments). Fields named reservedNNN keep their default and nothing in
// the SDK reads them. A value-initialised block is all zero, as the SDK's
// block is when the library is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::analysis {

struct AnalysisParams {
  // Block analysis.
  uint16_t blockSize;                 // 0: block side at 569 dpi
  uint16_t blockMargin;               // 2: marginX and marginY of the block grid
  uint16_t gradientHalfSize;          // 4: h, windows of 2h - 1 pixels
  uint8_t reserved6[2];               // 6
  int32_t smoothOrientation;          // 8: smooth the orientation field
  uint8_t minRegionThreshold;         // 12: lowest finger-region energy threshold
  uint8_t maxRegionThreshold;         // 13: highest finger-region energy threshold
  uint8_t histogramCoherence;         // 14: coherence a block needs to enter the energy histogram
  uint8_t reserved15;                 // 15
  float energyShare;                  // 16: energy-histogram share
  float energyLevelFactor;            // 20: factor on the energy level found in the histogram
  uint8_t reserved24[4];              // 24
  int32_t smoothCoherence;            // 28: smooth the coherence map after orientation smoothing
  int32_t smoothEnergy;               // 32: smooth the energy map
  int32_t fillRidgeMap;               // 36: fill and smooth the ridge map
  uint16_t consistencyRadius;         // 40: consistency window radius in blocks
  uint8_t reserved42[2];              // 42
  float energyScale;                  // 44
  float ridgeScale;                   // 48: ridge-measure scale
  uint16_t meanQualityEnergyDivisor;  // 52: enrolment library's variant only
  uint16_t reserved54;                // 54
  uint16_t reserved56[6];             // 56
  float reserved68;                   // 68
  uint16_t reserved72;                // 72
  uint8_t reserved74[2];              // 74

  // Filter bank: zero until the bank is first built, which writes them.
  float filterLowestFrequency;   // 76: cycles per pixel
  float filterFrequencyStep;     // 80: between the four frequency classes
  float reserved84;              // 84
  uint8_t reserved88[8];         // 88
  float filterWeightScale;       // 96
  float poorBlockDivisor;        // 100: along-ridge divisor for poor blocks
  float goodBlockDivisorAdd;     // 104: added to the divisor for good blocks
  float gaussianWidthNumerator;  // 108
  float reserved112;             // 112
  int32_t zeroMeanEvenKernels;   // 116
  int32_t filterSign;            // 120: sign applied to the filter weights
  float reserved124;             // 124
  uint8_t reserved128;           // 128
  uint8_t reserved129;           // 129
  uint16_t reserved130;          // 130

  // Ridge following and minutiae filtering.
  uint16_t followStep;              // 132: ridge-following base step (pixels)
  uint16_t sectionHalfLength;       // 134: section half-length term of the following bounds
  uint16_t profileSmoothHalfWidth;  // 136: half-width of the grey-profile smoothing
  uint16_t reserved138;             // 138
  uint16_t stepLengthsPerAdvance;   // 140
  uint8_t reserved142[2];           // 142
  float maxTurnPerStep;             // 144: largest direction change per step, radians
  float reserved148;                // 148
  uint16_t markHalfWidth;           // 152: half-width of the line that marks a followed ridge
  uint16_t reserved154;             // 154
  uint16_t minRidgePoints;          // 156: fewest points a followed ridge needs to yield a minutia
  uint16_t startGridStep;           // 158: start-point grid step (pixels)
  uint16_t followedTestRadius;      // 160: radius of the already-followed test (pixels)
  uint16_t reserved162[2];          // 162
  uint8_t reserved166[2];           // 166
  float goodBlockFraction;          // 168: block quality threshold = round(0.52 x 255) = 133
  float closePairDistance;          // 172: pixels
  float closePairAngleMargin;       // 176: radians
  uint16_t borderDistance;          // 180: pixels
  uint8_t reserved182[2];           // 182

  // Floating-point matcher.
  int32_t useFifthSubScore;    // 184
  uint16_t reserved188[5];     // 188
  uint8_t reserved198[2];      // 198
  float reserved200[2];        // 200
  uint16_t reserved208;        // 208
  uint8_t reserved210[2];      // 210
  float reserved212;           // 212
  uint16_t reserved216[2];     // 216
  float reserved220;           // 220
  uint16_t reserved224;        // 224
  uint8_t reserved226[2];      // 226
  float reserved228[4];        // 228
  uint16_t minMatchMinutiae;   // 244: fewest minutiae each side needs for a comparison
  uint8_t reserved246[2];      // 246
  float rotationRange;         // 248: +- radians of the transform vote
  float rotationBinWidth;      // 252: radians
  float maxScale;              // 256
  float minScale;              // 260
  float scaleBinWidth;         // 264
  float candidateShare;        // 268: share of the reference minutiae bounding the candidate search
  float minLocalSimilarity;    // 272: x 10,000 against similarity x 1,000,000
  int32_t angleTolerance;      // 276: degrees added to the rotation range
  int32_t directionTolerance;  // 280: degrees
  int32_t positionTolerance;   // 284: pixels
  int32_t candidateCount;      // 288: candidates of the transform search
  float coveragePenalty[4];    // 292: weight, sigmoid low, centre, high
  float qualityPenalty[4];     // 308: weight, sigmoid low, centre, high

  // Extraction limits.
  uint16_t minExtractedMinutiae;  // 324
  uint16_t maxExtractedMinutiae;  // 326
  uint16_t reserved328;           // 328
  uint8_t reserved330[2];         // 330
  int32_t minGoodArea;            // 332: smallest good-quality region area (pixels)
  uint16_t reserved336[2];        // 336
  uint8_t reserved340[12];        // 340

  // Score fusion.
  float minPairingScore;   // 352: lowest pairing score for which the fused score is computed
  float reserved356[4];    // 356
  float subScore4Weight;   // 372
  float reserved376;       // 376
  float sigmoidLow[5];     // 380: sub-scores 1-5
  float sigmoidCentre[5];  // 400
  float sigmoidHigh[5];    // 420
  float matchThreshold;    // 440: on the match score; the matching call stores its threshold here
};

// Writes the default values into params: every non-zero default and zero at
// offsets 340-359. The filter-bank fields (offsets 76-123) and the reserved
// fields whose default is zero are left as they are, so a block whose filter
// bank was built keeps its filter values across reloads.
void Params_LoadDefaults(AnalysisParams& params);

// ---- layout ----
static_assert(sizeof(AnalysisParams) == 444);
static_assert(offsetof(AnalysisParams, blockSize) == 0);
static_assert(offsetof(AnalysisParams, blockMargin) == 2);
static_assert(offsetof(AnalysisParams, gradientHalfSize) == 4);
static_assert(offsetof(AnalysisParams, smoothOrientation) == 8);
static_assert(offsetof(AnalysisParams, minRegionThreshold) == 12);
static_assert(offsetof(AnalysisParams, maxRegionThreshold) == 13);
static_assert(offsetof(AnalysisParams, histogramCoherence) == 14);
static_assert(offsetof(AnalysisParams, energyShare) == 16);
static_assert(offsetof(AnalysisParams, energyLevelFactor) == 20);
static_assert(offsetof(AnalysisParams, smoothCoherence) == 28);
static_assert(offsetof(AnalysisParams, smoothEnergy) == 32);
static_assert(offsetof(AnalysisParams, fillRidgeMap) == 36);
static_assert(offsetof(AnalysisParams, consistencyRadius) == 40);
static_assert(offsetof(AnalysisParams, energyScale) == 44);
static_assert(offsetof(AnalysisParams, ridgeScale) == 48);
static_assert(offsetof(AnalysisParams, meanQualityEnergyDivisor) == 52);
static_assert(offsetof(AnalysisParams, reserved54) == 54);
static_assert(offsetof(AnalysisParams, reserved56) == 56);
static_assert(offsetof(AnalysisParams, reserved68) == 68);
static_assert(offsetof(AnalysisParams, reserved72) == 72);
static_assert(offsetof(AnalysisParams, filterLowestFrequency) == 76);
static_assert(offsetof(AnalysisParams, filterFrequencyStep) == 80);
static_assert(offsetof(AnalysisParams, reserved84) == 84);
static_assert(offsetof(AnalysisParams, filterWeightScale) == 96);
static_assert(offsetof(AnalysisParams, poorBlockDivisor) == 100);
static_assert(offsetof(AnalysisParams, goodBlockDivisorAdd) == 104);
static_assert(offsetof(AnalysisParams, gaussianWidthNumerator) == 108);
static_assert(offsetof(AnalysisParams, reserved112) == 112);
static_assert(offsetof(AnalysisParams, zeroMeanEvenKernels) == 116);
static_assert(offsetof(AnalysisParams, filterSign) == 120);
static_assert(offsetof(AnalysisParams, reserved124) == 124);
static_assert(offsetof(AnalysisParams, reserved128) == 128);
static_assert(offsetof(AnalysisParams, reserved130) == 130);
static_assert(offsetof(AnalysisParams, followStep) == 132);
static_assert(offsetof(AnalysisParams, sectionHalfLength) == 134);
static_assert(offsetof(AnalysisParams, profileSmoothHalfWidth) == 136);
static_assert(offsetof(AnalysisParams, reserved138) == 138);
static_assert(offsetof(AnalysisParams, stepLengthsPerAdvance) == 140);
static_assert(offsetof(AnalysisParams, maxTurnPerStep) == 144);
static_assert(offsetof(AnalysisParams, reserved148) == 148);
static_assert(offsetof(AnalysisParams, markHalfWidth) == 152);
static_assert(offsetof(AnalysisParams, reserved154) == 154);
static_assert(offsetof(AnalysisParams, minRidgePoints) == 156);
static_assert(offsetof(AnalysisParams, startGridStep) == 158);
static_assert(offsetof(AnalysisParams, followedTestRadius) == 160);
static_assert(offsetof(AnalysisParams, reserved162) == 162);
static_assert(offsetof(AnalysisParams, goodBlockFraction) == 168);
static_assert(offsetof(AnalysisParams, closePairDistance) == 172);
static_assert(offsetof(AnalysisParams, closePairAngleMargin) == 176);
static_assert(offsetof(AnalysisParams, borderDistance) == 180);
static_assert(offsetof(AnalysisParams, useFifthSubScore) == 184);
static_assert(offsetof(AnalysisParams, reserved188) == 188);
static_assert(offsetof(AnalysisParams, reserved200) == 200);
static_assert(offsetof(AnalysisParams, reserved208) == 208);
static_assert(offsetof(AnalysisParams, reserved212) == 212);
static_assert(offsetof(AnalysisParams, reserved216) == 216);
static_assert(offsetof(AnalysisParams, reserved220) == 220);
static_assert(offsetof(AnalysisParams, reserved224) == 224);
static_assert(offsetof(AnalysisParams, reserved228) == 228);
static_assert(offsetof(AnalysisParams, minMatchMinutiae) == 244);
static_assert(offsetof(AnalysisParams, rotationRange) == 248);
static_assert(offsetof(AnalysisParams, rotationBinWidth) == 252);
static_assert(offsetof(AnalysisParams, maxScale) == 256);
static_assert(offsetof(AnalysisParams, minScale) == 260);
static_assert(offsetof(AnalysisParams, scaleBinWidth) == 264);
static_assert(offsetof(AnalysisParams, candidateShare) == 268);
static_assert(offsetof(AnalysisParams, minLocalSimilarity) == 272);
static_assert(offsetof(AnalysisParams, angleTolerance) == 276);
static_assert(offsetof(AnalysisParams, directionTolerance) == 280);
static_assert(offsetof(AnalysisParams, positionTolerance) == 284);
static_assert(offsetof(AnalysisParams, candidateCount) == 288);
static_assert(offsetof(AnalysisParams, coveragePenalty) == 292);
static_assert(offsetof(AnalysisParams, qualityPenalty) == 308);
static_assert(offsetof(AnalysisParams, minExtractedMinutiae) == 324);
static_assert(offsetof(AnalysisParams, maxExtractedMinutiae) == 326);
static_assert(offsetof(AnalysisParams, reserved328) == 328);
static_assert(offsetof(AnalysisParams, minGoodArea) == 332);
static_assert(offsetof(AnalysisParams, reserved336) == 336);
static_assert(offsetof(AnalysisParams, reserved340) == 340);
static_assert(offsetof(AnalysisParams, minPairingScore) == 352);
static_assert(offsetof(AnalysisParams, reserved356) == 356);
static_assert(offsetof(AnalysisParams, subScore4Weight) == 372);
static_assert(offsetof(AnalysisParams, reserved376) == 376);
static_assert(offsetof(AnalysisParams, sigmoidLow) == 380);
static_assert(offsetof(AnalysisParams, sigmoidCentre) == 400);
static_assert(offsetof(AnalysisParams, sigmoidHigh) == 420);
static_assert(offsetof(AnalysisParams, matchThreshold) == 440);

}  // namespace tg::analysis
