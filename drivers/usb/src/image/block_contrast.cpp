#include "tg/usb/block_contrast.hpp"

#include <cstdlib>

namespace tg::usb {

namespace {

constexpr float kHalf = 0.5f;
constexpr int kMaxContrast = 255;

struct Grid {
  float step;  // source pixels per destination pixel
  int gap;     // the neighbour spacing of the gradient
  int last;    // the last source index
};

Grid GridOf(int sourceSide, int side) {
  const float step = float(sourceSide - 1) / float(side + 1);
  return {step, int(step + kHalf), sourceSide - 1};
}

int SourceIndex(const Grid& g, int i) {
  const int v = int((float(i) + kHalf) * g.step + kHalf);
  return v > g.last ? g.last : v;
}

int At(const uint8_t* s, int w, const Grid& gx, const Grid& gy, int x, int y) {
  if (x > gx.last) x = gx.last;
  if (y > gy.last) y = gy.last;
  return s[size_t(y) * size_t(w) + size_t(x)];
}

}  // namespace

int ContrastImage_Side(int sensorValue, int block) {
  if (block <= 0 || sensorValue < kContrastSensorMargin) return 0;
  return (sensorValue - kContrastSensorMargin) / block + 1;
}

bool BuildContrastImage(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination, int width,
                        int height) {
  if (!source || !destination || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return false;
  const Grid gx = GridOf(sourceWidth, width), gy = GridOf(sourceHeight, height);
  for (int i = 0; i < height; ++i) {
    const int sy = SourceIndex(gy, i);
    uint8_t* out = destination + size_t(height - 1 - i) * size_t(width);
    for (int j = 0; j < width; ++j) {
      const int sx = SourceIndex(gx, j);
      const int a =
          std::abs(At(source, sourceWidth, gx, gy, sx, sy) - At(source, sourceWidth, gx, gy, sx + gx.gap, sy + gy.gap));
      const int b =
          std::abs(At(source, sourceWidth, gx, gy, sx, sy + gy.gap) - At(source, sourceWidth, gx, gy, sx + gx.gap, sy));
      const int v = (a + b) / 2;
      out[j] = uint8_t(v > kMaxContrast ? kMaxContrast : v);
    }
  }
  return true;
}

}  // namespace tg::usb
