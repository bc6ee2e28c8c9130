// The enrolment dialog's pictures: RGBA images (non-premultiplied, rows top
// first) built from grey or colour pixels or decoded from PNG, drawn onto
// each other or onto a dialog canvas with opacity, with polylines drawn
// into them and their bright pixels made see-through.
//
// Operations that fail leave the image empty; an empty image draws nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tg/ui/canvas.hpp"

namespace tg::enrollment {

// A colour with alpha, 0xAARRGGBB.
using Argb = uint32_t;

struct Point {
  int x = 0;
  int y = 0;
};

class RgbaImage {
 public:
  RgbaImage() = default;
  RgbaImage(int width, int height, Argb fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool empty() const { return width_ <= 0 || height_ <= 0; }
  void Release() { *this = RgbaImage(); }
  // Four bytes a pixel: red, green, blue, alpha.
  const uint8_t* data() const { return pixels_.data(); }
  uint8_t* data() { return pixels_.data(); }

  Argb At(int x, int y) const;       // 0 outside
  void Set(int x, int y, Argb c);    // ignored outside
  void Blend(int x, int y, Argb c);  // c over the pixel; ignored outside

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
};

// The largest picture built from pixels, pixels a side.
inline constexpr int kMaxBitmapSide = 8192;

// An opaque picture from width x height pixels: one grey byte each, or
// three bytes in blue, green, red order. Rows run bottom first unless
// topDown. 0, or -1 (image empty) for no pixels or a size out of range.
int Bitmap_FromPixels(const uint8_t* pixels, int width, int height, bool grey, bool topDown, RgbaImage& image);

// A PNG picture: 0, or -10 (image empty) when it cannot be decoded.
int Bitmap_FromPng(std::span<const uint8_t> png, RgbaImage& image);

// Every pixel whose luminance L = (R wR + G wG + B wB) / (wR + wG + wB)
// (integer division) is above threshold keeps its colour and gets alpha
// 255 - L. Weights that do not add up to a positive sum change nothing.
void Bitmap_MakeBrightTransparent(RgbaImage& image, int threshold, int wR, int wG, int wB);

// Connected lines through the points, drawn over the image in the colour
// with a square pen of penWidth pixels (at least 1).
void Bitmap_DrawPolyline(RgbaImage& image, std::span<const Point> points, Argb colour, int penWidth);

// Blends one pixel of colour over the canvas; outside it, nothing.
void Bitmap_BlendPixel(ui::Canvas& canvas, int x, int y, Argb colour);

// Draws the picture over the canvas at (x, y), stretched to w x h when both
// are at least 1, else at its own size.
void Bitmap_DrawTo(const RgbaImage& picture, ui::Canvas& canvas, int x, int y, int w, int h);

// Draws the picture at its own size at (x, y) with its alpha multiplied by
// opacity (0 to 1), over a canvas or over another picture.
void Bitmap_DrawWithOpacity(const RgbaImage& picture, ui::Canvas& canvas, int x, int y, float opacity);
void Bitmap_DrawWithOpacity(const RgbaImage& picture, RgbaImage& target, int x, int y, float opacity);

}  // namespace tg::enrollment
