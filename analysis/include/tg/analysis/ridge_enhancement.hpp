// The ridge enhancement: passes of the Gabor filter bank over the finger
// region, each block filtered along its orientation and ridge class, and the
// whole preparation of an image for the minutiae extraction.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Results of Ext_Prepare.
inline constexpr int kPrepareOk = 0;
inline constexpr int kPrepareAnalysisFailed = 16;

// What a filter-bank pass does with the pixels no block filter covers.
enum class Uncovered { kKeep, kWhiten };

// One filter-bank pass over the region tiling of the context's analysis
// (orientation, ridge, quality and consistency maps). The bank is rebuilt
// first when the image width differs from the one it was built for (the
// first build writes the bank's defaults into params). Every covered pixel
// becomes sum(weight x input) / weight sum of its block's filter, clamped to
// 0..255, read from the image as it was before the pass and written through
// scratch (an image-sized buffer, the work copy's image, which is cleared
// first). With Uncovered::kWhiten, every other pixel of the image becomes 255. Does
// nothing but the bank for a context without a region; nothing at all for an
// image without pixels or larger than the largest image.
void Img_EnhanceRidges(EnhanceState& state, FingerWorkContext& context, uint8_t* scratch, AnalysisParams& params,
                       Uncovered uncovered);

// One whitening pass in the gradient analysis mode, two in every other mode
// (the second filters the first one's output with the same maps).
void Img_EnhancePasses(EnhanceState& state, FingerWorkContext& context, uint8_t* scratch, AnalysisParams& params,
                       int mode);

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
