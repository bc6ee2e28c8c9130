// The binary image of NIST's minutiae detector (after NIST's MINDTCT, NBIS
// release 5.0): 1 for ridge (dark) pixels, 0 for valley pixels and for the
// blocks without a ridge direction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "block_maps.hpp"

namespace tg::nfiq1 {

struct BinaryImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool Inside(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
};

// Each pixel of a block with a direction is ridge when the grid row through
// it, along the ridge, is darker than the grid's mean (a 7 x 9 grid turned
// to the block's direction); then single-pixel holes in rows and columns are
// filled, kFillHolePasses times.
void Bin_Binarize(const PaddedImage& padded, int width, int height, const BlockMaps& maps, BinaryImage& binary);

// One pass filling single-pixel holes: along each row, then down each
// column, a pixel between two equal neighbours of the other value takes
// theirs.
void Bin_FillHoles(BinaryImage& binary);

}  // namespace tg::nfiq1
