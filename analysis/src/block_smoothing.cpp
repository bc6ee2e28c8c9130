#include "tg/analysis/block_smoothing.hpp"

#include <algorithm>
#include <cstring>

#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

// A line buffer holds any block column a region extent byte can name.
constexpr int kLineBlocks = 256;

// The region mean of one block's 3 x 3 neighbourhood.
uint8_t RegionMean3x3(const uint8_t* map, const FingerWorkContext& c, int col, int row) {
  int sum = 0, count = 0;
  for (int r = row - 1; r <= row + 1; ++r) {
    for (int k = col - 1; k <= col + 1; ++k) {
      if (!InRegion(c, k, r)) continue;
      sum += map[BlockIndex(c, k, r)];
      ++count;
    }
  }
  return uint8_t(sum / count);
}

}  // namespace

// Each pass reads the old values of the rows either side of the one it
// computes, so a row's new values wait in a line buffer until the next row
// is done and are written back then.
void Img_SmoothBlockMap(uint8_t* map, const FingerWorkContext& c) {
  if (c.lastRow < c.firstRow) return;
  uint8_t lines[2][kLineBlocks];
  auto writeBack = [&](int row) {
    const int left = RegionLeft(c, row);
    const int right = RegionRight(c, row);
    if (right < left) return;
    std::memcpy(map + BlockIndex(c, left, row), lines[row & 1] + left, size_t(right - left + 1));
  };
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      lines[row & 1][col] = RegionMean3x3(map, c, col, row);
    }
    if (row > c.firstRow) writeBack(row - 1);
  }
  writeBack(c.lastRow);
}

void Img_ClearOutsideRegion(uint8_t* map, const FingerWorkContext& c) {
  for (int row = 0; row < c.blockRows; ++row) {
    uint8_t* line = map + BlockIndex(c, 0, row);
    const bool regionRow = row >= c.firstRow && row <= c.lastRow;
    const int left = regionRow ? std::min<int>(RegionLeft(c, row), c.blockCols) : c.blockCols;
    const int right = regionRow ? RegionRight(c, row) : c.blockCols;
    std::fill(line, line + left, uint8_t(0));
    if (right + 1 < c.blockCols) std::fill(line + right + 1, line + c.blockCols, uint8_t(0));
  }
}

void Img_SmoothGradients(float* cos2, float* sin2, const FingerWorkContext& c) {
  float newCos[2][kLineBlocks], newSin[2][kLineBlocks];
  auto writeBack = [&](int row) {
    const size_t first = BlockIndex(c, 0, row);
    std::copy(newCos[row & 1], newCos[row & 1] + c.blockCols, cos2 + first);
    std::copy(newSin[row & 1], newSin[row & 1] + c.blockCols, sin2 + first);
  };
  for (int row = 0; row < c.blockRows; ++row) {
    for (int col = 0; col < c.blockCols; ++col) {
      int weights = 0;
      float sumC = 0.0f, sumS = 0.0f;
      for (int r = std::max(row - 1, 0); r <= std::min(row + 1, c.blockRows - 1); ++r) {
        for (int k = std::max(col - 1, 0); k <= std::min(col + 1, c.blockCols - 1); ++k) {
          const size_t i = BlockIndex(c, k, r);
          const int w = c.coherenceMap[i];
          weights += w;
          sumC += float(w) * cos2[i];
          sumS += float(w) * sin2[i];
        }
      }
      newCos[row & 1][col] = weights > 0 ? sumC / float(weights) : 0.0f;
      newSin[row & 1][col] = weights > 0 ? sumS / float(weights) : 0.0f;
    }
    if (row > 0) writeBack(row - 1);
  }
  if (c.blockRows > 0) writeBack(c.blockRows - 1);
}

}  // namespace tg::analysis
