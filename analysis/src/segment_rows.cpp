#include "tg/analysis/segment_rows.hpp"

#include <algorithm>

#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/region_threshold.hpp"

namespace tg::analysis {
namespace {

// An edge moves at most this many columns from the row it is grown from.
constexpr int kEdgeSteps = 8;

const uint8_t* EnergyRow(const FingerWorkContext& c, int row) { return c.energyMap + BlockIndex(c, 0, row); }

void SetEdges(FingerWorkContext& c, int row, int left, int right) {
  c.rowExtents[2 * row] = uint8_t(left);
  c.rowExtents[2 * row + 1] = uint8_t(right);
}

// First edges of a row from its own energies: from the middle outwards, the
// first column whose outer neighbour pair is at or below the threshold.
void StartingEdges(FingerWorkContext& c, int row, int t) {
  const uint8_t* e = EnergyRow(c, row);
  const int cols = c.blockCols;
  int left = -1;
  for (int b = cols / 2; b >= 2 && left < 0; --b) {
    if ((e[b - 2] + e[b - 1]) / 2 <= t) left = b;
  }
  if (left < 0) left = e[0] <= t ? 1 : 0;
  int right = -1;
  for (int b = cols / 2; b <= cols - 3 && right < 0; ++b) {
    if ((e[b + 1] + e[b + 2]) / 2 <= t) right = b;
  }
  if (right < 0) right = e[cols - 1] <= t ? cols - 2 : cols - 1;
  SetEdges(c, row, left, right);
}

// Left edge grown from the edge s of the neighbouring row: one column out,
// then inwards (up to 8 columns) until the column before it is energetic in
// the two rows' mean.
template <typename Mean>
int GrowLeft(int s, int cols, int t, Mean v) {
  int e = std::max(s - 1, 0);
  if (v(std::max(s - 2, 0)) >= t) return e;
  for (int step = 0; step < kEdgeSteps; ++step) {
    if (e >= cols - 1) break;
    if (v(e) >= t) return e + 1;
    ++e;
  }
  return e;
}

template <typename Mean>
int GrowRight(int s, int cols, int t, Mean v) {
  int e = std::min(s + 1, cols - 1);
  if (v(std::min(s + 2, cols - 1)) >= t) return e;
  for (int step = 0; step < kEdgeSteps; ++step) {
    if (e <= 0) break;
    if (v(e) >= t) return e - 1;
    --e;
  }
  return e;
}

// Edges of row m grown from those of its neighbour p.
void GrownEdges(FingerWorkContext& c, int m, int p, int t) {
  const uint8_t* em = EnergyRow(c, m);
  const uint8_t* ep = EnergyRow(c, p);
  auto mean = [em, ep](int col) { return (em[col] + ep[col]) / 2; };
  const int left = GrowLeft(RegionLeft(c, p), c.blockCols, t, mean);
  const int right = GrowRight(RegionRight(c, p), c.blockCols, t, mean);
  SetEdges(c, m, left, right);
}

// The first row with the largest width, kept above the last row.
int WidestRow(const FingerWorkContext& c) {
  int widest = 0;
  for (int row = 1; row < c.blockRows; ++row) {
    if (RegionRight(c, row) - RegionLeft(c, row) > RegionRight(c, widest) - RegionLeft(c, widest)) widest = row;
  }
  return widest == c.blockRows - 1 ? widest - 1 : widest;
}

bool RowOpen(const FingerWorkContext& c, int row) { return RegionLeft(c, row) < RegionRight(c, row); }

// The unbroken run of open rows through the widest one.
void RegionRows(FingerWorkContext& c, int widest) {
  if (!RowOpen(c, widest)) return;
  int last = widest;
  while (last + 1 < c.blockRows && RowOpen(c, last + 1)) ++last;
  int first = widest;
  while (first > 0 && RowOpen(c, first - 1)) --first;
  c.firstRow = uint8_t(first);
  c.lastRow = uint8_t(last);
}

void ClearMeans(FingerWorkContext& c) {
  c.meanEnergy = 0;
  c.meanCoherence = 0;
  c.meanRidge = 0;
}

// Area and means over the region blocks.
void RegionMeans(FingerWorkContext& c) {
  uint32_t count = 0, energy = 0, coherence = 0, ridge = 0;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      const size_t i = BlockIndex(c, col, row);
      ++count;
      energy += c.energyMap[i];
      coherence += c.coherenceMap[i];
      ridge += c.ridgeMap[i];
    }
  }
  c.regionArea = count * uint32_t(c.blockSize) * uint32_t(c.blockSize);
  c.meanEnergy = uint8_t(energy / count);
  c.meanCoherence = uint8_t(coherence / count);
  c.meanRidge = uint8_t(ridge / count);
}

}  // namespace

int Img_SegmentRows(FingerWorkContext& c, const AnalysisParams& params) {
  const int t = Img_RegionThreshold(c, params);
  c.regionThreshold = uint8_t(t);
  c.firstRow = 0;
  c.lastRow = 0;
  ClearMeans(c);
  if (t == 0) return 1;
  for (int row = 0; row < c.blockRows; ++row) StartingEdges(c, row, t);
  const int widest = WidestRow(c);
  for (int m = widest + 1; m < c.blockRows; ++m) GrownEdges(c, m, m - 1, t);
  for (int m = widest; m >= 0; --m) GrownEdges(c, m, m + 1, t);
  RegionRows(c, widest);
  if (c.firstRow >= c.lastRow) return 1;
  RegionMeans(c);
  return 0;
}

}  // namespace tg::analysis
