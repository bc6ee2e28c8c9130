// Digital lines between two pixels, one point per step along the longer
// axis (Bresenham), for the mean grey of a band along a step and for the
// marks of a followed path.
#pragma once

#include <cstdlib>

#include "tg/extraction/ridge_image.hpp"

namespace tg::extraction {

// Calls visit(index, x, y) for the a = max(|dx|, |dy|) + 1 points of the line
// from a to b, a first. alongX: the line runs along x (|dx| >= |dy|), so its
// band neighbours lie along y.
template <class Visit>
void Line_Walk(Point a, Point b, Visit&& visit) {
  const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  const int sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
  const bool alongX = dx >= dy;
  const int major = alongX ? dx : dy, minor = alongX ? dy : dx;
  int x = a.x, y = a.y;
  int error = 2 * minor - major;
  for (int i = 0; i <= major; ++i) {
    visit(i, x, y);
    if (error > 0) {
      (alongX ? y : x) += alongX ? sy : sx;
      error -= 2 * major;
    }
    error += 2 * minor;
    (alongX ? x : y) += alongX ? sx : sy;
  }
}

// True when the line from a to b runs along x.
inline bool Line_AlongX(Point a, Point b) { return std::abs(b.x - a.x) >= std::abs(b.y - a.y); }

// Mean grey of the 3-pixel-wide band along the line from a to b: with a
// points, the nearest integer to the sum of the three pixels across the line
// at points 1..a - 2 over (a - 2) x 3; 0 when a is at most 2.
int Ext_MeanGreyAlong(const RidgeImage& image, Point a, Point b);

// Marks the line from a to b with kMarked, halfWidth pixels on each side
// across its longer axis.
void Ext_MarkSegment(const RidgeImage& image, Point a, Point b, int halfWidth);

}  // namespace tg::extraction
