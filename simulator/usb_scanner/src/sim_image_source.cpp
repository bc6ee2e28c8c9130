#include "tg/sim/sim_image_source.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "tg/sim/parameters.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::sim {
namespace {

int PlatenPixels(double ppi) { return static_cast<int>(std::lround(kPlatenMm / param::kMmPerInch * ppi)); }

GreyImage GeneratedPlaten(const SimImageSource& source) {
  ImpressionParams imp = source.impression;
  imp.ppi = kPlatenGeneratedPpi;
  imp.width = imp.height = PlatenPixels(kPlatenGeneratedPpi);
  imp.background = kPlatenBackground;
  return Print_Render(Finger_Create(source.finger), imp).image;
}

// The fixed image centred on a platen of background: each side is either
// padded or cut evenly.
GreyImage FixedPlaten(const SimImageSource& source) {
  const int side = PlatenPixels(source.fixedPpi);
  GreyImage platen(side, side, kPlatenBackground);
  const GreyImage& img = source.fixed;
  const int dx = (side - img.width) / 2, dy = (side - img.height) / 2;
  for (int y = std::max(0, dy); y < std::min(side, dy + img.height); ++y)
    for (int x = std::max(0, dx); x < std::min(side, dx + img.width); ++x) platen.At(x, y) = img.At(x - dx, y - dy);
  return platen;
}

}  // namespace

SimImageSource SimImage_Generated(uint64_t fingerSeed, uint64_t impressionSeed) {
  SimImageSource s;
  s.finger.seed = fingerSeed;
  if (impressionSeed != 0) s.impression = Impression_Draw(impressionSeed);
  return s;
}

SimImageSource SimImage_Fixed(GreyImage image, double ppi) {
  if (!(ppi >= param::kPpiMin && ppi <= param::kPpiMax) || image.empty())
    throw std::invalid_argument("fixed platen image: empty, or resolution out of range");
  SimImageSource s;
  s.fixed = std::move(image);
  s.fixedPpi = ppi;
  return s;
}

GreyImage SimImage_Platen(const SimImageSource& source) {
  return source.fixed.empty() ? GeneratedPlaten(source) : FixedPlaten(source);
}

}  // namespace tg::sim
