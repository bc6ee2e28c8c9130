// The merge of repeated detections and the duplicate removal of NIST's
// minutiae detector (after NIST's MINDTCT, NBIS release 5.0).
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "contour.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {
namespace {

// Whether m is a repeat of `other`: same type, within kMaxMinutiaDelta in x
// and y, directions within a quarter circle.
bool Similar(const Minutia& other, const Minutia& m, int& dx, int& dy) {
  dx = std::abs(other.x - m.x);
  if (dx >= kMaxMinutiaDelta) return false;
  dy = std::abs(other.y - m.y);
  if (dy >= kMaxMinutiaDelta) return false;
  if (other.type != m.type) return false;
  int delta = std::abs(other.direction - m.direction);
  delta = std::min(delta, (kDirections << 1) - delta);
  return delta <= (kDirections >> 2);
}

// Whether m lies on `other`'s contour within kMaxMinutiaDelta steps.
bool OnContour(const Minutia& other, const Minutia& m, Turn turn, const BinaryImage& b) {
  return Contour_Search(b, m.x, m.y, kMaxMinutiaDelta, {other.x, other.y, other.ex, other.ey}, turn);
}

Scan ScanOfDirection(int blockDirection) {
  constexpr int kQuarter = kDirections >> 2;
  return blockDirection <= kQuarter || blockDirection > kQuarter * 3 ? Scan::kHorizontal : Scan::kVertical;
}

}  // namespace

void Minutiae_Add(const Minutia& m, const BinaryImage& b, MinutiaList& minutiae) {
  for (const Minutia& other : minutiae) {
    int dx = 0, dy = 0;
    if (!Similar(other, m, dx, dy)) continue;
    if (dx == 0 && dy == 0) return;
    if (OnContour(other, m, Turn::kClockwise, b) || OnContour(other, m, Turn::kCounterClockwise, b)) return;
  }
  minutiae.push_back(m);
}

void Minutiae_AddFromScan(const Minutia& m, Scan scan, int blockDirection, const BinaryImage& b,
                          MinutiaList& minutiae) {
  for (int i = int(minutiae.size()) - 1; i >= 0; --i) {
    const Minutia& other = minutiae[size_t(i)];
    int dx = 0, dy = 0;
    if (!Similar(other, m, dx, dy)) continue;
    if (dx == 0 && dy == 0) return;
    if (!OnContour(other, m, Turn::kClockwise, b) && !OnContour(other, m, Turn::kCounterClockwise, b)) continue;
    // The same minutia seen before: the scan that runs across the block's
    // ridges keeps its detection.
    if (blockDirection < 0 || ScanOfDirection(blockDirection) != scan) return;
    minutiae.erase(minutiae.begin() + i);
  }
  minutiae.push_back(m);
}

void Minutiae_RemoveDuplicates(int width, MinutiaList& minutiae) {
  std::stable_sort(minutiae.begin(), minutiae.end(),
                   [width](const Minutia& a, const Minutia& b) { return a.x * width + a.y < b.x * width + b.y; });
  for (size_t i = minutiae.size(); i-- > 1;)
    if (minutiae[i].x == minutiae[i - 1].x && minutiae[i].y == minutiae[i - 1].y)
      minutiae.erase(minutiae.begin() + ptrdiff_t(i - 1));
}

}  // namespace tg::nfiq1
