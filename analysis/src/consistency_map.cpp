#include "tg/analysis/consistency_map.hpp"

#include <algorithm>

#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

uint8_t Consistency(const FingerWorkContext& c, int radius, const float* cos2, const float* sin2, int col, int row) {
  int count = 0;
  float sumC = 0.0f, sumS = 0.0f;
  for (int r = std::max(row - radius, 0); r <= std::min(row + radius, c.blockRows - 1); ++r) {
    for (int k = std::max(col - radius, 0); k <= std::min(col + radius, c.blockCols - 1); ++k) {
      const size_t i = BlockIndex(c, k, r);
      if (c.coherenceMap[i] == 0) continue;
      sumC += cos2[i];
      sumS += sin2[i];
      ++count;
    }
  }
  if (count == 0) return 0;
  const float meanC = sumC / float(count);
  const float meanS = sumS / float(count);
  const int v = int((1.0f - (meanC * meanC + meanS * meanS)) * 255.0f);
  return uint8_t(std::clamp(v, 0, 255));
}

}  // namespace

void Img_ConsistencyMap(FingerWorkContext& c, const AnalysisParams& params, const float* cos2, const float* sin2) {
  const int radius = params.consistencyRadius;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      c.consistencyMap[BlockIndex(c, col, row)] = Consistency(c, radius, cos2, sin2, col, row);
    }
  }
}

}  // namespace tg::analysis
