#include "tg/analysis/block_smoothing.hpp"

#include <algorithm>
#include <cstring>

#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

// Scratch of the smoothing passes (one analysis at a time).
struct SmoothingScratch {
  uint8_t map[kMaxBlocks];
  float cos2[kMaxBlocks];
  float sin2[kMaxBlocks];
};

SmoothingScratch& Scratch() {
  static SmoothingScratch scratch;
  return scratch;
}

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

void Img_SmoothBlockMap(uint8_t* map, const FingerWorkContext& c) {
  uint8_t* scratch = Scratch().map;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      scratch[BlockIndex(c, col, row)] = RegionMean3x3(map, c, col, row);
    }
  }
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    const int left = RegionLeft(c, row);
    const int right = RegionRight(c, row);
    if (right < left) continue;
    const size_t first = BlockIndex(c, left, row);
    std::memcpy(map + first, scratch + first, size_t(right - left + 1));
  }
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
  SmoothingScratch& s = Scratch();
  const int blocks = BlockCount(c);
  std::copy(cos2, cos2 + blocks, s.cos2);
  std::copy(sin2, sin2 + blocks, s.sin2);
  for (int row = 0; row < c.blockRows; ++row) {
    for (int col = 0; col < c.blockCols; ++col) {
      int weights = 0;
      float sumC = 0.0f, sumS = 0.0f;
      for (int r = std::max(row - 1, 0); r <= std::min(row + 1, c.blockRows - 1); ++r) {
        for (int k = std::max(col - 1, 0); k <= std::min(col + 1, c.blockCols - 1); ++k) {
          const size_t i = BlockIndex(c, k, r);
          const int w = c.coherenceMap[i];
          weights += w;
          sumC += float(w) * s.cos2[i];
          sumS += float(w) * s.sin2[i];
        }
      }
      const size_t i = BlockIndex(c, col, row);
      cos2[i] = weights > 0 ? sumC / float(weights) : 0.0f;
      sin2[i] = weights > 0 ? sumS / float(weights) : 0.0f;
    }
  }
}

}  // namespace tg::analysis
