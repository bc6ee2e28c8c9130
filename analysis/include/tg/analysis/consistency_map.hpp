// The orientation field of the finger region: the local consistency of the
// block orientation vectors.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// For each region block, 255 x (1 - |mean vector|^2) truncated over the
// blocks within consistencyRadius blocks of it (clipped to the grid) that have a nonzero
// coherence; 0 when none has. 0: the neighbours agree; 255: they cancel.
void Img_ConsistencyMap(FingerWorkContext& context, const AnalysisParams& params, const float* cos2, const float* sin2);

}  // namespace tg::analysis
