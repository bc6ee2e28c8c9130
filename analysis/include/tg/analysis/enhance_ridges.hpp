// The ridge enhancement: passes of the Gabor filter bank over the finger
// region, each block filtered along its orientation and ridge class.
#pragma once

#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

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

}  // namespace tg::analysis
