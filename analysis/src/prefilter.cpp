#include "tg/analysis/prefilter.hpp"

#include <algorithm>
#include <cstring>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/angle_tables.hpp"

namespace tg::analysis {
namespace {

void SmoothInteriorRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, int width, uint8_t* out) {
  out[0] = row[0];
  for (int x = 1; x < width - 1; ++x) {
    const int sum = above[x - 1] + above[x] + above[x + 1] + row[x - 1] + 2 * row[x] + row[x + 1] + below[x - 1] +
                    below[x] + below[x + 1];
    out[x] = uint8_t(sum / kSmoothDivisor);
  }
  out[width - 1] = row[width - 1];
}

uint8_t Stretched(int p, int b, int gain, const uint8_t* sqrtFloor) {
  const int d = p - b;
  const int root = sqrtFloor[d < 0 ? -d : d];
  return uint8_t(std::clamp(b + (d < 0 ? -gain * root : gain * root), 0, 255));
}

}  // namespace

void Img_Smooth3x3(const uint8_t* source, int width, int height, uint8_t* destination) {
  const size_t w = size_t(width);
  if (width < 3 || height < 3) {
    std::memcpy(destination, source, w * size_t(height));
    return;
  }
  std::memcpy(destination, source, w);
  for (int y = 1; y < height - 1; ++y) {
    const uint8_t* row = source + size_t(y) * w;
    SmoothInteriorRow(row - w, row, row + w, width, destination + size_t(y) * w);
  }
  std::memcpy(destination + size_t(height - 1) * w, source + size_t(height - 1) * w, w);
}

void Img_StretchContrast(uint8_t* image, int width, int height, const uint8_t* background, int gain, uint8_t* scratch) {
  const uint8_t* sqrtFloor = Img_BuildAngleTables().sqrtFloor;
  for (int y = kStretchBorder; y <= height - kStretchFarBorder; ++y) {
    const size_t row = size_t(y) * size_t(width);
    for (int x = kStretchBorder; x <= width - kStretchFarBorder; ++x) {
      const uint8_t v = Stretched(image[row + x], background[row + x], gain, sqrtFloor);
      image[row + x] = v;
      scratch[row + x] = v;
    }
  }
}

void Img_Prefilter(EnhanceState& state, FingerWorkContext& context, uint8_t* scratch, int mode) {
  const int w = context.width, h = context.height;
  if (context.image == nullptr || scratch == nullptr || !Enhance_SizeFits(w, h)) return;
  uint8_t* image = context.image;
  uint8_t* second = Enhance_SecondImage(state);
  const size_t bytes = size_t(w) * size_t(h);
  Img_Smooth3x3(image, w, h, second);
  std::memcpy(image, second, bytes);
  // The second image now holds the background.
  if (mode == kAnalysisModeGradient) {
    Img_IntegralImage(image, w, h, state.integral.get());
    Img_BoxMean(state.integral.get(), w, h, second);
  } else {
    Img_LocalMedian(image, w, h, kMedianRadius, kMedianShare, second, *state.medianColumns);
  }
  Img_StretchContrast(image, w, h, second, kStretchGain, scratch);
  Img_Smooth3x3(image, w, h, second);
  Img_Smooth3x3(second, w, h, image);
}

}  // namespace tg::analysis
