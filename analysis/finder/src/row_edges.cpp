#include "tg/finder/row_edges.hpp"

#include <algorithm>

namespace tg::finder {
namespace {

// Pairs of columns quieter than this end a row's first trace; a lone column
// quieter than kQuietColumn at the border moves the edge one column inward.
constexpr int kQuietPair = 22;
constexpr int kQuietColumn = 11;
// Refining from a neighbour row: the two rows' blocks of one column quieter
// than this move the edge inward, by at most kMaxEdgeMoves columns.
constexpr int kQuietRowPair = 20;
constexpr int kMaxEdgeMoves = 8;

RowEdge FirstTrace(const uint8_t* e, int cols) {
  const int c = cols / 2;
  int left = -1, right = -1;
  for (int v = c; v >= 3 && left < 0; --v)
    if (e[v - 2] + e[v - 1] < kQuietPair) left = v;
  if (left < 0) left = e[0] < kQuietColumn ? 1 : 0;
  for (int v = c; v < cols - 3 && right < 0; ++v)
    if (e[v + 1] + e[v + 2] < kQuietPair) right = v;
  if (right < 0) right = cols - 1 - (e[cols - 1] < kQuietColumn ? 1 : 0);
  return {uint16_t(std::clamp(left, 0, cols - 1)), uint16_t(std::clamp(right, 0, cols - 1))};
}

// Row r's edges from those of its neighbour row n.
RowEdge Refine(const uint8_t* energy, int cols, int r, int n, const RowEdge& from) {
  const uint8_t* a = energy + size_t(r) * size_t(cols);
  const uint8_t* b = energy + size_t(n) * size_t(cols);
  auto pair = [&](int col) { return a[col] + b[col]; };
  int left = std::max(0, from.left - 1);
  for (int k = 0; k < kMaxEdgeMoves && left < cols - 1 && pair(std::max(0, left - 1)) < kQuietRowPair; ++k) ++left;
  int right = std::min(cols - 1, from.right + 1);
  for (int k = 0; k < kMaxEdgeMoves && right > 1 && pair(std::min(cols - 1, right + 1)) < kQuietRowPair; ++k) --right;
  return {uint16_t(left), uint16_t(right)};
}

}  // namespace

void Seg_TraceRowEdges(const uint8_t* energy, int cols, int rows, RowEdge* edges, int& bottom, int& top) {
  bottom = top = 0;
  if (cols <= 0 || rows < 2) return;
  int seed = 0;
  for (int r = 0; r < rows; ++r) {
    edges[r] = FirstTrace(energy + size_t(r) * size_t(cols), cols);
    if (edges[r].Width() > edges[seed].Width()) seed = r;
  }
  const int start = seed == rows - 1 ? seed - 1 : seed;
  for (int r = start + 1; r < rows; ++r) edges[r] = Refine(energy, cols, r, r - 1, edges[r - 1]);
  for (int r = start; r >= 0; --r) edges[r] = Refine(energy, cols, r, r + 1, edges[r + 1]);

  if (edges[start].Width() <= 0) return;
  int last = start, first = start;
  while (last + 1 < rows && edges[last + 1].Width() > 0) ++last;
  while (first > 0 && edges[first - 1].Width() > 0) --first;
  if (first < last) {
    top = first;
    bottom = last;
  }
}

}  // namespace tg::finder
