// The raw sensor frame of the simulated scanner: the platen seen through the
// optics, i.e. drawn into the quadrilateral of the four warp corners with the
// keystone and the uneven vertical scale that the host's geometry correction
// takes out again, and a marker on each corner.
#pragma once

#include <array>
#include <cstdint>

#include "tg/common/grey_image.hpp"

namespace tg::sim {

// The platen area's corners in full-frame pixels, in the warp command's
// order: x0, y0 (c0, top-left), x1, y1 (c1, top-right), x2, y2 (c2,
// bottom-left), x3, y3 (c3, bottom-right).
using SimCorners = std::array<double, 8>;

// The frame outside the platen area.
inline constexpr uint8_t kFrameOutsideLevel = 32;
// Discs of these levels mark c0, c1, c2 and c3; each is centred on its corner.
inline constexpr uint8_t kMarkerLevels[4] = {0, 80, 160, 255};
inline constexpr int kMarkerRadius = 24;

// Where a frame point lies in the host's corrected image, as fractions:
// t across from the c0-c2 side, v down from the c0-c1 edge.
class QuadMap {
 public:
  explicit QuadMap(const SimCorners& corners);
  // False outside the quadrilateral.
  bool Locate(double x, double y, double& t, double& v) const;

 private:
  double FromBottom(double s) const;
  bool Across(double hx, double hy, double s, double& t) const;
  double ax_, ay_, ex_, ey_, fx_, fy_, gx_, gy_;  // p = a + e t + f s + g t s (s up from c2-c3)
  std::array<double, 2049> profile_{};            // s at 2048 even steps of the map row from the bottom
};

// The full frame: the platen (null: an empty platen; at least 2 x 2) stretched over the
// quadrilateral, platen row 0 along c0-c1 and column 0 along c0-c2; the
// outside at kFrameOutsideLevel; the four markers.
GreyImage Frame_Render(const GreyImage* platen, int width, int height, const SimCorners& corners);

// The frame at 1/factor of the resolution (factor 2 or 4): each pixel the
// rounded mean of a factor x factor block.
GreyImage Frame_Reduce(const GreyImage& full, int factor);

}  // namespace tg::sim
