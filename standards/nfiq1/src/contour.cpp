// Contour tracing on the binary image (after NIST's MINDTCT, NBIS release
// 5.0): the 8-neighbours of a pixel are scanned round from its edge pixel,
// and the contour goes on to the first feature pixel that follows an edge
// pixel; a diagonal step is taken only when it does not cut a corner.
#include "contour.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "lfs_math.hpp"

namespace tg::nfiq1 {
namespace {

// Neighbour i of a pixel, clockwise from north.
constexpr int kNbrDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kNbrDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kNorth = 0, kEast = 2, kSouth = 4, kWest = 6;

// The neighbour index of a 4-neighbour (x2, y2) of (x1, y1); -1 for others.
int StartNeighbour(int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y2 > y1) return kSouth;
  if (x1 == x2 && y2 < y1) return kNorth;
  if (x2 > x1 && y1 == y2) return kEast;
  if (x2 < x1 && y1 == y2) return kWest;
  return -1;
}

int NextNeighbour(int i, Turn turn) { return turn == Turn::kClockwise ? (i + 1) % 8 : (i + 7) % 8; }

// Traces onto the end of `contour`, as Contour_Trace.
Trace TraceOnto(const BinaryImage& b, int maxLength, int loopX, int loopY, const ContourPoint& start, Turn turn,
                Contour& contour) {
  if (b.At(start.x, start.y) == b.At(start.ex, start.ey)) return Trace::kIgnore;
  ContourPoint current = start, next;
  for (int i = 0; i < maxLength; ++i) {
    if (!Contour_Next(b, current, turn, next)) break;
    if (next.x == loopX && next.y == loopY) return Trace::kLoop;
    contour.push_back(next);
    current = next;
  }
  return Trace::kDone;
}

// A contour holding a first half (its first `first` points) and a second:
// the first half reversed, the point, the second half.
void Join(size_t first, const ContourPoint& point, Contour& contour) {
  std::reverse(contour.begin(), contour.begin() + ptrdiff_t(first));
  contour.insert(contour.begin() + ptrdiff_t(first), point);
}

}  // namespace

bool Contour_Next(const BinaryImage& b, const ContourPoint& from, Turn turn, ContourPoint& next) {
  const int feature = b.At(from.x, from.y);
  const int edge = b.At(from.ex, from.ey);
  int i = StartNeighbour(from.x, from.y, from.ex, from.ey);
  int nx = from.ex, ny = from.ey, pixel = edge;
  for (int step = 0; step < 8; ++step) {
    const int px = nx, py = ny, previous = pixel;
    i = NextNeighbour(i, turn);
    nx = from.x + kNbrDx[i];
    ny = from.y + kNbrDy[i];
    if (!b.Inside(nx, ny)) return false;
    pixel = b.At(nx, ny);
    if (pixel != feature || previous != edge) continue;
    if (i % 2 == 0) {
      next = {nx, ny, px, py};
      return true;
    }
    // A diagonal neighbour: taken only when the next one round is feature
    // too, else the scan goes on from that one.
    const int ni = NextNeighbour(i, turn);
    const int x2 = from.x + kNbrDx[ni], y2 = from.y + kNbrDy[ni];
    if (!b.Inside(x2, y2)) return false;
    const int pixel2 = b.At(x2, y2);
    if (pixel2 == feature) {
      next = {nx, ny, px, py};
      return true;
    }
    nx = x2;
    ny = y2;
    pixel = pixel2;
    i = ni;
    ++step;
  }
  return false;
}

Trace Contour_Trace(const BinaryImage& b, int maxLength, int loopX, int loopY, const ContourPoint& start, Turn turn,
                    Contour& contour) {
  contour.clear();
  return TraceOnto(b, maxLength, loopX, loopY, start, turn, contour);
}

bool Contour_Search(const BinaryImage& b, int x, int y, int length, const ContourPoint& start, Turn turn) {
  ContourPoint current = start, next;
  for (int i = 0; i < length; ++i) {
    if (!Contour_Next(b, current, turn, next)) return false;
    if (next.x == x && next.y == y) return true;
    current = next;
  }
  return false;
}

Trace Contour_HighCurvature(const BinaryImage& b, int halfLength, const ContourPoint& point, Contour& contour) {
  Trace t = Contour_Trace(b, halfLength, point.x, point.y, point, Turn::kClockwise, contour);
  if (t == Trace::kLoop) {
    // The loop back to the point: the point, then the half reversed.
    std::reverse(contour.begin(), contour.end());
    contour.insert(contour.begin(), point);
    return Trace::kLoop;
  }
  const size_t first = contour.size();
  if (t == Trace::kIgnore || int(first) < halfLength) {
    contour.clear();
    return Trace::kDone;
  }
  const ContourPoint end = contour.back();
  t = TraceOnto(b, halfLength, end.x, end.y, point, Turn::kCounterClockwise, contour);
  if (t == Trace::kIgnore || (t != Trace::kLoop && int(contour.size() - first) < halfLength)) {
    contour.clear();
    return Trace::kDone;
  }
  // A second half that closes the loop still gives a plain contour: NIST's
  // detector reports the loop of the first half only.
  Join(first, point, contour);
  return Trace::kDone;
}

