// The finger exports (warning, segmentation, cleaning, contrast) on
// arbitrary sizes and pixels. Every call must end in a status without
// reading or writing outside the image; a refused image stays unchanged.
//
// Input: width and height (16 bits each, big-endian), ppi (16 bits), the
// quality (one signed byte), then pixels, repeated to fill the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QorviImageTools.h"

namespace {

// Images up to this many pixels are made: with 16-bit sides, every image of
// at most 37,600 blocks fits. Larger sizes are handed over with a one-byte
// buffer, which the exports must refuse by size alone.
constexpr int64_t kMaxPixels = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int width = int16_t((data[0] << 8) | data[1]);
  const int height = int16_t((data[2] << 8) | data[3]);
  const int ppi = (data[4] << 8) | data[5];
  const int quality = int8_t(data[6]);
  const uint8_t* pixels = data + 7;
  const size_t n = size - 7;

  const int64_t area = int64_t(width) * height;
  const bool made = width > 0 && height > 0 && area <= kMaxPixels;
  std::vector<uint8_t> image(made ? size_t(area) : 1, 0);
  for (size_t k = 0; n && k < image.size(); ++k) image[k] = pixels[k % n];
  const std::vector<uint8_t> original = image;

  int warning = -1, w = 0, h = 0;
  const int ws = Qorvi_ImageTool_EvaluateWarning(quality, image.data(), width, height, ppi, &warning);
  if (ws == 0 && (warning < 0 || warning > 12)) __builtin_trap();
  if (image != original) __builtin_trap();
  const int ss = Qorvi_ImageTool_Segmentation(image.data(), width, height, &w, &h);
  if (ss == 0 && (w <= 0 || h <= 0 || int64_t(w) * h > area)) __builtin_trap();
  if (ss == 18 && image != original) __builtin_trap();
  image = original;
  if (Qorvi_ImageTool_Clean(image.data(), width, height) == 18 && image != original) __builtin_trap();
  image = original;
  if (Qorvi_ImageTool_EnhanceContrast(image.data(), width, height) == 18 && image != original) __builtin_trap();
  return 0;
}
