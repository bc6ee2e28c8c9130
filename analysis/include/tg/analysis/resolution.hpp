// Recognition of an image's resolution from its size, and the size rules of
// the conversions between 500 and 569 dpi.
#pragma once

#include <cstdint>

namespace tg::analysis {

inline constexpr int kDpi500 = 500;
inline constexpr int kDpi569 = 569;
inline constexpr int kDpi1000 = 1000;

// One row of the capture-size table.
struct CaptureSize {
  int16_t resolution;
  int16_t width;
  int16_t height;
};

inline constexpr int kCaptureSizes = 7;
// Searched in this order.
inline constexpr CaptureSize kCaptureSizeTable[kCaptureSizes] = {
    {569, 296, 560}, {569, 400, 560}, {500, 500, 500}, {500, 1600, 1500},
    {500, 640, 640}, {500, 260, 492}, {500, 348, 492},
};

// The size of an image converted from 500 to 569 dpi: 500 x 500 gives
// 568 x 568; otherwise each side w x 569 / 500, truncated, then the next
// multiple of 4 above its multiple of 4 (400 -> 456, 260 -> 296).
void Img_SizeTo569(int width, int height, int* outWidth, int* outHeight);

// The size of an image converted from 569 to 500 dpi: 568 x 568 gives
// 500 x 500; otherwise each side w x 500 / 569, truncated, then rounded down
// to a multiple of 4 (296 -> 260, 560 -> 492).
void Img_SizeTo500(int width, int height, int* outWidth, int* outHeight);

// Sets found to 1 and dpi to the resolution when the size is recognised: a
// capture size; a size that converts to 500 dpi as a capture size (569); one
// that converts to 569 dpi as a capture size (500); 1000 x 1000 (1000); or,
// with image data given, any image of height >= 300, width >= 200 and a width
// that is a multiple of 4 (500). found 0 leaves dpi unchanged.
void Img_DetectResolution(const uint8_t* image, int width, int height, int* found, int* dpi);

}  // namespace tg::analysis
