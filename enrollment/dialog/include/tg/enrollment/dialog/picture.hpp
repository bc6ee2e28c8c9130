// Pictures with an alpha channel, composed onto the dialog's RGB canvas, and
// the few drawing operations the enrolment dialog needs on top of tg::ui's
// canvas: lines with an alpha, one or two pixels wide.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/ui/canvas.hpp"

namespace tg::enrollment::dialog {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // four bytes per pixel, rows top first
  bool empty() const { return width <= 0 || height <= 0; }
};

// A colour with its alpha, as 0xAARRGGBB.
struct Argb {
  uint32_t value = 0;
  uint8_t a() const { return uint8_t(value >> 24); }
  ui::Rgb rgb() const { return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)}; }
};

// Draws picture with its top-left corner at (x, y), its alpha scaled by
// opacity (0-1); clipped to the canvas.
void DrawPicture(ui::Canvas& canvas, const Picture& picture, int x, int y, double opacity);

// Blends one pixel of colour over the canvas.
void BlendPixel(ui::Canvas& canvas, int x, int y, Argb colour);

// A polyline through points (x0, y0, x1, y1, ...) width pixels wide (1 or 2:
// the second pixel lies to the right of, or below, the first).
void DrawPolyline(ui::Canvas& canvas, const std::vector<int>& xy, Argb colour, int width);

}  // namespace tg::enrollment::dialog
