#include "tg/ui/canvas.hpp"

#include <algorithm>
#include <cstddef>

namespace tg::ui {

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * size_t(height_) * 3) {
  this->fill({0, 0, width_, height_}, fill);
}

Rgb Canvas::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
  return {p[0], p[1], p[2]};
}

void Canvas::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void Canvas::fill(Rect r, Rgb c) {
  const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, width_);
  const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, height_);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) set(x, y, c);
  }
}

void Canvas::copyFrom(const Canvas& src, int srcX, int srcY, int dstX, int dstY, int w, int h) {
  for (int dy = 0; dy < h; ++dy) {
    const int sy = srcY + dy, ty = dstY + dy;
    if (sy < 0 || sy >= src.height_ || ty < 0 || ty >= height_) continue;
    for (int dx = 0; dx < w; ++dx) {
      const int sx = srcX + dx, tx = dstX + dx;
      if (sx < 0 || sx >= src.width_ || tx < 0 || tx >= width_) continue;
      set(tx, ty, src.at(sx, sy));
    }
  }
}

}  // namespace tg::ui
