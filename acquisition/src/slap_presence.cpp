#include "tg/acquisition/slap_presence.hpp"

#include <algorithm>
#include <functional>

#include "tg/acquisition/parameters.hpp"

namespace tg::acquisition {
namespace {

// Gradient energy of the block centred at (x, y), 0-255.
int BlockEnergy(const FrameRegion& r, int x, int y) {
  const int half = std::min(kSlapMaxHalfWindow, kSlapBlock / 2);
  int64_t sum = 0;
  int n = 0;
  for (int row = y - half + 1; row <= y + half - 1; ++row) {
    const uint8_t* above = r.origin + size_t(row - 1) * size_t(r.stride);
    const uint8_t* below = r.origin + size_t(row + 1) * size_t(r.stride);
    for (int k = x - half + 1; k <= x + half - 1; ++k) {
      // Arithmetic shifts: negative sums round down.
      const int gv = (above[k - 1] + above[k + 1] - below[k - 1] - below[k + 1]) >> 2;
      const int gh = (above[k - 1] + below[k - 1] - above[k + 1] - below[k + 1]) >> 2;
      sum += int64_t(gv) * gv + int64_t(gh) * gh;
      ++n;
    }
  }
  const double e = double(sum) / (kSlapGradientScale * n) * kSlapEnergyScale;
  return std::min(int(e), kByteMax);
}

}  // namespace

RegionPresence Slap_RegionPresence(const FrameRegion& r) {
  const int d = kSlapBlock;
  int64_t total = 0;
  int blocks = 0;
  int64_t strong = 0, strongX = 0;  // energy and x-weighted energy of the strong blocks
  for (int y = d; y < r.height - d; y += d)
    for (int x = d; x < r.width - d; x += d) {
      const int e = BlockEnergy(r, x, y);
      total += e;
      ++blocks;
      if (e > kSlapCentreMinEnergy) {
        strong += e;
        strongX += int64_t(x) * e;
      }
    }
  RegionPresence out;
  if (blocks == 0) return out;
  const double mean = double(total) / blocks / kSlapEnergyDivisor;
  const double v = mean * mean;
  out.presence = std::min(int(v), kByteMax);
  out.empty = v <= kSlapEmptyRegion;
  // Both sums are non-negative: the integer division truncates towards 0.
  if (!out.empty && strong > 0) out.centre = d / 2 + int(strongX / strong);
  return out;
}

int Slap_CombinePresence(int p1, int p2, int p3, int p4) {
  int v[4] = {p1, 2 * p2, 2 * p3, 2 * p4};
  std::sort(v, v + 4, std::greater<int>());
  const int presence = v[1] < kSlapSecondRegionMin ? 2 * v[0] : v[0] + v[1];
  return std::min(presence, kByteMax);
}

int Slap_FramePresence(const uint8_t* image, int w, int h) {
  const auto at = [&](int row, int column, int width, int height) {
    return Slap_RegionPresence({image + size_t(row) * size_t(w) + size_t(column), w, width, height}).presence;
  };
  const int band = at(h / 4, 0, w, h / 2 - h / 4);
  const int centre = at(h / 3, w / 4, w / 2, h / 2);
  const int lowerLeft = at(h / 2, 0, w / 2, h - h / 2);
  const int lowerRight = at(h / 2, w / 2, w - w / 2, h - h / 2);
  return Slap_CombinePresence(band, centre, lowerLeft, lowerRight);
}

}  // namespace tg::acquisition
