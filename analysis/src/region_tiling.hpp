// The pixels of the finger region that the ridge enhancement filters and the
// iterative orientation measures: each region block contributes the part of
// its s x s footprint (starting s/2 before its centre) that lies between the
// centres of the first and last region blocks, row by row and within each
// row. The first block row gives the rows of its footprint from the centre
// on, the last block row those before the centre (a single row counts as a
// first row); within a row the first block gives the columns from its centre
// on, the last block those before its centre, the blocks between their whole
// footprint.
#pragma once

#include <algorithm>

#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// The pixels [x0, x1) x [y0, y1) of block (col, row).
struct RegionTile {
  int col, row;
  int x0, x1, y0, y1;
};

// Rows (or columns) of block index i out of first..last, centred at centre.
inline void TileSpan(int i, int first, int last, int centre, int size, int& begin, int& end) {
  const int start = centre - size / 2;
  begin = i == first ? centre : start;
  end = (i == last && i != first) ? centre : start + size;
}

// True when block row `row` of the region has extents on the grid.
inline bool RegionRowUsable(const FingerWorkContext& c, int row) {
  return RegionLeft(c, row) <= RegionRight(c, row) && RegionRight(c, row) < c.blockCols;
}

inline bool RegionUsable(const FingerWorkContext& c) {
  return c.rowExtents != nullptr && BlockGrid_HasRegion(c) && c.firstRow <= c.lastRow;
}

// Calls visit(col, row, index) for every block of the finger region.
template <class Visit>
void ForEachRegionBlock(const FingerWorkContext& c, Visit&& visit) {
  if (!RegionUsable(c)) return;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    if (!RegionRowUsable(c, row)) continue;
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) visit(col, row, BlockIndex(c, col, row));
  }
}

// Calls visit(tile) for every block of the region tiling, in row order.
// Tiles are cut to the image; a grid without a region, or rows whose extents
// do not lie on the grid, give none.
template <class Visit>
void ForEachRegionTile(const FingerWorkContext& c, Visit&& visit) {
  if (!RegionUsable(c)) return;
  const int s = c.blockSize;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    if (!RegionRowUsable(c, row)) continue;
    const int left = RegionLeft(c, row), right = RegionRight(c, row);
    RegionTile t{0, row, 0, 0, 0, 0};
    TileSpan(row, c.firstRow, c.lastRow, c.marginY + row * s, s, t.y0, t.y1);
    t.y0 = std::max(t.y0, 0);
    t.y1 = std::min(t.y1, int(c.height));
    if (t.y0 >= t.y1) continue;
    for (int col = left; col <= right; ++col) {
      t.col = col;
      TileSpan(col, left, right, c.marginX + col * s, s, t.x0, t.x1);
      t.x0 = std::max(t.x0, 0);
      t.x1 = std::min(t.x1, int(c.width));
      if (t.x0 < t.x1) visit(t);
    }
  }
}

// Calls visit(y, x0, x1) for every image row of the region tiling with the
// covered columns [x0, x1) of that row (the tiles of one block row touch).
template <class Visit>
void ForEachRegionRun(const FingerWorkContext& c, Visit&& visit) {
  int runRow = -1, runY0 = 0, runY1 = 0, runX0 = 0, runX1 = 0;
  auto flush = [&] {
    for (int y = runY0; y < runY1; ++y) visit(y, runX0, runX1);
  };
  ForEachRegionTile(c, [&](const RegionTile& t) {
    if (t.row != runRow) {
      flush();
      runRow = t.row;
      runY0 = t.y0;
      runY1 = t.y1;
      runX0 = t.x0;
    }
    runX1 = t.x1;
  });
  flush();
}

}  // namespace tg::analysis
