// False minutiae at blocks without ridge direction, and side minutiae,
// removed as NIST's minutiae detector removes them (after NIST's MINDTCT,
// NBIS release 5.0). Blocks here are x / kBlockSize, y / kBlockSize.
#include <algorithm>
#include <cmath>
#include <vector>

#include "contour.hpp"
#include "lfs_math.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {
namespace {

constexpr double kPiFactor = kPi / double(kDirections);

// NIST's extremes of a sequence: the middle of each run at a turning point,
// with its type (-1 a minimum, 1 a maximum).
struct Extreme {
  int value, type, index;
};

void Extremes(const std::vector<int>& items, std::vector<Extreme>& out) {
  out.clear();
  const int n = int(items.size());
  if (n < 3) return;
  int diff = items[1] - items[0];
  int state = diff > 0 ? 1 : diff < 0 ? -1 : 0;
  int start = 0;
  for (int i = 1; i < n - 1; ++i) {
    diff = items[size_t(i + 1)] - items[size_t(i)];
    if (diff == 0) continue;
    const int next = diff > 0 ? 1 : -1;
    if (state == next) {
      start = i;
      continue;
    }
    // A turn (or, after a flat start, a run longer than one step) marks the
    // middle of the run as an extreme of the opposite kind.
    if (state == -next || i - start > 1) {
      const int loc = (start + i) / 2;
      out.push_back({items[size_t(loc)], -next, loc});
    }
    state = next;
    start = i;
  }
}

bool BlockInvalid(const BlockMaps& maps, int x, int y) {
  return maps.direction[size_t(maps.Index(x / kBlockSize, y / kBlockSize))] == kInvalidDirection;
}

}  // namespace

void Minutiae_RemovePointingToInvalidBlocks(const BlockMaps& maps, MinutiaList& minutiae) {
  std::erase_if(minutiae, [&](const Minutia& m) {
    // The block a few pixels behind the minutia, against its direction.
    const double theta = m.direction * kPiFactor;
    const int dx = Lfs_Round(Lfs_Trunc(std::sin(theta) * double(kTransDirectionPixels)));
    const int dy = Lfs_Round(Lfs_Trunc(std::cos(theta) * double(kTransDirectionPixels)));
    const int bx = std::min(maps.width - 1, std::max(0, (m.x - dx) / kBlockSize));
    const int by = std::min(maps.height - 1, std::max(0, (m.y + dy) / kBlockSize));
    return maps.direction[size_t(maps.Index(bx, by))] == kInvalidDirection;
  });
}

void Minutiae_RemoveNearInvalidBlocks(const BlockMaps& maps, MinutiaList& minutiae) {
  // The neighbour blocks a minutia near a block side or corner looks at:
  // the range [start, end] of the ring N, NE, E, SE, S, SW, W, NW, N by
  // where in its block the minutia lies (3 x 3 zones).
  constexpr int kStart[9] = {6, 0, 0, 6, -1, 2, 4, 4, 2};
  constexpr int kEnd[9] = {8, 0, 2, 6, -1, 2, 6, 4, 4};
  constexpr int kRingDx[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
  constexpr int kRingDy[9] = {-1, -1, 0, 1, 1, 1, 0, -1, -1};
  constexpr int kLow = kInvalidBlockMargin, kHigh = kBlockSize - kInvalidBlockMargin - 1;
  std::erase_if(minutiae, [&](const Minutia& m) {
    const int bx = m.x / kBlockSize, by = m.y / kBlockSize;
    const int px = m.x % kBlockSize, py = m.y % kBlockSize;
    const int ix = px < kLow ? 0 : px > kHigh ? 2 : 1;
    const int iy = py < kLow ? 0 : py > kHigh ? 2 : 1;
    if (ix == 1 && iy == 1) return false;
    for (int k = kStart[iy * 3 + ix]; k <= kEnd[iy * 3 + ix]; ++k) {
      const int nx = bx + kRingDx[k], ny = by + kRingDy[k];
      if (nx < 0 || nx >= maps.width || ny < 0 || ny >= maps.height) return true;
      if (maps.direction[size_t(maps.Index(nx, ny))] == kInvalidDirection &&
          Maps_ValidNeighbours(maps.direction, nx, ny, maps.width, maps.height) < kRemoveValidNeighbourMin)
        return true;
    }
    return false;
  });
}

void Minutiae_RemoveOrAdjustSideMinutiae(const BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae) {
  Contour c;
  std::vector<int> rotatedY;
  std::vector<Extreme> extremes;
  size_t kept = 0;
  for (size_t i = 0; i < minutiae.size(); ++i) {
    Minutia m = minutiae[i];
    if (Contour_Centred(b, kSideHalfContour, {m.x, m.y, m.ex, m.ey}, c) != Trace::kDone) continue;
    // The contour's height across the minutia's direction: a true minutia
    // is its one lowest point (or the lower of two, around a peak).
    const double theta = double(m.direction) * kPiFactor;
    const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    rotatedY.resize(c.size());
    for (size_t j = 0; j < c.size(); ++j)
      rotatedY[j] = Lfs_Round(Lfs_Trunc(double(c[j].x) * sinTheta - double(c[j].y) * cosTheta));
    Extremes(rotatedY, extremes);
    int at = -1;
    if (extremes.size() == 1 && extremes[0].type == -1)
      at = extremes[0].index;
    else if (extremes.size() == 3 && extremes[0].type == -1)
      at = extremes[0].value < extremes[2].value ? extremes[0].index : extremes[2].index;
    if (at < 0) continue;
    const ContourPoint& p = c[size_t(at)];
    m.x = p.x;
    m.y = p.y;
    m.ex = p.ex;
    m.ey = p.ey;
    if (!BlockInvalid(maps, m.x, m.y)) minutiae[kept++] = m;
  }
  minutiae.resize(kept);
}

}  // namespace tg::nfiq1
