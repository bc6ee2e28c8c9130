// Pixel filters run before the block analysis: a weighted 3 x 3 smoothing,
// the local background (a 12 x 12 box mean in the gradient mode, a 13 x 13
// order statistic otherwise) and a square-root contrast stretch about it.
//
// Images are 8-bit grey, width x height bytes without gaps (rows bottom row
// first in a work context; the filters do not care).
#pragma once

#include <cstdint>

#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/work_context.hpp"

namespace tg::analysis {

// Every interior pixel becomes (the sum of its 3 x 3 neighbourhood + the
// pixel itself) / 10; the first and last rows and columns are copied.
// source and destination must not overlap.
void Img_Smooth3x3(const uint8_t* source, int width, int height, uint8_t* destination);

// integral[y * width + x] = the sum of the pixels of rows 0..y, columns 0..x.
void Img_IntegralImage(const uint8_t* image, int width, int height, uint32_t* integral);

// For rows and columns 6 .. size - 8, the mean (truncated) of the 12 x 12
// pixels from 5 before to 6 after, from the integral image. Other pixels of
// background are not written.
void Img_BoxMean(const uint32_t* integral, int width, int height, uint8_t* background);

// For every pixel at least radius from each edge: the number of grey levels,
// counted from 0 upwards, that the pixels of its (2 radius + 1)^2 window need
// to reach a = trunc(window x share) pixels (the a-th smallest level + 1), at
// most 255. Other pixels of background are not written. Exact: the same
// values as sorting each window. columns is the working storage of the
// column counts; a radius above kMaxMedianRadius or a width above
// kMaxImageWidth writes nothing.
void Img_LocalMedian(const uint8_t* image, int width, int height, int radius, float share, uint8_t* background,
                     MedianColumns& columns);

// For rows and columns 6 .. size - 8: p becomes b + gain x sign(p - b) x
// floor(sqrt |p - b|) with b the background, clamped to 0..255, written to
// image and to scratch.
void Img_StretchContrast(uint8_t* image, int width, int height, const uint8_t* background, int gain, uint8_t* scratch);

// The whole prefilter of the context's image: smoothing, background (box
// mean in mode kAnalysisModeGradient, local median otherwise), contrast
// stretch (also into scratch, an image-sized buffer: the work copy's image),
// and two more smoothings. Does nothing for an image without pixels or
// larger than the largest image.
void Img_Prefilter(EnhanceState& state, FingerWorkContext& context, uint8_t* scratch, int mode);

}  // namespace tg::analysis
