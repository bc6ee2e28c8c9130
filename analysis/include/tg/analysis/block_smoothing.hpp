// Smoothing passes over the block grid: the 3 x 3 mean of a block map over
// the finger region, the coherence-weighted smoothing of the orientation
// vectors, and clearing a map outside the region.
#pragma once

#include <cstdint>

#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Every region block becomes the integer mean of itself and those of its 8
// neighbours that are region blocks, all computed from the old map.
void Img_SmoothBlockMap(uint8_t* map, const FingerWorkContext& context);

// Every block of the grid outside the region becomes 0.
void Img_ClearOutsideRegion(uint8_t* map, const FingerWorkContext& context);

// Every block's orientation vector becomes the mean of itself and its
// existing 8 neighbours weighted by their coherence bytes ((0, 0) when the
// weights sum to 0), all computed from the old field.
void Img_SmoothGradients(float* cos2, float* sin2, const FingerWorkContext& context);

}  // namespace tg::analysis
