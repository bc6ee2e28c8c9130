// Geometry of the 64-subband decomposition of a width x height image.
//
// The image is split into four quadrants (low/high horizontally and
// vertically); the low-low quadrant and its low-low part are split again, and
// so on, 20 splits in all. Each split of a region places the low-pass half
// first (left or top) unless the region came from a high-pass filter along
// that direction an odd number of times: the decimated high band is spectrally
// reversed, so there the high-pass half goes first, and subband numbers then
// grow with frequency. The first half of a split gets ceil(n/2) samples when
// it is the low-pass half and floor(n/2) when it is the high-pass half.
#pragma once

#include <array>

#include "tg/wsq/parameters.hpp"

namespace tg::wsq {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  long long Area() const { return static_cast<long long>(width) * height; }
};

// One two-dimensional split: the horizontal pass over the rows of `area`,
// then the vertical pass over its columns (analysis order).
struct Split {
  Rect area;
  bool highFirstX = false;  // the row pass puts the high-pass half on the left
  bool highFirstY = false;  // the column pass puts the high-pass half on top
};

struct SubbandLayout {
  std::array<Rect, kSubbands> bands;
  std::array<Split, kSplits> splits;  // parents before children
};

SubbandLayout Subbands_Layout(int width, int height);

}  // namespace tg::wsq
