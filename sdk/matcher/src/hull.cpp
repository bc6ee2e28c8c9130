#include "tg/matcher/hull.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tg/analysis/angles.hpp"

namespace tg::matcher {
namespace {

using analysis::kPi;
using analysis::kTwoPi;

constexpr double kTurnEpsilon = 1e-6;
constexpr int kTrivialHull = 3;

// Signed area of the triangle (p, q, r): positive for a left turn.
double TurnArea(const HullPoint& p, const HullPoint& q, const HullPoint& r) {
  return ((double(q.y) - r.y) * p.x + double(r.y) * q.x - double(q.y) * r.x - double(p.y) * (double(q.x) - r.x)) / 2.0;
}

bool LeftTurn(const HullPoint& p, const HullPoint& q, const HullPoint& r) { return TurnArea(p, q, r) > kTurnEpsilon; }

int64_t SquaredDistance(const HullPoint& a, const HullPoint& b) {
  const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
  return dx * dx + dy * dy;
}

// Sorted, distinct points of the list.
int SortedPoints(const MatchList& list, std::array<HullPoint, kMaxListEntries>& points) {
  for (int i = 0; i < list.count; ++i) points[size_t(i)] = {list.entries[size_t(i)].x, list.entries[size_t(i)].y};
  auto end = points.begin() + list.count;
  std::sort(points.begin(), end,
            [](const HullPoint& a, const HullPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  end =
      std::unique(points.begin(), end, [](const HullPoint& a, const HullPoint& b) { return a.x == b.x && a.y == b.y; });
  return int(end - points.begin());
}

// Graham scan over sorted, distinct points; the first point is the pivot.
// Integer points make every turn area a multiple of 1/2, so the tolerance
// only separates zero from nonzero and the angular order is a strict one.
int GrahamScan(std::array<HullPoint, kMaxListEntries>& points, int n, Polygon& hull) {
  const HullPoint pivot = points[0];
  std::sort(points.begin() + 1, points.begin() + n, [&pivot](const HullPoint& p, const HullPoint& q) {
    const double a = TurnArea(pivot, p, q);
    if (std::fabs(a) <= kTurnEpsilon) return SquaredDistance(pivot, p) < SquaredDistance(pivot, q);
    return a > kTurnEpsilon;
  });
  int top = 0;
  for (int i = 0; i < n; ++i) {
    while (top >= 2 && !LeftTurn(hull.points[size_t(top - 2)], hull.points[size_t(top - 1)], points[size_t(i)])) --top;
    hull.points[size_t(top++)] = points[size_t(i)];
  }
  return top;
}

// Moves each vertex offset pixels away from the mean direction to its two
// neighbours (all from the unmoved hull).
void PushOutwards(const Polygon& hull, int offset, Polygon& out) {
  const int n = hull.count;
  out.count = n;
  for (int i = 0; i < n; ++i) {
    const HullPoint& v = hull.points[size_t(i)];
    const HullPoint& prev = hull.points[size_t((i + n - 1) % n)];
    const HullPoint& next = hull.points[size_t((i + 1) % n)];
    const float toPrev = analysis::Ang_DirectionInt(v.x, v.y, prev.x, prev.y);
    const float toNext = analysis::Ang_DirectionInt(v.x, v.y, next.x, next.y);
    float away = analysis::Ang_Mean(toPrev, toNext) + kPi;
    if (away > kTwoPi) away -= kTwoPi;
    out.points[size_t(i)] = {int(float(v.x) + float(offset) * std::cos(away)),
                             int(float(v.y) + float(offset) * std::sin(away))};
  }
}

int64_t ShoelaceArea(const Polygon& p) {
  int64_t sum = 0;
  for (int i = 0; i < p.count; ++i) {
    const HullPoint& a = p.points[size_t(i)];
    const HullPoint& b = p.points[size_t((i + 1) % p.count)];
    sum += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
  }
  return std::abs(sum) / 2;
}

}  // namespace

int64_t Eng_HullArea(const MatchList& list, int offset, Polygon& polygon) {
  std::array<HullPoint, kMaxListEntries> points;
  Polygon hull;
  const int n = SortedPoints(list, points);
  if (n <= kTrivialHull) {
    std::copy(points.begin(), points.begin() + n, hull.points.begin());
    hull.count = n;
  } else {
    hull.count = GrahamScan(points, n, hull);
  }
  PushOutwards(hull, offset, polygon);
  return ShoelaceArea(polygon);
}

int Eng_InsidePolygon(int x, int y, const Polygon& polygon) {
  bool inside = false;
  for (int i = 0, j = polygon.count - 1; i < polygon.count; j = i++) {
    const HullPoint& a = polygon.points[size_t(j)];
    const HullPoint& b = polygon.points[size_t(i)];
    const bool spans = (y >= a.y && y < b.y) || (y >= b.y && y < a.y);
    if (!spans) continue;
    const double edgeX = a.x + (double(y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
    if (x < edgeX) inside = !inside;
  }
  return inside ? 1 : 0;
}

}  // namespace tg::matcher
