#include "tg/enrollment/dialog/picture.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace tg::enrollment::dialog {

void DrawPolyline(ui::Canvas& canvas, const std::vector<int>& xy, Argb colour, int width) {
  for (size_t k = 0; k + 3 < xy.size(); k += 2) {
    int x0 = xy[k], y0 = xy[k + 1];
    const int x1 = xy[k + 2], y1 = xy[k + 3];
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool steep = -dy > dx;
    int err = dx + dy;
    for (;;) {
      // The segment's end is its successor's start: drawn once.
      if (x0 == x1 && y0 == y1) break;
      Bitmap_BlendPixel(canvas, x0, y0, colour);
      if (width > 1) Bitmap_BlendPixel(canvas, x0 + (steep ? 1 : 0), y0 + (steep ? 0 : 1), colour);
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  if (xy.size() >= 2) {
    const int x = xy[xy.size() - 2], y = xy.back();
    // An open line ends on its last point; a closed one already drew it.
    if (xy.size() < 4 || x != xy[0] || y != xy[1]) {
      Bitmap_BlendPixel(canvas, x, y, colour);
      if (width > 1) Bitmap_BlendPixel(canvas, x, y + 1, colour);
    }
  }
}

}  // namespace tg::enrollment::dialog
