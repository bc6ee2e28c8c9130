#include "tg/analysis/block_grid.hpp"

#include "tg/analysis/resolution.hpp"

namespace tg::analysis {
namespace {

int ScaledBlockSize(int size, int resolution) {
  if (resolution >= 1 && resolution <= kHalvedResolutionMax) return size >> 1;
  if (resolution == kDpi500 || resolution == kDpi1000) return resolution * size / kBaseResolution;
  return size;
}

// Blocks along one side: as many as fit from the margin, less those whose
// gradient window (half-size h) and its border would reach the far edge.
int BlocksAlong(int length, int margin, int size, int h) {
  int count = (length - margin) / size + 1;
  while (count > 0 && h + margin + size * (count - 1) + 1 >= length) --count;
  return count;
}

void ClearGrid(FingerWorkContext& context) {
  context.blockCols = 0;
  context.blockRows = 0;
}

}  // namespace

bool Img_BlockGrid(FingerWorkContext& context, const AnalysisParams& params) {
  const int size = ScaledBlockSize(params.blockSize, context.resolution);
  const int margin = params.blockMargin;
  const int h = params.gradientHalfSize;
  context.blockSize = uint16_t(size);
  context.marginX = uint16_t(margin);
  context.marginY = uint16_t(margin);
  // The first window starts at margin - h + 1 and reads one pixel before it.
  if (size < 1 || h < 1 || h > kMaxGradientHalfSize || margin < h) {
    ClearGrid(context);
    return false;
  }
  const int cols = BlocksAlong(context.width, margin, size, h);
  const int rows = BlocksAlong(context.height, margin, size, h);
  if (cols < kMinGridSide || rows < kMinGridSide || cols > kMaxGridCols || rows > kMaxBlockRows ||
      size_t(cols) * size_t(rows) > kMaxBlocks) {
    ClearGrid(context);
    return false;
  }
  context.blockCols = uint16_t(cols);
  context.blockRows = uint16_t(rows);
  return true;
}

bool BlockGrid_IsUsable(const FingerWorkContext& context) {
  const int cols = context.blockCols;
  const int rows = context.blockRows;
  return context.blockSize >= 1 && cols >= 1 && rows >= 1 && cols <= kMaxGridCols && rows <= kMaxBlockRows &&
         size_t(cols) * size_t(rows) <= kMaxBlocks;
}

bool BlockGrid_HasRegion(const FingerWorkContext& context) {
  return BlockGrid_IsUsable(context) && context.rowExtents != nullptr && context.lastRow < context.blockRows;
}

}  // namespace tg::analysis
