#include "tg/sim/grating.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tg/sim/grey_level.hpp"
#include "tg/sim/parameters.hpp"
#include "tg/sim/random.hpp"

namespace tg::sim {
namespace {

void CheckSize(int width, int height) {
  if (width < 1 || height < 1 || width > param::kFrameMax || height > param::kFrameMax)
    throw std::invalid_argument("image size outside 1-8192 pixels");
}

// 1 inside the ellipse, 0 outside, 0.5 on its edge, over a band of edgePx.
double EllipseWeight(double dx, double dy, double ax, double ay, double edgePx) {
  const double rho = std::sqrt((dx / ax) * (dx / ax) + (dy / ay) * (dy / ay));
  if (edgePx <= 0.0) return rho < 1.0 ? 1.0 : 0.0;
  return SoftEdge((rho - 1.0) * std::min(ax, ay) / edgePx);
}

}  // namespace

GreyImage Grating_Render(const GratingParams& p) {
  CheckSize(p.width, p.height);
  if (!(p.periodPx >= 2.0)) throw std::invalid_argument("grating period below 2 pixels");
  if (!(p.noiseSigma >= 0.0)) throw std::invalid_argument("negative noise");
  for (double v : {p.ridgeAngle, p.phase, p.level, p.amplitude, p.background, p.centreX, p.centreY, p.halfAxisX,
                   p.halfAxisY, p.edgePx, p.periodPx})
    if (!std::isfinite(v)) throw std::invalid_argument("grating parameter not finite");
  const double cx = p.centreX < 0.0 ? 0.5 * (p.width - 1) : p.centreX;
  const double cy = p.centreY < 0.0 ? 0.5 * (p.height - 1) : p.centreY;
  const double ax = p.halfAxisX <= 0.0 ? 0.45 * p.width : p.halfAxisX;
  const double ay = p.halfAxisY <= 0.0 ? 0.45 * p.height : p.halfAxisY;
  // The ridges run along (cos a, -sin a) on the image; the wave across them.
  const double nx = -std::sin(p.ridgeAngle), ny = -std::cos(p.ridgeAngle);
  const double k = param::kTwoPi / p.periodPx;
  GreyImage img(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double wave = p.level - p.amplitude * std::cos(k * (dx * nx + dy * ny) + p.phase);
      double v = p.background + (wave - p.background) * EllipseWeight(dx, dy, ax, ay, p.edgePx);
      if (p.noiseSigma > 0.0) v += p.noiseSigma * HashNoise(p.noiseSeed, uint32_t(x), uint32_t(y));
      img.At(x, y) = ToGrey(v);
    }
  return img;
}

GreyImage Blank_Render(int width, int height, double level, double noiseSigma, uint64_t noiseSeed) {
  CheckSize(width, height);
  if (!(noiseSigma >= 0.0)) throw std::invalid_argument("negative noise");
  if (!std::isfinite(level) || !std::isfinite(noiseSigma)) throw std::invalid_argument("level not finite");
  GreyImage img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double n = noiseSigma > 0.0 ? noiseSigma * HashNoise(noiseSeed, uint32_t(x), uint32_t(y)) : 0.0;
      img.At(x, y) = ToGrey(level + n);
    }
  return img;
}

GreyImage Noise_Render(int width, int height, uint64_t seed) {
  CheckSize(width, height);
  GreyImage img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img.At(x, y) = uint8_t(Mix64(seed ^ (uint64_t(y) << 32 | uint32_t(x))) >> 56);
  return img;
}

}  // namespace tg::sim
