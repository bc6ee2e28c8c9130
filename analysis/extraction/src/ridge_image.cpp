#include "tg/extraction/ridge_image.hpp"

#include <cstring>

#include "tg/analysis/limits.hpp"

namespace tg::extraction {

GuardedImage::GuardedImage()
    : storage_(std::make_unique_for_overwrite<uint8_t[]>(analysis::kMaxImageBytes + 2 * kGuardBytes)) {}

void GuardedImage::Load(const uint8_t* image, int width, int height, uint8_t guardLevel) {
  const size_t bytes = size_t(width) * size_t(height);
  std::memcpy(Pixels(), image, bytes);
  std::memset(storage_.get(), guardLevel, kGuardBytes);
  std::memset(Pixels() + bytes, guardLevel, kGuardBytes);
}

void GuardedImage::Fill(int width, int height, uint8_t value) {
  std::memset(storage_.get(), value, size_t(width) * size_t(height) + 2 * kGuardBytes);
}

}  // namespace tg::extraction
