#include "tg/analysis/analysis_params.hpp"

#include <algorithm>
#include <cstring>

namespace tg::analysis {
namespace {

template <typename T, size_t N>
void Fill(T (&field)[N], std::initializer_list<T> values) {
  std::copy(values.begin(), values.end(), field);
}

void LoadAnalysisDefaults(AnalysisParams& p) {
  p.blockSize = 10;
  p.blockMargin = 12;
  p.gradientHalfSize = 8;
  p.smoothOrientation = 1;
  p.minRegionThreshold = 5;
  p.maxRegionThreshold = 55;
  p.histogramCoherence = 20;
  p.energyShare = 0.2f;
  p.energyLevelFactor = 0.15f;
  p.smoothCoherence = 1;
  p.smoothEnergy = 1;
  p.fillRidgeMap = 1;
  p.consistencyRadius = 1;
  p.energyScale = 7000.0f;
  p.ridgeScale = 35.0f;
  p.meanQualityEnergyDivisor = 3;
  p.reserved54 = 1;
  Fill(p.reserved56, {uint16_t(600), uint16_t(3), uint16_t(7), uint16_t(3), uint16_t(1000), uint16_t(3)});
  p.reserved68 = 100.0f;
  p.reserved72 = 1;
}

void LoadExtractionDefaults(AnalysisParams& p) {
  p.reserved124 = 5.5f;
  p.reserved128 = 20;
  p.reserved130 = 18;
  p.followStep = 3;
  p.sectionHalfLength = 7;
  p.profileSmoothHalfWidth = 1;
  p.reserved138 = 2;
  p.stepLengthsPerAdvance = 4;
  p.maxTurnPerStep = 0.823583f;
  p.reserved148 = 0.523583f;
  p.markHalfWidth = 1;
  p.reserved154 = 7;
  p.minRidgePoints = 3;
  p.startGridStep = 3;
  p.followedTestRadius = 3;
  Fill(p.reserved162, {uint16_t(60), uint16_t(200)});
  p.goodBlockFraction = 0.52f;
  p.closePairDistance = 6.0f;
  p.closePairAngleMargin = 0.436319f;
  p.borderDistance = 12;
  p.minExtractedMinutiae = 16;
  p.maxExtractedMinutiae = 80;
  p.reserved328 = 1;
  p.minGoodArea = 35000;
  Fill(p.reserved336, {uint16_t(10), uint16_t(12)});
}

void LoadMatcherDefaults(AnalysisParams& p) {
  p.useFifthSubScore = 1;
  Fill(p.reserved188, {uint16_t(20), uint16_t(26), uint16_t(5), uint16_t(5), uint16_t(3)});
  Fill(p.reserved200, {0.25f, 0.75f});
  p.reserved208 = 3;
  p.reserved212 = 0.1745f;
  Fill(p.reserved216, {uint16_t(3), uint16_t(2)});
  p.reserved220 = 0.0436f;
  p.reserved224 = 4;
  Fill(p.reserved228, {0.3f, 0.5f, 0.5f, 0.75f});
  p.minMatchMinutiae = 8;
  p.rotationRange = 0.349f;
  p.rotationBinWidth = 0.08726f;
  p.maxScale = 1.1f;
  p.minScale = 0.9f;
  p.scaleBinWidth = 0.05f;
  p.candidateShare = 0.5f;
  p.minLocalSimilarity = 0.5f;
  p.angleTolerance = 15;
  p.directionTolerance = 25;
  p.positionTolerance = 15;
  p.candidateCount = 10;
  Fill(p.coveragePenalty, {0.14f, 0.3f, 0.6f, 0.9f});
  Fill(p.qualityPenalty, {0.05f, 0.3f, 0.6f, 0.9f});
}

void LoadFusionDefaults(AnalysisParams& p) {
  // Offsets 340-359 are written as zero (the reserved span, the lowest
  // pairing score and the first reserved float after it).
  std::memset(p.reserved340, 0, sizeof p.reserved340);
  p.minPairingScore = 0.0f;
  Fill(p.reserved356, {0.0f, 0.7f, 0.18f, 0.55f});
  p.subScore4Weight = 0.7f;
  p.reserved376 = 0.2f;
  Fill(p.sigmoidLow, {0.8f, 0.4f, 0.3f, 0.1f, 0.6f});
  Fill(p.sigmoidCentre, {0.938f, 0.67f, 0.65f, 0.5f, 0.76f});
  Fill(p.sigmoidHigh, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  p.matchThreshold = 0.4f;
}

}  // namespace

void Params_LoadDefaults(AnalysisParams& params) {
  LoadAnalysisDefaults(params);
  LoadExtractionDefaults(params);
  LoadMatcherDefaults(params);
  LoadFusionDefaults(params);
}

}  // namespace tg::analysis
