// The pixels of a line as NIST's minutiae detector draws it (after NIST's
// MINDTCT, NBIS release 5.0): one step along the longer axis, the other
// coordinate cut and rounded.
#include "lfs_math.hpp"

#include <algorithm>

namespace tg::nfiq1 {

void Lfs_LinePoints(int x1, int y1, int x2, int y2, std::vector<PixelPoint>& points) {
  points.clear();
  const int dx = x2 - x1, dy = y2 - y1;
  const int xStep = dx >= 0 ? 1 : -1, yStep = dy >= 0 ? 1 : -1;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int alongX = adx > ady ? 1 : 0;
  const int alongY = ady > adx ? 1 : 0;
  const int stepX = 1 - alongY, stepY = 1 - alongX;
  const double xFactor = alongX * xStep + alongY * (double(dx) / std::max(1, ady));
  const double yFactor = alongY * yStep + alongX * (double(dy) / std::max(1, adx));
  int ix = x1, iy = y1;
  double rx = x1, ry = y1;
  points.push_back({x1, y1});
  // NIST's list holds the longer side plus two points; the steps end there
  // at the latest.
  const size_t capacity = size_t(std::max(adx, ady)) + 2;
  while ((ix != x2 || iy != y2) && points.size() < capacity) {
    rx = Lfs_Trunc(rx + xFactor);
    ry = Lfs_Trunc(ry + yFactor);
    ix = stepX * (ix + xStep) + alongY * int(rx + 0.5);
    iy = stepY * (iy + yStep) + alongX * int(ry + 0.5);
    points.push_back({ix, iy});
  }
}

}  // namespace tg::nfiq1
