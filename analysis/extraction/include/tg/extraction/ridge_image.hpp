// The two images the ridge follower works on: a copy of the enhanced grey
// image and the mark image of followed paths, each between guard bands so
// that sections reaching past the image edge read defined pixels (white grey,
// unmarked) inside the buffer. A read a few pixels left or right of the
// image lands in the neighbouring row, as in any row-major image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tg/extraction/extraction_constants.hpp"

namespace tg::extraction {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// One image buffer of the largest size between two guard bands.
class GuardedImage {
 public:
  GuardedImage();
  // The first pixel of the image; kGuardBytes are readable before it and
  // after the largest image.
  uint8_t* Pixels() { return storage_.get() + kGuardBytes; }
  const uint8_t* Pixels() const { return storage_.get() + kGuardBytes; }
  // Copies a width x height image in and fills both guards with guardLevel.
  void Load(const uint8_t* image, int width, int height, uint8_t guardLevel);
  // Fills the image of width x height and both guards with value.
  void Fill(int width, int height, uint8_t value);

 private:
  std::unique_ptr<uint8_t[]> storage_;
};

// What the follower reads and writes: both images with their row stride.
struct RidgeImage {
  const uint8_t* grey = nullptr;
  uint8_t* mark = nullptr;
  int width = 0;
  int height = 0;

  ptrdiff_t Offset(int x, int y) const { return ptrdiff_t(y) * width + x; }
  uint8_t Grey(int x, int y) const { return grey[Offset(x, y)]; }
  uint8_t Mark(Point p) const { return mark[Offset(p.x, p.y)]; }
};

}  // namespace tg::extraction
