#include "tg/analysis/resolution.hpp"

#include <cstdint>

namespace tg::analysis {
namespace {

// Square sizes that convert as a pair instead of by the general rule.
constexpr int kSquare500 = 500;
constexpr int kSquare569 = 568;
constexpr int kSquare1000 = 1000;

// Smallest image counted as 500 dpi when nothing else recognises it.
constexpr int kFallbackMinHeight = 300;
constexpr int kFallbackMinWidth = 200;
constexpr int kRowAlignment = 4;

// Sides of any int stay in range: the products are taken in 64 bits and a
// side too large for an int saturates (no image of that size exists).
int Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : int(v); }

int SideTo569(int w) {
  const int64_t scaled = int64_t(w * 569.0 / 500);
  return Saturate(scaled / kRowAlignment * kRowAlignment + kRowAlignment);
}

int SideTo500(int w) {
  const int64_t scaled = int64_t(w * 500.0 / 569);
  return Saturate(scaled / kRowAlignment * kRowAlignment);
}

bool IsCaptureSize(int width, int height, int* resolution) {
  for (const CaptureSize& row : kCaptureSizeTable) {
    if (row.width != width || row.height != height) continue;
    if (resolution) *resolution = row.resolution;
    return true;
  }
  return false;
}

}  // namespace

void Img_SizeTo569(int width, int height, int* outWidth, int* outHeight) {
  if (width == kSquare500 && height == kSquare500) {
    *outWidth = *outHeight = kSquare569;
    return;
  }
  *outWidth = SideTo569(width);
  *outHeight = SideTo569(height);
}

void Img_SizeTo500(int width, int height, int* outWidth, int* outHeight) {
  if (width == kSquare569 && height == kSquare569) {
    *outWidth = *outHeight = kSquare500;
    return;
  }
  *outWidth = SideTo500(width);
  *outHeight = SideTo500(height);
}

namespace {

// The resolution of an image of this size, 0 when none is recognised.
int ResolutionOf(const uint8_t* image, int width, int height) {
  int resolution = 0;
  if (IsCaptureSize(width, height, &resolution)) return resolution;
  int w = 0, h = 0;
  Img_SizeTo500(width, height, &w, &h);
  if (IsCaptureSize(w, h, nullptr)) return kDpi569;
  Img_SizeTo569(width, height, &w, &h);
  if (IsCaptureSize(w, h, nullptr)) return kDpi500;
  if (width == kSquare1000 && height == kSquare1000) return kDpi1000;
  if (height >= kFallbackMinHeight && width >= kFallbackMinWidth && width % kRowAlignment == 0 && image) return kDpi500;
  return 0;
}

}  // namespace

void Img_DetectResolution(const uint8_t* image, int width, int height, int* found, int* dpi) {
  const int resolution = ResolutionOf(image, width, height);
  *found = resolution ? 1 : 0;
  if (resolution) *dpi = resolution;
}

}  // namespace tg::analysis
