/*
 * Stores each image as a flat vector of RGBA bytes, top row first, with pixel (x, y) at byte (y *
 * width + x) * 4. The drawing routines read and write through the bounds-checked At, Set and Blend
 * or through Bitmap_BlendPixel, so drawing at negative or overhanging offsets clips. Loaders
 * release the image before checking their input, so a failure leaves it empty. Image-to-image
 * blending mixes non-premultiplied colours and alphas, while the canvas is treated as opaque.
 */
#include "tg/enrollment/rgba_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tg/ui/png_file.hpp"

namespace tg::enrollment {

namespace {

uint8_t A(Argb c) { return uint8_t(c >> 24); }
uint8_t R(Argb c) { return uint8_t(c >> 16); }
uint8_t G(Argb c) { return uint8_t(c >> 8); }
uint8_t B(Argb c) { return uint8_t(c); }
Argb Make(int a, int r, int g, int b) { return Argb(a) << 24 | Argb(r) << 16 | Argb(g) << 8 | Argb(b); }

// (x * y) / 255, rounded.
int Mul255(int x, int y) { return (x * y + 127) / 255; }

// Source over an opaque colour.
uint8_t Over(int source, int alpha, int target) {
  // Rounded alpha-weighted mean: red at alpha 102 over a white green of 255 gives (255 * 153 +
  // 127) / 255 = 153.
  return uint8_t((source * alpha + target * (255 - alpha) + 127) / 255);
}

Argb WithOpacity(Argb c, float opacity) {
  // Only the alpha is scaled and rounded, with opacity clamped to 0-1: alpha 255 at 0.4 gives 102.
  const int alpha = int(std::lround(float(A(c)) * std::clamp(opacity, 0.0f, 1.0f)));
  return (c & 0x00FFFFFFu) | Argb(alpha) << 24;
}

// Calls f(x, y) for every pixel of the line from a to b (both ends included).
template <typename F>
void ForLine(Point a, Point b, F&& f) {
  // dy is kept negative so one error term steers both axes; from (0, 0) to (3, 0) only x advances,
  // visiting four pixels.
  const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  for (Point p = a;;) {
    f(p.x, p.y);
    if (p.x == b.x && p.y == b.y) return;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, p.x += sx;
    if (e2 <= dx) err += dx, p.y += sy;
  }
}

}  // namespace

RgbaImage::RgbaImage(int width, int height, Argb fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(size_t(width_) * size_t(height_) * 4) {
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = R(fill);
    pixels_[i + 1] = G(fill);
    pixels_[i + 2] = B(fill);
    pixels_[i + 3] = A(fill);
  }
}

Argb RgbaImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  return Make(p[3], p[0], p[1], p[2]);
}

void RgbaImage::Set(int x, int y, Argb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
  p[0] = R(c), p[1] = G(c), p[2] = B(c), p[3] = A(c);
}

void RgbaImage::Blend(int x, int y, Argb c) {
  // Skipping alpha 0 also keeps oa at least 1, so the division below never sees 0.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || A(c) == 0) return;
  const Argb t = At(x, y);
  // ta is the target alpha still visible under the source and oa the resulting alpha; over a
  // transparent pixel ta is 0, so 0x66FF0000 is stored unchanged.
  const int sa = A(c), ta = Mul255(A(t), 255 - sa), oa = sa + ta;
  const auto channel = [&](int s, int d) { return (s * sa + d * ta + oa / 2) / oa; };
  Set(x, y, Make(oa, channel(R(c), R(t)), channel(G(c), G(t)), channel(B(c), B(t))));
}

void Bitmap_BlendPixel(ui::Canvas& canvas, int x, int y, Argb c) {
  if (x < 0 || y < 0 || x >= canvas.Width() || y >= canvas.Height() || A(c) == 0) return;
  const ui::Rgb t = canvas.At(x, y);
  canvas.Set(x, y, {Over(R(c), A(c), t.r), Over(G(c), A(c), t.g), Over(B(c), A(c), t.b)});
}

