// Block quality from energy, coherence and consistency, the 0-100 image
// quality, and the ridge-measure fill of weak blocks.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Passes of the 3 x 3 region mean over the quality map, and over the filled
// ridge map.
inline constexpr int kQualitySmoothPasses = 3;
inline constexpr int kRidgeSmoothPasses = 6;

// The good-block quality level: the nearest integer to goodBlockFraction x 255 (133).
int Img_GoodQualityLevel(const AnalysisParams& params);

// The 0-100 image quality of a mean block quality: 0 below level - 20, then
// linear up to 100 at 255.
uint8_t Img_ImageQuality(float meanQuality, int goodLevel);

// Sets qualityValid; every region block's quality becomes
// (3 energy + 10 coherence - 10 consistency + 2550) / 23, smoothed three
// times; imageQuality from the mean over the region.
void Img_QualityMap(FingerWorkContext& context, const AnalysisParams& params);

// The ridge byte of every block below the good quality level with a nonzero
// coherence becomes the mean ridge byte of the good blocks (60 without one).
void Img_FillRidgeMap(FingerWorkContext& context, const AnalysisParams& params);

}  // namespace tg::analysis
