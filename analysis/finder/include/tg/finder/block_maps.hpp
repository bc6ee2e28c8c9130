// The 8 x 8 block grid of the finger finder and its two block maps: the
// gradient energy of each block and the mean grey level near its centre.
#pragma once

#include <cstdint>
#include <vector>

namespace tg::finder {

// Largest block grid the image tools take: images above it are refused.
inline constexpr int64_t kMaxMapBlocks = 37600;

struct BlockGrid {
  int cols = 0;  // (width - 24) / 8, at least 0
  int rows = 0;  // (height - 24) / 8, at least 0
  int64_t Blocks() const { return int64_t(cols) * rows; }
};

// The grid of a width x height image (sizes in 64 bits, so no product of two
// image sides can wrap).
BlockGrid Seg_BlockGrid(int64_t width, int64_t height);

// Fills energy (cols x rows bytes, row-major) and, when mean is not null,
// the mean map of the same size, for an image of width pixels a row (top row
// first) whose height holds the grid. A block's energy is its summed squared
// cross gradients over 7 x 7 samples, / 2880, saturating at 255; its mean is
// the average of the 2 x 2 pixels at rows 17 + 8i, 18 + 8i and columns
// 19 + 8j, 20 + 8j.
void Seg_BlockEnergyMap(const uint8_t* image, int width, uint8_t* energy, int cols, int rows, uint8_t* mean);

// Both maps of an image, sized from it.
struct BlockMaps {
  BlockGrid grid;
  std::vector<uint8_t> energy;
  std::vector<uint8_t> mean;
};

// Builds maps for an image; false (maps untouched) when its grid has more
// than kMaxMapBlocks blocks.
bool Seg_BuildBlockMaps(const uint8_t* image, int width, int height, BlockMaps& maps);

}  // namespace tg::finder
