// The whole preparation of an image for the minutiae extraction: the
// prefilter, the block analysis and the ridge enhancement passes.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Results of Ext_Prepare.
inline constexpr int kPrepareOk = 0;
inline constexpr int kPrepareAnalysisFailed = 16;

/// Prepares the context's image for the minutiae extraction: the prefilter,
/// the block analysis in the given analysis mode with the energy, coherence
/// and ridge maps, and the enhancement passes. workCopy is the SDK's work
/// copy: its image is the scratch image and the context itself the scratch
/// analysis of the iterative orientation.
///
/// Returns kPrepareOk, or kPrepareAnalysisFailed when the analysis finds no
/// finger region (the image is then already prefiltered) or when either
/// context has no image or the image is larger than the largest image
/// (nothing is changed then). Allocates nothing. One preparation at a time
/// per state; preparations on different states and contexts may run at once.
int Ext_Prepare(EnhanceState& state, FingerWorkContext& context, FingerWorkContext& workCopy, AnalysisParams& params,
                int mode);

}  // namespace tg::analysis
