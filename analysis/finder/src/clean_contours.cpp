// The finger's outline as three circles: one fitted to each side's traced
// edges, and one around the far end.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tg/finder/finger_clean.hpp"

namespace tg::finder {
namespace {

// At most this many adjustment steps per circle.
constexpr int kMaxFitSteps = 5;
constexpr float kFitSlack = 3.0f;  // a fit this close ends early
constexpr int kLeftSide = 1;
constexpr int kRightSide = 0;

int Edge(const RowEdge& e, int side) { return side == kLeftSide ? e.left : e.right; }

// The largest squared distance from the centre to the side's edges over the
// inner rows top + 1 ... bottom - 2.
int FarthestEdge(const RowEdge* edges, int bottom, int top, int side, const ContourCircle& c) {
  // Squares are taken in 64 bits and capped to fit the int r2. With fewer than three rows between
  // bottom and top, the result is 0.
  int64_t r2 = 0;
  for (int i = top + 1; i <= bottom - 2; ++i) {
    const int64_t dx = Edge(edges[i], side) - c.col, dy = i - c.row;
    r2 = std::max(r2, dx * dx + dy * dy);
  }
  return int(std::min<int64_t>(r2, INT32_MAX));
}

// This is the radius minus each row's edge distance from the centre, so a larger sum means that
// band's edges sit further inside the circle.
float InsideSum(const RowEdge* edges, int from, int to, int side, const ContourCircle& c, float radius) {
  float sum = 0.0f;
  for (int i = from; i < to; ++i) {
    const float dx = float(Edge(edges[i], side) - c.col), dy = float(i - c.row);
    sum += radius - std::sqrt(dx * dx + dy * dy);
  }
  return sum;
}

}  // namespace

// Edges only ever widen. For spans b = 1, 2, 4 ... below (bottom - top) / 8, row r + b takes the
// outer of its own edge and the mean of rows r and r + 2b. Passes repeat until one changes
// nothing. Under 16 traced rows it returns at once.
void Clean_SmoothEdges(RowEdge* edges, int rows, int bottom, int top) {
  const int reach = (bottom - top) / 8;
  if (reach <= 1) return;
  for (bool changed = true; changed;) {
    changed = false;
    for (int b = 1; b < reach; b *= 2)
      for (int r = top; r <= bottom && r + 2 * b < rows; ++r) {
        RowEdge& mid = edges[r + b];
        const int left = std::min<int>(mid.left, int((edges[r].left + edges[r + 2 * b].left) * 0.5 + 0.5));
        const int right = std::max<int>(mid.right, int((edges[r].right + edges[r + 2 * b].right) * 0.5));
        changed |= left != mid.left || right != mid.right;
        mid = {uint16_t(left), uint16_t(right)};
      }
  }
}

// This is one step, and an r2 of -1 is measured first. The third of the rows whose edges sit
// furthest inside moves the centre. The top third moves it one row down and the bottom third one
// row up, both also one column toward the side (left for kLeftSide). The middle third moves the
// column back by the whole part of its mean. Ties move nothing and keep slack.
void Clean_FitContourCircle(const RowEdge* edges, int bottom, int top, int side, ContourCircle& c, float& slack) {
  if (c.r2 == -1) c.r2 = FarthestEdge(edges, bottom, top, side, c);
  const int third = (bottom - top) / 3;
  const float radius = std::sqrt(float(c.r2));
  const float s1 = InsideSum(edges, top, top + third, side, c, radius);
  const float s2 = InsideSum(edges, top + third, top + 2 * third, side, c, radius);
  const float s3 = InsideSum(edges, top + 2 * third, bottom, side, c, radius);
  const int outward = side == kLeftSide ? -1 : 1;
  if (s1 > s2 && s1 > s3) {
    c.row += 1;
    slack = s1 / float(third);
    c.col += outward;
  } else if (s3 > s1 && s3 > s2) {
    c.row -= 1;
    slack = s3 / float(bottom - top - 2 * third);
    c.col += outward;
  } else if (s2 > s1 && s2 > s3) {
    slack = s2 / float(third);
    c.col -= outward * int(slack);
  }
  c.r2 = FarthestEdge(edges, bottom, top, side, c);
}

void Clean_FitFingerContours(const RowEdge* edges, int bottom, int top, ContourCircle& left, ContourCircle& right,
                             ContourCircle& end) {
  int widestRight = 0, widestLeft = 0;
  for (int i = top + 1; i <= bottom - 2; ++i) {
    widestRight = std::max<int>(widestRight, edges[i].right);
    widestLeft = std::max<int>(widestLeft, edges[i].left);
  }
  // Each circle starts in the middle row at the other side's widest column, with r2 unset. The
  // huge initial slack makes the first step run.
  auto fit = [&](ContourCircle& c, int col, int side) {
    c = {col, (top + bottom) / 2, -1};
    float slack = 1e30f;
    for (int step = 0; step < kMaxFitSteps && slack > kFitSlack; ++step)
      Clean_FitContourCircle(edges, bottom, top, side, c, slack);
  };
  fit(left, widestRight, kLeftSide);
  fit(right, widestLeft, kRightSide);

  // The fits move the centres; the end row stays on the traced rows.
  const int e = std::clamp((left.row + right.row) / 2, top, bottom);
  end.row = e;
  end.col = (edges[e].left + edges[e].right) >> 1;
  // This is the farther traced end row, the top on a tie; the end circle's radius reaches that
  // row's farther edge.
  const int far = e - top >= bottom - e ? top : bottom;
  const int g = std::max(edges[far].right - end.col, end.col - edges[far].left);
  end.r2 = g * g + (e - far) * (e - far);
}

}  // namespace tg::finder
