// The square block grid of the analysis: block size and margins from the
// image size and resolution, and the checks every map reader relies on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Column indices are stored in bytes (the row extents), so no grid is wider.
inline constexpr int kMaxGridCols = 255;
// The segmentation needs two block rows and a row edge inside the grid, so
// two columns.
inline constexpr int kMinGridSide = 2;

// The largest gradient window half-size: windows of up to 89 x 89 pixels,
// whose integer gradient sums fit in 32 bits.
inline constexpr int kMaxGradientHalfSize = 45;

// Resolutions at which the block size is scaled from its 569 dpi value, and
// the range in which it is halved (half-size preview frames).
inline constexpr int kBaseResolution = 569;
inline constexpr int kHalvedResolutionMax = 299;

// Fills blockSize, marginX, marginY, blockCols and blockRows from the image
// size, the resolution and params. The grid is shrunk until every block's
// gradient window and its one-pixel border lie inside the image.
// Returns true when the grid is one the maps can hold (at least 2 x 2 blocks,
// at most 255 columns, 214 rows and 48,792 blocks, a block size of at least 1,
// a window half-size of 1 to 45 and windows starting inside the image); otherwise the grid is left empty
// (0 x 0 blocks) and the analysis must stop before any map is written.
bool Img_BlockGrid(FingerWorkContext& context, const AnalysisParams& params);

// True when the context's grid fields describe a grid the block maps can
// hold. Point queries and map readers treat any other grid (a block size of
// 0, counts over the limits, as a context filled from foreign data may carry)
// as having no maps at all.
bool BlockGrid_IsUsable(const FingerWorkContext& context);

// True when the grid is usable and the region rows lie inside it.
bool BlockGrid_HasRegion(const FingerWorkContext& context);

inline size_t BlockIndex(const FingerWorkContext& context, int col, int row) {
  return size_t(row) * size_t(context.blockCols) + size_t(col);
}

inline int BlockCount(const FingerWorkContext& context) { return int(context.blockCols) * int(context.blockRows); }

// First and last finger-region block column of a block row.
inline int RegionLeft(const FingerWorkContext& context, int row) { return context.rowExtents[2 * row]; }
inline int RegionRight(const FingerWorkContext& context, int row) { return context.rowExtents[2 * row + 1]; }

// True for a block of the finger region (rows firstRow..lastRow, and in each
// row the columns of its extents).
inline bool InRegion(const FingerWorkContext& context, int col, int row) {
  return row >= context.firstRow && row <= context.lastRow && col >= RegionLeft(context, row) &&
         col <= RegionRight(context, row);
}

}  // namespace tg::analysis
