// The clean-up of the direction map as NIST's minutiae detector does it
// (after NIST's MINDTCT, NBIS release 5.0): directions that disagree with
// their neighbours are removed, the map is smoothed and its holes filled
// from the nearest valid blocks.
#include <cmath>
#include <cstdlib>

#include "block_maps.hpp"
#include "lfs_math.hpp"

namespace tg::nfiq1 {
namespace {

// The 8-neighbours, clockwise from the top-left.
constexpr int kNeighbourDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

// Whether a valid direction disagrees with its neighbours: too few valid
// ones, or far from their (strong enough) average.
bool Inconsistent(const std::vector<int>& direction, int bx, int by, int width, int height) {
  const NeighbourAverage a = Maps_NeighbourAverage(direction, bx, by, width, height);
  if (a.valid < kRemoveValidNeighboursMin) return true;
  if (a.strength >= kDirectionStrengthMin) {
    int dist = std::abs(a.direction - direction[size_t(by * width + bx)]);
    dist = std::min(dist, kDirections - dist);
    if (dist > kDirectionDistanceMax) return true;
  }
  return false;
}

int TestBlock(std::vector<int>& direction, int bx, int by, int width, int height) {
  int& d = direction[size_t(by * width + bx)];
  if (d != kInvalidDirection && Inconsistent(direction, bx, by, width, height)) {
    d = kInvalidDirection;
    return 1;
  }
  return 0;
}

// One ring around the box (left, top) - (right, bottom): its top edge left to
// right, its right edge top down, its bottom edge right to left, its left
// edge bottom up, each edge only while inside the map.
int TestRing(std::vector<int>& direction, int left, int top, int right, int bottom, int width, int height) {
  int removed = 0;
  if (top >= 0)
    for (int x = std::max(left, 0); x <= std::min(right - 1, width - 1); ++x)
      removed += TestBlock(direction, x, top, width, height);
  if (right < width)
    for (int y = std::max(top, 0); y <= std::min(bottom - 1, height - 1); ++y)
      removed += TestBlock(direction, right, y, width, height);
  if (bottom < height)
    for (int x = std::min(right, width - 1); x >= std::max(left - 1, 0); --x)
      removed += TestBlock(direction, x, bottom, width, height);
  if (left >= 0)
    for (int y = std::min(bottom, height - 1); y >= std::max(top - 1, 0); --y)
      removed += TestBlock(direction, left, y, width, height);
  return removed;
}

// The nearest block from (x, y) stepping by (dx, dy) with a valid direction,
// stopping at a low-contrast block or the map's edge.
bool FindValid(const std::vector<int>& direction, const std::vector<int>& lowContrast, int x, int y, int width,
               int height, int dx, int dy, int& found, int& distance) {
  for (int nx = x + dx, ny = y + dy, steps = 1; nx >= 0 && nx < width && ny >= 0 && ny < height;
       nx += dx, ny += dy, ++steps) {
    const size_t k = size_t(ny * width + nx);
    if (lowContrast[k]) return false;
    if (direction[k] >= 0) {
      found = direction[k];
      distance = steps;
      return true;
    }
  }
  return false;
}

}  // namespace

int Maps_ValidNeighbours(const std::vector<int>& direction, int bx, int by, int width, int height) {
  int valid = 0;
  for (int n = 0; n < 8; ++n) {
    const int x = bx + kNeighbourDx[n], y = by + kNeighbourDy[n];
    if (x >= 0 && x < width && y >= 0 && y < height && direction[size_t(y * width + x)] >= 0) ++valid;
  }
  return valid;
}

NeighbourAverage Maps_NeighbourAverage(const std::vector<int>& direction, int bx, int by, int width, int height) {
  const DirectionVectors& v = Maps_DirectionVectors();
  NeighbourAverage a;
  double cosPart = 0.0, sinPart = 0.0;
  for (int n = 0; n < 8; ++n) {
    const int x = bx + kNeighbourDx[n], y = by + kNeighbourDy[n];
    if (x < 0 || x >= width || y < 0 || y >= height) continue;
    const int d = direction[size_t(y * width + x)];
    if (d == kInvalidDirection) continue;
    cosPart += v.cos[d];
    sinPart += v.sin[d];
    ++a.valid;
  }
  if (a.valid == 0) return a;
  cosPart /= double(a.valid);
  sinPart /= double(a.valid);
  const double strength = Lfs_Trunc(cosPart * cosPart + sinPart * sinPart);
  if (strength < kDirectionStrengthMin) return a;
  a.strength = strength;
  constexpr double kTwoPi = 2 * kPi;
  const double theta = std::fmod(std::atan2(sinPart, cosPart) + kTwoPi, kTwoPi);
  a.direction = Lfs_Round(Lfs_Trunc(theta / (kTwoPi / double(kDirections)))) % kDirections;
  return a;
}

void Maps_RemoveInconsistentDirections(std::vector<int>& direction, int width, int height) {
  const int cx = width >> 1, cy = height >> 1;
  int removed = 0;
  do {
    removed = TestBlock(direction, cx, cy, width, height);
    for (int left = cx - 1, top = cy - 1, right = cx + 1, bottom = cy + 1;
         left >= 0 || right < width || top >= 0 || bottom < height; --left, --top, ++right, ++bottom)
      removed += TestRing(direction, left, top, right, bottom, width, height);
  } while (removed > 0);
}

void Maps_SmoothDirections(std::vector<int>& direction, const std::vector<int>& lowContrast, int width, int height) {
  for (int by = 0; by < height; ++by)
    for (int bx = 0; bx < width; ++bx) {
      const size_t k = size_t(by * width + bx);
      if (lowContrast[k]) continue;
      const NeighbourAverage a = Maps_NeighbourAverage(direction, bx, by, width, height);
      if (a.strength < kDirectionStrengthMin) continue;
      const int needed = direction[k] != kInvalidDirection ? kRemoveValidNeighboursMin : kSmoothValidNeighboursMin;
      if (a.valid >= needed) direction[k] = a.direction;
    }
}

void Maps_InterpolateDirections(std::vector<int>& direction, const std::vector<int>& lowContrast, int width,
                                int height) {
  constexpr int kDx[4] = {0, 1, 0, -1};  // north, east, south, west
  constexpr int kDy[4] = {-1, 0, 1, 0};
  std::vector<int> out = direction;
  for (int by = 0; by < height; ++by)
    for (int bx = 0; bx < width; ++bx) {
      const size_t k = size_t(by * width + bx);
      if (lowContrast[k] || direction[k] != kInvalidDirection) continue;
      bool found[4] = {};
      int dir[4] = {}, dist[4] = {};
      int totalFound = 0, totalDist = 0;
      for (int n = 0; n < 4; ++n) {
        found[n] = FindValid(direction, lowContrast, bx, by, width, height, kDx[n], kDy[n], dir[n], dist[n]);
        if (found[n]) {
          totalDist += dist[n];
          ++totalFound;
        }
      }
      if (totalFound < kInterpolateNeighboursMin) continue;
      // Each direction weighs by the other directions' distances.
      int delta[4] = {}, totalDelta = 0;
      for (int n = 0; n < 4; ++n)
        if (found[n]) {
          delta[n] = totalDist - dist[n];
          totalDelta += delta[n];
        }
      double average = 0.0;
      for (int n = 0; n < 4; ++n)
        if (found[n]) average += dir[n] * (delta[n] / double(totalDelta));
      out[k] = Lfs_Round(Lfs_Trunc(average));
    }
  direction.swap(out);
}

}  // namespace tg::nfiq1
