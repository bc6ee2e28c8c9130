// Bicubic resampling between the working resolutions (1000 -> 500,
// 1000 -> 569, 500 -> 569, 569 -> 500) and the 180-degree rotation of the
// acquisition-rotation setting.
//
// Images are 8-bit grey, row-major, without gaps between rows. Every call
// takes its destination with its capacity in bytes and refuses, with
// kResampleRefused and nothing written, any size it cannot hold; callers
// report that as a failed conversion. The kernel table is built on the first
// resampling and kept for the life of the process; nothing is allocated per
// call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::analysis {

inline constexpr int kResampleRefused = -1;

// Values of the acquisition-rotation setting.
inline constexpr int kRotationNone = 1;
inline constexpr int kRotation180 = 2;

// Resamples source (sourceWidth x sourceHeight) to destination
// (destinationWidth x destinationHeight) so that the corner pixels map onto
// each other: destination pixel (j, i) samples the source at
// (j (sw - 1) / (dw - 1), i (sh - 1) / (dh - 1)), bicubically with the
// a = -0.6 byte kernel where the 4 x 4 neighbourhood lies inside the source,
// else from the nearest source pixel.
// Returns 0; kResampleRefused for a null pointer, a source side below 1, a
// destination side below 2 or a destination capacity below dw x dh bytes.
int Img_ResampleBicubic(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                        size_t destinationCapacity, int destinationWidth, int destinationHeight);

// 1000 x 1000 at 1000 dpi to 500 x 500 (respectively 568 x 568 at 569 dpi).
// Sets the output size and resamples when both source and destination are
// given; with either null it only reports the size. kResampleRefused for any
// other source size or a destination capacity too small.
int Img_Convert1000To500(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                         int* outWidth, int* outHeight);
int Img_Convert1000To569(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                         int* outWidth, int* outHeight);

// 500 -> 569 dpi (sizes of Img_SizeTo569) and 569 -> 500 dpi (Img_SizeTo500).
// Sets the output size and resamples when both buffers are given; with either
// null it only reports the size. kResampleRefused when the output would be
// larger than the largest image (kMaxImageWidth x kMaxImageHeight) or smaller
// than 2 x 2, or exceeds the destination capacity.
int Img_Convert500To569(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                        int* outWidth, int* outHeight);
int Img_Convert569To500(const uint8_t* source, int width, int height, uint8_t* destination, size_t destinationCapacity,
                        int* outWidth, int* outHeight);

// Turns the image by 180 degrees in place when rotation is kRotation180;
// any other setting leaves it. Returns 0.
int Img_ApplyRotation(uint8_t* image, int width, int height, int rotation);

// Turns the image by 180 degrees in place (reverses the whole buffer).
void Img_Rotate180(uint8_t* image, int width, int height);

}  // namespace tg::analysis
