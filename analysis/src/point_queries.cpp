#include "tg/analysis/point_queries.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

// Block index along one axis of a pixel coordinate measured from the first
// block centre; -1 before it (truncating division would put it on block 0).
// 64-bit, so that no caller's coordinate can overflow the arithmetic.
int64_t BlockAlong(int64_t offset, int64_t size) { return offset < 0 ? -1 : offset / size; }

bool HasMap(const FingerWorkContext& context, const uint8_t* map) {
  return map != nullptr && BlockGrid_IsUsable(context);
}

// Quality histogram of the whole grid (all zero without a quality map).
void QualityHistogram(const FingerWorkContext& context, int (&histogram)[256]) {
  std::fill(std::begin(histogram), std::end(histogram), 0);
  if (!HasMap(context, context.qualityMap)) return;
  const int blocks = BlockCount(context);
  for (int i = 0; i < blocks; ++i) ++histogram[context.qualityMap[i]];
}

QualityCounts CountsFromHistogram(const int (&histogram)[256], int threshold) {
  QualityCounts counts{0, 0, 0};
  for (int q = 1; q < 256; ++q) counts.nonZero += histogram[q];
  for (int q = std::max(threshold, 0); q < 256; ++q) {
    counts.atLeast += histogram[q];
    counts.sumAtLeast += histogram[q] * q;
  }
  return counts;
}

}  // namespace

float Img_OrientationAt(int x, int y, const FingerWorkContext& context) {
  if (!HasMap(context, context.orientationMap) || context.coherenceMap == nullptr) return 0.0f;
  const int64_t s = context.blockSize;
  const int64_t c = BlockAlong(int64_t(x) - context.marginX, s);
  const int64_t r = BlockAlong(int64_t(y) - context.marginY, s);
  if (c < 0 || r < 0 || c >= context.blockCols || r >= context.blockRows) return 0.0f;
  const int64_t x0 = context.marginX + c * s;
  const int64_t y0 = context.marginY + r * s;
  const int64_t x1 = x0 + s;
  const int64_t y1 = y0 + s;
  const bool hasRight = c + 1 < context.blockCols;
  const bool hasLower = r + 1 < context.blockRows;
  struct Corner {
    int64_t col, row, area;
    bool present;
  };
  const Corner corners[4] = {
      {c, r, (x1 - x) * (y1 - y), true},
      {c + 1, r, (x - x0) * (y1 - y), hasRight},
      {c, r + 1, (x1 - x) * (y - y0), hasLower},
      {c + 1, r + 1, (x - x0) * (y - y0), hasRight && hasLower},
  };
  const AngleTables& tables = Img_BuildAngleTables();
  float sinSum = 0.0f;
  float cosSum = 0.0f;
  for (const Corner& k : corners) {
    if (!k.present) continue;
    const size_t i = BlockIndex(context, int(k.col), int(k.row));
    const float weight = float(int64_t(context.coherenceMap[i]) * k.area);
    const uint8_t code = context.orientationMap[i];
    sinSum += weight * tables.sin2[code];
    cosSum += weight * tables.cos2[code];
  }
  return Img_HalfAngle(cosSum, sinSum);
}

int Img_DistanceToEdge(int x, int y, const FingerWorkContext& context) {
  if (!BlockGrid_HasRegion(context)) return 0;
  const int64_t s = context.blockSize;
  const int64_t r = BlockAlong(int64_t(y) - context.marginY, s);
  const int64_t up = int64_t(y) - context.marginY - s * context.firstRow + 1;
  const int64_t down = s * context.lastRow + context.marginY - int64_t(y);
  // Below the first block centre, or from the last region row on, one of the
  // two is at most 0; the extents of row r + 1 exist for every other row.
  if (r < 0 || r >= context.lastRow || up <= 0 || down <= 0) return 0;
  const int row = int(r);
  const int64_t left =
      int64_t(x) - context.marginX - s * std::max(RegionLeft(context, row), RegionLeft(context, row + 1));
  const int64_t right =
      s * std::min(RegionRight(context, row), RegionRight(context, row + 1)) + context.marginX - int64_t(x);
  if (left < 0 || right < 0) return 0;
  return int(std::min({up, down, left, right}));
}

int Img_InsideRegion(int x, int y, const FingerWorkContext& context) {
  if (!BlockGrid_HasRegion(context)) return 0;
  if (y < context.marginY || x < context.marginX) return 0;
  const int64_t s = context.blockSize;
  const int64_t r64 = (int64_t(y) - context.marginY) / s;
  const int64_t c = (int64_t(x) - context.marginX) / s;
  if (r64 < context.firstRow || r64 >= context.lastRow) return 0;
  const int r = int(r64);
  const bool inside = c >= RegionLeft(context, r) && c >= RegionLeft(context, r + 1) && c < RegionRight(context, r) &&
                      c < RegionRight(context, r + 1);
  return inside ? 1 : 0;
}

uint8_t Img_QualityAt(int x, int y, const FingerWorkContext& context) {
  if (!HasMap(context, context.qualityMap)) return 0;
  const int64_t s = context.blockSize;
  const int64_t c = BlockAlong(int64_t(x) + s / 2 - context.marginX, s);
  const int64_t r = BlockAlong(int64_t(y) + s / 2 - context.marginY, s);
  if (c < 0 || r < 0 || c >= context.blockCols || r >= context.blockRows) return 0;
  return context.qualityMap[BlockIndex(context, int(c), int(r))];
}

QualityCounts Img_QualityCounts(const FingerWorkContext& context, int threshold) {
  int histogram[256];
  QualityHistogram(context, histogram);
  return CountsFromHistogram(histogram, threshold);
}

GoodArea Img_GoodArea(const FingerWorkContext& context) {
  const QualityCounts counts = Img_QualityCounts(context, kGoodBlockQuality);
  const int64_t blockArea = int64_t(context.blockSize) * int64_t(context.blockSize);
  return GoodArea{blockArea * counts.nonZero, blockArea * counts.atLeast};
}

uint16_t Img_AdaptiveQualityThreshold(const FingerWorkContext& context) {
  int histogram[256];
  QualityHistogram(context, histogram);
  int t = kGoodBlockQuality;
  QualityCounts counts = CountsFromHistogram(histogram, t);
  // Only saturated blocks at the good level: the level stays where it is.
  if (counts.atLeast * 255 == counts.sumAtLeast) return uint16_t(t);
  const int floor = int(std::lround(float(kGoodBlockQuality) * kAdaptiveFloorShare));
  while (2 * counts.atLeast < counts.nonZero && t > floor) {
    --t;
    counts = CountsFromHistogram(histogram, t);
  }
  return uint16_t(t);
}

}  // namespace tg::analysis
