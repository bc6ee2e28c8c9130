// The samplers of the image correction: each reads the raw frame at one map
// point and returns the output grey level 0-255. Grey levels go through the
// selected grey table; the border sharpening works on raw levels.
//
// Map points may fall outside the raw frame (corners near its edge, the
// bicubic neighbourhood): the point is clamped to the frame and every pixel
// index to its edge, so a sampler never reads outside the frame. Points
// inside the frame are not affected by the clamping.
#pragma once

#include <cstdint>

#include "tg/usb/warp_maps.hpp"

namespace tg::usb {

// The 3 x 3 sharpening kernel, row by row, and its divisor.
struct SharpenKernel {
  int taps[9] = {};
  int divisor = 0;
};

// Centre 8, the eight neighbours -1, divisor 9.
SharpenKernel SharpenKernel_Border();

// What a sampler reads: the raw frame, the grey table in use and the kernel.
struct SampleSource {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  const float* table = nullptr;
  const SharpenKernel* kernel = nullptr;
};

// Which output pixel is sampled: its column and row in the map.
struct SampleSite {
  const WarpMap* map = nullptr;
  int column = 0;
  int row = 0;
};

// b + 0.5 t ((c - a) + t ((2a - 5b + 4c - d) + t (3b - a - 3c + d))).
float CatmullRom(float a, float b, float c, float d, float t);

// The sharpening added near the top and bottom of the raw frame at pixel
// (c, d): zero in the middle third of the rows and within 3 pixels of any
// border; elsewhere the kernel response / divisor, weighted by the depth q
// into the outer third: full weight from H / 6 on, q^2 / (H / 6)^2 before.
float SharpenNearBorder(const SampleSource& source, int c, int d);

// The weight (0-1000) of the sharpening at row d of a frame of height h.
int SharpenWeight(int d, int height);

int SampleBilinear(const SampleSite& site, const SampleSource& source);
int SampleBilinearSharpened(const SampleSite& site, const SampleSource& source);
// Oriented bicubic: the four raw rows around the point are each read along
// the map's column direction, so that ridges slanted like the columns are
// interpolated along their own direction.
float SampleBicubic(const SampleSite& site, const SampleSource& source);
int SampleBicubicSharpened(const SampleSite& site, const SampleSource& source);

enum class SamplerKind { kBilinear, kBilinearSharpened, kBicubicSharpened };

// Samples every point of the map, row by row: out[n * width + j] is the
// sample at map point (j, n).
void SampleMap(const WarpMap& map, const SampleSource& source, SamplerKind sampler, uint8_t* out);

}  // namespace tg::usb
