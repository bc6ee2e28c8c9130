#include "tg/analysis/orientation_codes.hpp"

#include "tg/analysis/angle_tables.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/block_smoothing.hpp"

namespace tg::analysis {

void Img_OrientationCodes(const float* cos2, const float* sin2, FingerWorkContext& c) {
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      const size_t i = BlockIndex(c, col, row);
      c.orientationMap[i] = Img_OrientationCode(Img_HalfAngle(cos2[i], sin2[i]));
    }
  }
  Img_ClearOutsideRegion(c.coherenceMap, c);
}

}  // namespace tg::analysis
