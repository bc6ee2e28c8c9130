// Connected blobs of foreground blocks: a raster pass with union-find.
#include <algorithm>

#include "finder_params.hpp"
#include "tg/finder/finger_finder.hpp"

namespace tg::finder {

void Seg_UnionLabels(int32_t* parent, int32_t a, int32_t b) {
  int32_t m = std::min(a, b), big = std::max(a, b);
  while (parent[m] != m) {
    const int32_t p = parent[m];
    m = std::min(p, big);
    big = std::max(p, big);
  }
  parent[m] = big;
}

namespace {

// Gives block (row, col) a label from its up-left, up, up-right and left
// neighbours, or a new one; labels met with a different value are united.
void Seg_LabelBlock(FingerFinder& f, int cols, int rows, int row, int col, int32_t& next) {
  const size_t k = size_t(row) * size_t(cols) + size_t(col);
  const int dr[4] = {-1, -1, -1, 0}, dc[4] = {-1, 0, 1, -1};
  int32_t* label = &f.labels[k];
  *label = 0;
  for (int n = 0; n < 4; ++n) {
    const int r = row + dr[n], c = col + dc[n];
    if (r < 0 || r >= rows || c < 0 || c >= cols) continue;
    const size_t kn = size_t(r) * size_t(cols) + size_t(c);
    if (f.labels[kn] == 0 || f.foreground[kn] != f.foreground[k]) continue;
    if (*label == 0)
      *label = f.labels[kn];
    else if (*label != f.labels[kn])
      Seg_UnionLabels(f.parent.data(), *label, f.labels[kn]);
  }
  if (*label == 0) {
    *label = ++next;
    f.parent[size_t(next)] = next;
  }
}

}  // namespace

int32_t Seg_LabelBlocks(FingerFinder& f, const uint8_t* energy, int cols, int rows) {
  const size_t blocks = size_t(cols) * size_t(rows);
  for (size_t k = 0; k < blocks; ++k) f.foreground[k] = energy[k] > tuning::kForegroundEnergy ? 1 : 0;
  int32_t next = 0;
  f.parent[0] = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      const size_t k = size_t(row) * size_t(cols) + size_t(col);
      if (f.foreground[k])
        Seg_LabelBlock(f, cols, rows, row, col, next);
      else
        f.labels[k] = 0;
    }
  // A label's parent is larger than the label, so going down from the top
  // every parent is already a root when its children are resolved.
  for (int32_t l = next; l >= 1; --l) f.parent[size_t(l)] = f.parent[size_t(f.parent[size_t(l)])];
  for (size_t k = 0; k < blocks; ++k) f.labels[k] = f.parent[size_t(f.labels[k])];
  return next;
}

}  // namespace tg::finder
