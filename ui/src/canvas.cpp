#include "tg/ui/canvas.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tg::ui {

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * size_t(height_) * 3) {
  this->Fill({0, 0, width_, height_}, fill);
}

Rgb Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
  return {p[0], p[1], p[2]};
}

void Canvas::Set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void Canvas::Fill(Rect r, Rgb c) {
  const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, width_);
  const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, height_);
  if (x0 >= x1 || y0 >= y1) return;
  // The first row pixel by pixel, the others copied from it.
  const size_t rowBytes = size_t(x1 - x0) * 3;
  uint8_t* first = &pixels_[(size_t(y0) * size_t(width_) + size_t(x0)) * 3];
  for (int x = x0; x < x1; ++x) Set(x, y0, c);
  for (int y = y0 + 1; y < y1; ++y) std::memcpy(first + size_t(y - y0) * size_t(width_) * 3, first, rowBytes);
}

void Canvas::CopyFrom(const Canvas& src, int srcX, int srcY, int dstX, int dstY, int w, int h) {
  // The columns inside both canvases, then row by row.
  const int dx0 = std::max({0, -srcX, -dstX});
  const int dx1 = std::min({w, src.width_ - srcX, width_ - dstX});
  if (dx0 >= dx1) return;
  const size_t rowBytes = size_t(dx1 - dx0) * 3;
  for (int dy = 0; dy < h; ++dy) {
    const int sy = srcY + dy, ty = dstY + dy;
    if (sy < 0 || sy >= src.height_ || ty < 0 || ty >= height_) continue;
    const uint8_t* from = &src.pixels_[(size_t(sy) * size_t(src.width_) + size_t(srcX + dx0)) * 3];
    std::memmove(&pixels_[(size_t(ty) * size_t(width_) + size_t(dstX + dx0)) * 3], from, rowBytes);
  }
}

}  // namespace tg::ui
