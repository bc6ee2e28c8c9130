// Questions about one pixel or the whole quality map of an analysed work
// context, asked by the extraction, the matcher and the template records.
//
// All of them read only the context. A context whose grid fields are not a
// grid the maps can hold (block size 0, counts over the limits, as a probe
// context filled from a foreign template may carry) answers as one without
// maps: no quality, no region, orientation 0. Pixels off the grid, including
// those just before its first block, are off the grid (never block 0).
#pragma once

#include <cstdint>

#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// The block quality a good block reaches: the nearest integer to 0.52 x 255.
inline constexpr int kGoodBlockQuality = 133;
// The adaptive quality threshold never drops below this share of it.
inline constexpr float kAdaptiveFloorShare = 0.85f;

struct QualityCounts {
  int nonZero;     // blocks with a quality above 0
  int atLeast;     // blocks with a quality of at least the threshold
  int sumAtLeast;  // sum of the qualities of those blocks
};

struct GoodArea {
  int64_t nonZeroArea;  // blockSize^2 x blocks with a quality above 0
  int64_t goodArea;     // blockSize^2 x blocks with a quality of at least 133
};

// Ridge direction at pixel (x, y) in radians, in (-pi/2, pi/2]: the
// orientation codes of the block (c, r) holding the pixel and of its right,
// lower and lower-right neighbours, weighted by coherence times the bilinear
// area, averaged as doubled-angle vectors. Blocks past the last column or
// row weigh 0. Returns 0 for a pixel before the first block centre or whose
// block is off the grid, and when every weight is 0.
float Img_OrientationAt(int x, int y, const FingerWorkContext& context);

// Distance in pixels from (x, y) to the nearest edge of the finger region
// (up, down, left or right, by block rows and the narrower of two row
// extents); 0 outside the region or on its edge.
int Img_DistanceToEdge(int x, int y, const FingerWorkContext& context);

// 1 when (x, y) lies in a block row firstRow..lastRow - 1 and in a block
// column inside the extents of that row and the next one (so at least one
// block from the lower and right region edges); else 0.
int Img_InsideRegion(int x, int y, const FingerWorkContext& context);

// Quality byte of the block whose centre is nearest to (x, y); 0 off the grid.
uint8_t Img_QualityAt(int x, int y, const FingerWorkContext& context);

// Counts over every block of the quality map.
QualityCounts Img_QualityCounts(const FingerWorkContext& context, int threshold);

// Areas of the nonzero-quality and good-quality blocks.
GoodArea Img_GoodArea(const FingerWorkContext& context);

// The block quality that at least half of the nonzero blocks reach: 133 when
// every block of 133 or more has quality 255, else 133 lowered while fewer
// than half of the nonzero blocks reach it, down to 113 at the least.
uint16_t Img_AdaptiveQualityThreshold(const FingerWorkContext& context);

}  // namespace tg::analysis
