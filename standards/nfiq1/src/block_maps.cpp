// NIST's block maps in the order its minutiae detector builds them (after
// NIST's MINDTCT, NBIS release 5.0), with the closing of the low-flow map and
// the high-curvature map.
#include "block_maps.hpp"

#include <algorithm>

#include "lfs_math.hpp"

namespace tg::nfiq1 {
namespace {

// A 4-neighbour of a flag image, or `outside` past the edge.
uint8_t Neighbour(const std::vector<uint8_t>& image, int x, int y, int dx, int dy, int width, int height,
                  uint8_t outside) {
  const int nx = x + dx, ny = y + dy;
  if (nx < 0 || nx >= width || ny < 0 || ny >= height) return outside;
  return image[size_t(ny * width + nx)];
}

// Sets every clear pixel with a set 4-neighbour (dilate) or clears every set
// pixel with a clear 4-neighbour, the edge counting as set (erode).
void Morph(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int width, int height, bool dilate) {
  out = in;
  const uint8_t outside = dilate ? 0 : 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t k = size_t(y * width + x);
      if ((in[k] != 0) == dilate) continue;
      const bool w = Neighbour(in, x, y, -1, 0, width, height, outside) != 0;
      const bool e = Neighbour(in, x, y, 1, 0, width, height, outside) != 0;
      const bool n = Neighbour(in, x, y, 0, -1, width, height, outside) != 0;
      const bool s = Neighbour(in, x, y, 0, 1, width, height, outside) != 0;
      if (dilate && (w || e || n || s)) out[k] = 1;
      if (!dilate && !(w && e && n && s)) out[k] = 0;
    }
}

// NIST's vorticity: how many times the directions turn one way, less the
// other way, going round the 8-neighbours.
int Vorticity(const std::vector<int>& direction, int bx, int by, int width, int height) {
  constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  constexpr int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
  int value[8];
  for (int n = 0; n < 8; ++n) {
    const int x = bx + kDx[n], y = by + kDy[n];
    value[n] = x >= 0 && x < width && y >= 0 && y < height ? direction[size_t(y * width + x)] : kInvalidDirection;
  }
  int measure = 0;
  for (int n = 0; n < 8; ++n) {
    const int d1 = value[n], d2 = value[(n + 1) % 8];
    if (d1 == d2 || d1 < 0 || d2 < 0) continue;
    int dist = d2 - d1;
    if (dist < 0) dist += kDirections;
    measure += dist > (kDirections >> 1) ? -1 : 1;
  }
  return measure;
}

// NIST's curvature: the largest distance from the block's direction to a
// neighbour's.
int Curvature(const std::vector<int>& direction, int bx, int by, int width, int height) {
  constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
  constexpr int kDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
  const int own = direction[size_t(by * width + bx)];
  int measure = -1;
  for (int n = 0; n < 8; ++n) {
    const int x = bx + kDx[n], y = by + kDy[n];
    const int d = x >= 0 && x < width && y >= 0 && y < height ? direction[size_t(y * width + x)] : kInvalidDirection;
    measure = std::max(measure, Lfs_ClosestDirectionDistance(own, d, kDirections));
  }
  return measure;
}

void SetMargin(std::vector<int>& map, int width, int height, int value) {
  for (int x = 0; x < width; ++x) {
    map[size_t(x)] = value;
    map[size_t((height - 1) * width + x)] = value;
  }
  for (int y = 1; y < height - 1; ++y) {
    map[size_t(y * width)] = value;
    map[size_t(y * width + width - 1)] = value;
  }
}

}  // namespace

void Maps_CloseFlags(std::vector<int>& flags, int width, int height) {
  std::vector<uint8_t> a(flags.size()), b;
  for (size_t k = 0; k < flags.size(); ++k) a[k] = uint8_t(flags[k]);
  Morph(a, b, width, height, true);
  Morph(b, a, width, height, true);
  Morph(a, b, width, height, false);
  Morph(b, a, width, height, false);
  for (size_t k = 0; k < flags.size(); ++k) flags[k] = a[k];
}

void Maps_HighCurvature(const std::vector<int>& direction, int width, int height, std::vector<int>& highCurve) {
  highCurve.assign(direction.size(), 0);
  for (int by = 0; by < height; ++by)
    for (int bx = 0; bx < width; ++bx) {
      const int valid = Maps_ValidNeighbours(direction, bx, by, width, height);
      if (valid == 0) continue;
      const size_t k = size_t(by * width + bx);
      if (direction[k] == kInvalidDirection) {
        if (valid >= kVorticityValidNeighboursMin &&
            Vorticity(direction, bx, by, width, height) >= kHighCurveVorticityMin)
          highCurve[k] = 1;
      } else if (Curvature(direction, bx, by, width, height) >= kHighCurveCurvatureMin) {
        highCurve[k] = 1;
      }
    }
}

void Maps_Compute(const PaddedImage& padded, int width, int height, BlockMaps& maps) {
  std::vector<int> origins;
  Maps_BlockOrigins(width, height, padded.pad, padded.width, origins, maps.width, maps.height);
  Maps_InitialMaps(padded, origins, maps);
  const int w = maps.width, h = maps.height;
  Maps_CloseFlags(maps.lowFlow, w, h);
  Maps_RemoveInconsistentDirections(maps.direction, w, h);
  Maps_SmoothDirections(maps.direction, maps.lowContrast, w, h);
  Maps_InterpolateDirections(maps.direction, maps.lowContrast, w, h);
  Maps_RemoveInconsistentDirections(maps.direction, w, h);
  Maps_SmoothDirections(maps.direction, maps.lowContrast, w, h);
  SetMargin(maps.direction, w, h, kInvalidDirection);
  Maps_HighCurvature(maps.direction, w, h, maps.highCurve);
}

}  // namespace tg::nfiq1
