// The orientation field of the finger region: the orientation codes derived
// from the block orientation vectors.
#pragma once

#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// The orientation code of every region block from its vector; afterwards
// every coherence byte outside the region is 0. Blocks outside the region
// keep their orientation byte.
void Img_OrientationCodes(const float* cos2, const float* sin2, FingerWorkContext& context);

}  // namespace tg::analysis
