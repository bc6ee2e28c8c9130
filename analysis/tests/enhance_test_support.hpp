// Helpers of the ridge preparation tests: a current context with the SDK's
// work copy, gratings and prints stored bottom row first, their ridge
// directions, and a correlation measure.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "block_test_support.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/sim/grating.hpp"

namespace tg::analysis::testing {

constexpr double kPiD = 3.141592653589793;

// The current context (image buffer sized for the largest image, as the
// SDK's) and the work copy with its own image buffer.
struct Contexts {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kMaxImageBytes, 0);
  std::vector<uint8_t> workPixels = std::vector<uint8_t>(kMaxImageBytes, 0);
  ContextPtr current = NewContext(pixels.data());
  ContextPtr work = NewContext(workPixels.data());

  // Stores a top-row-first image bottom row first.
  void Load(const GreyImage& image, int resolution = 569) {
    for (int y = 0; y < image.height; ++y) {
      std::copy(image.Row(y), image.Row(y) + image.width, pixels.data() + size_t(image.height - 1 - y) * image.width);
    }
    current->width = uint16_t(image.width);
    current->height = uint16_t(image.height);
    current->resolution = resolution;
    current->imageValid = 1;
  }
  // The current image, top row first again.
  GreyImage Image() const {
    GreyImage out(current->width, current->height);
    for (int y = 0; y < out.height; ++y) {
      const uint8_t* row = pixels.data() + size_t(out.height - 1 - y) * out.width;
      std::copy(row, row + out.width, out.Row(y));
    }
    return out;
  }
};

// A grating of the given size, ridge angle (as shown, counter-clockwise from
// +x; the same angle from +x towards increasing stored row once stored),
// period and noise, in the generator's default ellipse.
inline sim::GratingParams Grating(int width, int height, double angle, double period, double noise = 0.0,
                                  uint64_t seed = 0) {
  sim::GratingParams g;
  g.width = width;
  g.height = height;
  g.ridgeAngle = angle;
  g.periodPx = period;
  g.noiseSigma = noise;
  g.noiseSeed = seed;
  return g;
}

// Pearson correlation of two images over the pixels where keep(x, y) holds.
template <class Keep>
double Correlation(const GreyImage& a, const GreyImage& b, Keep&& keep) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  int n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!keep(x, y)) continue;
      const double u = a.At(x, y), v = b.At(x, y);
      sa += u, sb += v, saa += u * u, sbb += v * v, sab += u * v;
      ++n;
    }
  }
  const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

// Distance in direction slots (pi / 16 each) between an orientation code and
// a ridge angle in the stored image's convention (from +x towards increasing
// stored row, modulo pi).
inline double SlotDistance(uint8_t code, double angle) {
  const double theta = code * kPiD / 256 - kPiD / 2;
  double d = std::fmod(std::fabs(theta - angle), kPiD);
  d = std::min(d, kPiD - d);
  return d / (kPiD / 16);
}

}  // namespace tg::analysis::testing
