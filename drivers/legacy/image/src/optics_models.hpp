// The ray-trace models behind Warp_Build (internal).
#pragma once

#include "tg/legacy/optics.hpp"

namespace tg::legacy {

// Standard prism model with subsampling sx across and sy down: fills the row
// table; 0, 1 (short of the target beyond the tolerance) or 2 (no geometry).
int Model_Standard(const OpticsParams& optics, int ppi, int targetWidth, int targetHeight, int sx, int sy,
                   RowWarpTable& table);

// Thin-lens model of the large-area scanners (no subsampling).
int Model_ThinLens(const OpticsParams& optics, int ppi, int targetWidth, int targetHeight, RowWarpTable& table);

}  // namespace tg::legacy
