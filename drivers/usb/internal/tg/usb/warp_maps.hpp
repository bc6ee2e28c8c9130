// Sample maps: for every output pixel, row by row, the raw-frame point it is
// read from. Map row 0 is the bottom edge of the platen (the c2-c3 side) and
// the last row its top edge (c0-c1); columns run from the left edge (c2-c0)
// to the right edge (c3-c1). Rows are straight lines between points at the
// same height fraction of the two side edges, spaced by a vertical profile
// that follows the optics' uneven vertical scale.
#pragma once

#include <vector>

#include "tg/usb/warp_corners.hpp"

namespace tg::usb {

struct WarpMap {
  int width = 0;
  int height = 0;
  std::vector<WarpPoint> points;  // width * height, allocated once

  const WarpPoint& At(int column, int row) const { return points[size_t(row) * size_t(width) + size_t(column)]; }
};

// values[i] = values[start] + (i - start) * (a / x - 1) / (end - start) for
// i = start .. end, with values[start] taken as 1 when start is 0.
void FillRamp(float* values, int start, int end, float a, float x);

// The vertical profile of a map of the given height: 1 at the top row, m /
// wTop at a third of the height, then wBottom / m at the bottom row.
void WarpProfile(float* values, int height, float wTop, float wBottom);

// Fills map (of its own width and height) from the corners P = c0, Q = c2,
// R = c1, S = c3. Returns false and leaves the map unchanged when the left or
// the right edge is horizontal.
bool BuildWarpMap(WarpPoint P, WarpPoint Q, WarpPoint R, WarpPoint S, WarpMap& map);

}  // namespace tg::usb