int Bitmap_FromPixels(const uint8_t* pixels, int width, int height, bool grey, bool topDown, RgbaImage& image) {
  image.Release();
  // The image is released first, so a null pointer or a refused size leaves it empty.
  if (!pixels || width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return -1;
  image = RgbaImage(width, height);
  const size_t step = grey ? 1 : 3;
  for (int row = 0; row < height; ++row) {
    const uint8_t* line = pixels + size_t(row) * size_t(width) * step;
    // Bottom-first input sends source row 0 to y = height - 1.
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = line + size_t(x) * step;
      image.Set(x, y, grey ? Make(255, p[0], p[0], p[0]) : Make(255, p[2], p[1], p[0]));
    }
  }
  return 0;
}

int Bitmap_FromPng(std::span<const uint8_t> png, RgbaImage& image) {
  image.Release();
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!ui::DecodePngRgba(png, width, height, rgba)) return -10;
  image = RgbaImage(width, height);
  std::copy(rgba.begin(), rgba.end(), image.data());
  return 0;
}

void Bitmap_MakeBrightTransparent(RgbaImage& image, int threshold, int wR, int wG, int wB) {
  const int sum = wR + wG + wB;
  // A sum of 0 would divide by zero; such sums and negative ones change nothing.
  if (sum <= 0) return;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const Argb c = image.At(x, y);
      const int l = (R(c) * wR + G(c) * wG + B(c) * wB) / sum;
      // Only strictly above the threshold; the old alpha is replaced, and the clamp keeps 255 - l
      // within a byte when odd weights push l outside 0-255. Weights (0, 1, 1) on 0xFFFFD2DC give
      // l = 215 and alpha 40.
      if (l > threshold) image.Set(x, y, (c & 0x00FFFFFFu) | Argb(255 - std::clamp(l, 0, 255)) << 24);
    }
}

void Bitmap_DrawPolyline(RgbaImage& image, std::span<const Point> points, Argb colour, int penWidth) {
  const int pen = std::max(penWidth, 1);
  // Each pixel once, so that a translucent pen does not darken where
  // segments meet or the pen overlaps itself.
  std::vector<uint8_t> drawn(size_t(image.Width()) * size_t(image.Height()));
  // The pen square grows right and down from the line pixel: a pen of 2 on (1, 1)-(4, 1) covers x
  // 1 to 5 in rows 1 and 2.
  const auto dab = [&](int cx, int cy) {
    for (int y = cy; y < cy + pen; ++y)
      for (int x = cx; x < cx + pen; ++x) {
        if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) continue;
        uint8_t& seen = drawn[size_t(y) * size_t(image.Width()) + size_t(x)];
        if (!seen) image.Blend(x, y, colour);
        seen = 1;
      }
  };
  // Fewer than two points draw nothing; the mask ensures the pixel a segment shares with the next
  // is blended only once.
  for (size_t i = 1; i < points.size(); ++i) ForLine(points[i - 1], points[i], dab);
}

void Bitmap_DrawTo(const RgbaImage& picture, ui::Canvas& canvas, int x, int y, int w, int h) {
  if (picture.empty()) return;
  // Either size below 1 sends both back to the picture's own, so a width alone does not stretch.
  if (w < 1 || h < 1) {
    w = picture.Width();
    h = picture.Height();
  }
  for (int dy = 0; dy < h; ++dy)
    for (int dx = 0; dx < w; ++dx) {
      // Nearest neighbour with a 64-bit product: a 2-pixel row stretched to 4 reads source columns
      // 0, 0, 1, 1.
      const int sx = int(int64_t(dx) * picture.Width() / w), sy = int(int64_t(dy) * picture.Height() / h);
      Bitmap_BlendPixel(canvas, x + dx, y + dy, picture.At(sx, sy));
    }
}

void Bitmap_DrawWithOpacity(const RgbaImage& picture, ui::Canvas& canvas, int x, int y, float opacity) {
  // Opacity 0 makes every alpha 0, which Bitmap_BlendPixel skips.
  for (int sy = 0; sy < picture.Height(); ++sy)
    for (int sx = 0; sx < picture.Width(); ++sx)
      Bitmap_BlendPixel(canvas, x + sx, y + sy, WithOpacity(picture.At(sx, sy), opacity));
}

void Bitmap_DrawWithOpacity(const RgbaImage& picture, RgbaImage& target, int x, int y, float opacity) {
  for (int sy = 0; sy < picture.Height(); ++sy)
    for (int sx = 0; sx < picture.Width(); ++sx) target.Blend(x + sx, y + sy, WithOpacity(picture.At(sx, sy), opacity));
}

}  // namespace tg::enrollment
