#include "tg/extraction/line_walk.hpp"

#include <algorithm>
#include <cstdint>

namespace tg::extraction {

int Ext_MeanGreyAlong(const RidgeImage& image, Point a, Point b) {
  const int points = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1;
  if (points <= 2) return 0;
  const ptrdiff_t across = Line_AlongX(a, b) ? image.width : 1;
  int64_t sum = 0;
  Line_Walk(a, b, [&](int i, int x, int y) {
    if (i == 0 || i == points - 1) return;
    const uint8_t* p = image.grey + image.Offset(x, y);
    sum += int64_t(p[-across]) + p[0] + p[across];
  });
  const int64_t divisor = int64_t(points - 2) * 3;
  return int((2 * sum + divisor) / (2 * divisor));
}

void Ext_MarkSegment(const RidgeImage& image, Point a, Point b, int halfWidth) {
  const ptrdiff_t across = Line_AlongX(a, b) ? image.width : 1;
  Line_Walk(a, b, [&](int, int x, int y) {
    uint8_t* p = image.mark + image.Offset(x, y);
    for (int k = -halfWidth; k <= halfWidth; ++k) p[k * across] = kMarked;
  });
}

}  // namespace tg::extraction
