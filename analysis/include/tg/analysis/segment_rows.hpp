// The finger region: above the energy threshold, the region's left and right
// edge in every block row, grown from the widest row up and down.
#pragma once

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Stores the threshold in regionThreshold and finds the region: rowExtents,
// firstRow, lastRow, regionArea and the three means over the region.
// Returns 0, or 1 when there is no region of at least two block rows (the
// means are then 0). Needs a grid Img_BlockGrid accepted.
int Img_SegmentRows(FingerWorkContext& context, const AnalysisParams& params);

}  // namespace tg::analysis
