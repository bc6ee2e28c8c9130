/*
 * Allocates a finder's working buffers once, sized for the largest block grid, and cuts a finger
 * box out of a grey image into a row-major buffer. Seg_CropFinger writes into the finder's own
 * kCropBytes buffer, while Seg_CropFingerInto takes any buffer and its capacity.
 */
#include "tg/finder/finger_finder.hpp"

#include <algorithm>
#include <new>

namespace tg::finder {

std::unique_ptr<FingerFinder> FingerFinder_New() {
  // An allocation failure returns null instead of throwing.
  try {
    auto f = std::make_unique<FingerFinder>();
    f->foreground.resize(size_t(kMaxFinderBlocks));
    f->labels.resize(size_t(kMaxFinderBlocks));
    // Labels count from 1, so one entry more than there can be labels.
    f->parent.resize(size_t(kMaxFinderBlocks) + 1);
    f->blobs.resize(size_t(kMaxFinderBlocks) + 1);
    f->edges.resize(size_t(kMaxFinderBlocks));
    f->crop.resize(size_t(kCropBytes));
    f->columns.resize(size_t(kMaxFinderBlocks));
    return f;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Seg_CropFinger(FingerFinder& f, const uint8_t* image, int width, int height, const FingerBox& box, int& cropWidth,
                    int& cropHeight) {
  Seg_CropFingerInto(image, width, height, box, f.crop.data(), kCropBytes, cropWidth, cropHeight);
}

void Seg_CropFingerInto(const uint8_t* image, int width, int height, const FingerBox& box, uint8_t* out,
                        int64_t capacity, int& cropWidth, int& cropHeight) {
  int64_t w = box.width, h = box.height;
  // The height shrinks so the crop fits the capacity. A box wider than the image takes the image
  // width rounded down to a multiple of 4.
  if (w > 0 && w * h > capacity) h = capacity / w;
  if (w > width) w = width & ~3;
  if (h > height) h = height;
  cropWidth = cropHeight = 0;
  const int64_t hw = w / 2, hh = h / 2;
  // The crop is 2 * hw by 2 * hh, so odd sizes lose a pixel, and a zero half gives an empty crop.
  if (hw <= 0 || hh <= 0) return;
  int64_t top = box.y - hh, bottom = box.y + hh - 1;
  if (bottom > height - 1) {
    top -= bottom - (height - 1);
    bottom = height - 1;
  }
  if (top < 0) {
    bottom -= top;
    top = 0;
  }
  int64_t left = box.x - hw, right = box.x + hw - 1;
  if (left < 0) {
    left = 0;
    right = 2 * hw - 1;
  }
  // A window past an edge shifts back inside: with image width 640, x 620 and half width 50,
  // columns 570-669 move to 540-639.
  if (right > width - 1) {
    left -= right - (width - 1);
    right = width - 1;
  }
  cropWidth = int(right - left + 1);
  cropHeight = int(bottom - top + 1);
  for (int64_t r = 0; r < cropHeight; ++r) {
    const uint8_t* src = image + size_t(top + r) * size_t(width) + size_t(left);
    std::copy(src, src + cropWidth, out + size_t(r) * size_t(cropWidth));
  }
}

}  // namespace tg::finder
