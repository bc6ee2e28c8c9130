// Prints side by side, counted across the block columns: over each print the
// columns hold much ridge and a tall stretch of it, between two prints they
// hold little of either. Prints that lie apart leave empty columns between
// them; prints that touch, which the labelling joins into one blob, still
// leave a valley, because ridges fade toward a finger's sides and rounded
// fingertips leave the columns where they meet short. A quiet patch inside
// one print (wet or worn skin) lowers the ridge but not the stretch, so it
// does not part the print.
#include <algorithm>

#include "finder_params.hpp"
#include "tg/finder/finger_finder.hpp"

namespace tg::finder {

using namespace tuning;

namespace {

// Fills every column's ridge, and the highest ridge and stretch of the
// columns right of it.
void MeasureColumns(ColumnStats* columns, const uint8_t* energy, int cols, int rows) {
  for (int c = 0; c < cols; ++c) {
    ColumnStats& s = columns[c];
    s = ColumnStats{};
    int first = -1, last = -1;
    for (int r = 0; r < rows; ++r) {
      const uint8_t e = energy[size_t(r) * size_t(cols) + size_t(c)];
      if (e <= kForegroundEnergy) continue;
      s.energy += e;
      ++s.blocks;
      if (first < 0) first = r;
      last = r;
    }
    s.stretch = first < 0 ? 0 : last - first + 1;
  }
  int32_t energyPeak = 0, stretchPeak = 0;
  for (int c = cols - 1; c >= 0; --c) {
    columns[c].energyRight = energyPeak;
    columns[c].stretchRight = stretchPeak;
    energyPeak = std::max(energyPeak, columns[c].energy);
    stretchPeak = std::max(stretchPeak, columns[c].stretch);
  }
}

// Marks where neighbouring prints part: a column lies in a valley when its
// ridge and its stretch both fall below their shares of the highest columns
// on either side; each run of valley columns parts at its quietest column
// (the first of equals).
void MarkCuts(ColumnStats* columns, int cols) {
  int32_t energyLeft = 0, stretchLeft = 0;
  int quietest = -1;
  for (int c = 0; c < cols; ++c) {
    ColumnStats& s = columns[c];
    const float energyPeak = float(std::min(energyLeft, s.energyRight));
    const float stretchPeak = float(std::min(stretchLeft, s.stretchRight));
    const bool valley = float(s.energy) <= kValleyEnergyShare * energyPeak &&
                        float(s.stretch) <= kValleyStretchShare * stretchPeak && stretchPeak > 0.0f;
    if (valley && (quietest < 0 || s.energy < columns[quietest].energy)) quietest = c;
    if (!valley && quietest >= 0) {
      columns[quietest].cut = true;
      quietest = -1;
    }
    energyLeft = std::max(energyLeft, s.energy);
    stretchLeft = std::max(stretchLeft, s.stretch);
  }
  if (quietest >= 0) columns[quietest].cut = true;
}

}  // namespace

int Seg_CountSideBySide(FingerFinder& f, const uint8_t* energy, int cols, int rows, int ppi) {
  const int64_t blocks = int64_t(cols) * rows;
  if (cols <= 0 || rows <= 0 || blocks > kMaxFinderBlocks || ppi <= 0) return 0;
  ColumnStats* columns = f.columns.data();
  MeasureColumns(columns, energy, cols, rows);
  MarkCuts(columns, cols);
  // Between two cuts lies one hill; it is a print when as many of its
  // columns hold ridge as the narrowest finger is wide, and it holds the
  // ridge blocks of a square of that side.
  const int64_t minWidth = Limits(ppi, blocks).minLength;
  int prints = 0;
  int64_t width = 0, hillBlocks = 0;
  for (int c = 0; c <= cols; ++c) {
    if (c < cols && !columns[c].cut) {
      width += columns[c].blocks > 0;
      hillBlocks += columns[c].blocks;
      continue;
    }
    if (width >= minWidth && hillBlocks >= minWidth * minWidth) ++prints;
    width = hillBlocks = 0;
  }
  return prints;
}

}  // namespace tg::finder
