// The finger exports (warning, segmentation, cleaning, contrast) on
// arbitrary sizes and pixels. Every call must end in a status without
// reading or writing outside the image; a refused image stays unchanged.
//
// Input: the exports to run (one byte, modulo 5: 0-3 one of the four in the
// order above, 4 all of them), width and height (16 bits each, big-endian),
// ppi (16 bits), the quality (one signed byte), then pixels, repeated to
// fill the image.
//
// Kept fast: an input runs one export unless it asks for all four (each
// works on the whole image: block maps, whitening and gamma). Images are
// made up to 32,768 pixels (181 x 181, or any other shape of that area; a
// finger at 500 ppi is a few times larger, but a larger image runs the same
// block and pixel loops for longer). Sizes the tools refuse by their block
// count are handed over with a one-byte buffer, which they must refuse by
// size alone; the sizes in between are left out. The image and its copy
// live in buffers allocated once for the run and handed out at exactly the
// image's size (exact_buffer.hpp), and the per-pixel loops of the tools are
// left out of the coverage instrumentation (coverage_ignore.txt).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QorviImageTools.h"
#include "exact_buffer.hpp"

namespace {

constexpr int64_t kMaxMadePixels = 1 << 15;

// The tools' own limit, as QorviImageTools.h states it: 8 x 8 blocks, 24
// pixels of margin, at most 37,600 blocks.
bool RefusedBySize(int width, int height) {
  if (width <= 0 || height <= 0) return true;
  const int64_t cols = width < 32 ? 0 : (width - 24) / 8, rows = height < 32 ? 0 : (height - 24) / 8;
  return cols * rows > 37600;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ExactBuffer imageBuffer(kMaxMadePixels), originalBuffer(kMaxMadePixels);
  if (size < 8) return 0;
  const int exports = data[0] % 5;
  const auto runs = [&](int e) { return exports == e || exports == 4; };
  const int width = int16_t((data[1] << 8) | data[2]);
  const int height = int16_t((data[3] << 8) | data[4]);
  const int ppi = (data[5] << 8) | data[6];
  const int quality = int8_t(data[7]);

  const int64_t area = int64_t(width) * height;
  const bool made = width > 0 && height > 0 && area <= kMaxMadePixels;
  if (!made && !RefusedBySize(width, height)) return 0;
  const size_t n = made ? size_t(area) : 1;
  uint8_t* image = imageBuffer.Take(n);
  uint8_t* original = originalBuffer.Take(n);
  fuzz::FillRepeated(original, n, data + 8, size - 8);
  const auto restore = [&] { std::memcpy(image, original, n); };
  const auto unchanged = [&] { return std::memcmp(image, original, n) == 0; };

  if (runs(0)) {
    restore();
    int warning = -1;
    const int ws = Qorvi_ImageTool_EvaluateWarning(quality, image, width, height, ppi, &warning);
    if (ws == 0 && (warning < 0 || warning > 12)) __builtin_trap();
    if (!unchanged()) __builtin_trap();
  }
  if (runs(1)) {
    restore();
    int w = 0, h = 0;
    const int ss = Qorvi_ImageTool_Segmentation(image, width, height, &w, &h);
    if (ss == 0 && (w <= 0 || h <= 0 || int64_t(w) * h > area)) __builtin_trap();
    if (ss == 18 && !unchanged()) __builtin_trap();
  }
  if (runs(2)) {
    restore();
    if (Qorvi_ImageTool_Clean(image, width, height) == 18 && !unchanged()) __builtin_trap();
  }
  if (runs(3)) {
    restore();
    if (Qorvi_ImageTool_EnhanceContrast(image, width, height) == 18 && !unchanged()) __builtin_trap();
  }
  return 0;
}
