// The energy threshold of the finger region, from the histogram of coherent
// blocks.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Energy threshold of the segmentation: a share of the level that the most
// energetic coherent interior blocks reach, clamped to
// minRegionThreshold..maxRegionThreshold; minRegionThreshold when too few
// interior blocks are coherent.
uint8_t Img_RegionThreshold(const FingerWorkContext& context, const AnalysisParams& params);

}  // namespace tg::analysis