Trace Contour_Centred(const BinaryImage& b, int halfLength, const ContourPoint& point, Contour& contour) {
  Trace t = Contour_Trace(b, halfLength, point.x, point.y, point, Turn::kClockwise, contour);
  const size_t first = contour.size();
  if (t == Trace::kDone && int(first) < halfLength) t = Trace::kIncomplete;
  if (t == Trace::kDone) {
    const ContourPoint end = contour.back();
    t = TraceOnto(b, halfLength, end.x, end.y, point, Turn::kCounterClockwise, contour);
    if (t == Trace::kDone && int(contour.size() - first) < halfLength) t = Trace::kIncomplete;
  }
  if (t != Trace::kDone) {
    contour.clear();
    return t;
  }
  Join(first, point, contour);
  return Trace::kDone;
}

bool Contour_SharpestTurn(const Contour& c, int edge, int& index, double& theta) {
  const int n = int(c.size());
  if (n < (edge << 1) + 1) return false;
  double minTheta = Lfs_Trunc(kPi);
  int minIndex = -1;
  for (int left = 0, centre = edge, right = 2 * edge; right < n; ++left, ++centre, ++right) {
    const double theta1 = Lfs_AngleToLine(c[centre].x, c[centre].y, c[left].x, c[left].y);
    const double theta2 = Lfs_AngleToLine(c[centre].x, c[centre].y, c[right].x, c[right].y);
    double d = std::fabs(theta2 - theta1);
    d = std::min(d, kPi * 2.0 - d);
    d = Lfs_Trunc(d);
    if (d < minTheta) {
      minIndex = centre;
      minTheta = d;
    }
  }
  index = minIndex == -1 ? n >> 1 : minIndex;
  theta = minTheta;
  return true;
}

void Contour_FixEdgePair(const BinaryImage& b, int& x, int& y, int& ex, int& ey) {
  const int feature = b.At(x, y);
  const int dx = ex - x, dy = ey - y;
  if (std::abs(dx) != 1 || std::abs(dy) != 1) return;
  if (b.At(ex - dx, ey) != feature)
    ex -= dx;
  else if (b.At(ex, ey - dy) != feature)
    ey -= dy;
  else
    y += dy;
}

bool Contour_SearchInDirection(const BinaryImage& b, int pixel, int x, int y, double dx, double dy, int maxSteps,
                               ContourPoint& found) {
  int px = x, py = y;
  double fx = x, fy = y;
  for (int i = 0; i < maxSteps; ++i) {
    fx += dx;
    fy += dy;
    int cx = Lfs_Round(fx), cy = Lfs_Round(fy);
    if (!b.Inside(cx, cy)) return false;
    if (b.At(cx, cy) == pixel) {
      Contour_FixEdgePair(b, cx, cy, px, py);
      found = {cx, cy, px, py};
      return true;
    }
    px = cx;
    py = cy;
  }
  return false;
}

bool Contour_IsClockwise(const Contour& c, bool fallback) {
  const int n = int(c.size());
  if (n <= 3) return fallback;
  // 8-neighbour chain codes, counter-clockwise from east.
  constexpr int kChainCodes[9] = {3, 2, 1, 4, -1, 0, 5, 6, 7};
  // Points of a traced loop are 8-neighbours; the clamp only keeps the
  // table in bounds.
  auto code = [&](int from, int to) {
    const int dx = std::clamp(c[to].x - c[from].x, -1, 1), dy = std::clamp(c[to].y - c[from].y, -1, 1);
    return kChainCodes[(dy + 1) * 3 + (dx + 1)];
  };
  auto turn = [](int a, int b) {
    int d = b - a;
    if (d >= 4)
      d -= 8;
    else if (d <= -4)
      d += 8;
    return d;
  };
  int sum = 0;
  int first = code(0, 1), previous = first;
  for (int i = 1; i < n; ++i) {
    const int current = code(i, (i + 1) % n);
    sum += turn(previous, current);
    previous = current;
  }
  sum += turn(previous, first);
  if (sum == 0) return fallback;
  return sum < 0;
}

void Contour_FillLoop(const Contour& c, BinaryImage& b) {
  if (c.empty()) return;
  int yMin = c[0].y, yMax = c[0].y;
  for (const ContourPoint& p : c) {
    yMin = std::min(yMin, p.y);
    yMax = std::max(yMax, p.y);
  }
  // The distinct columns of the contour on each row, in order.
  std::vector<std::vector<int>> rows(size_t(yMax - yMin + 1));
  for (const ContourPoint& p : c) {
    std::vector<int>& xs = rows[size_t(p.y - yMin)];
    if (std::find(xs.begin(), xs.end(), p.x) == xs.end()) xs.push_back(p.x);
  }
  for (std::vector<int>& xs : rows) std::sort(xs.begin(), xs.end());
  const uint8_t edge = b.At(c[0].x, c[0].y) ? 0 : 1;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<int>& xs = rows[r];
    const int y = yMin + int(r);
    if (xs.empty()) return;
    int x = xs[0];
    b.At(x, y) = edge;
    for (size_t j = 0; j + 1 < xs.size();) {
      ++x;
      if (b.At(x, y) == edge) {
        ++j;
        x = xs[j];
        b.At(x, y) = edge;
      } else {
        ++j;
        // Filled through the next contour point; the scan goes on from x.
        for (int fx = x; fx <= xs[j]; ++fx) b.At(fx, y) = edge;
      }
    }
  }
}

}  // namespace tg::nfiq1
