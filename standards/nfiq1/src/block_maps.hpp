// NIST's block maps of a fingerprint (after NIST's MINDTCT, NBIS release
// 5.0): for every 8 x 8 block of the image, its ridge direction (from the
// Fourier power of the 24 x 24 window around it), whether it has low
// contrast, low ridge flow or high curvature.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tg/nfiq1/parameters.hpp"

namespace tg::nfiq1 {

// One map per property, width x height blocks, row-major. Directions are
// 0 to kDirections - 1 or kInvalidDirection; the flags are 0 or 1.
struct BlockMaps {
  int width = 0, height = 0;
  std::vector<int> direction, lowContrast, lowFlow, highCurve;

  int Index(int bx, int by) const { return by * width + bx; }
};

// The cosine and sine of each direction doubled (a full circle over the
// kDirections steps), cut as NIST cuts them: averaging such vectors
// averages directions of a half circle.
struct DirectionVectors {
  std::array<double, kDirections> cos{}, sin{};
};
const DirectionVectors& Maps_DirectionVectors();

// Pixel offsets of a grid of gridWidth x gridHeight points rotated to each
// direction, in a padded image of `paddedWidth` pixels a row; relative to the
// grid's origin corner or to its centre.
struct RotatedGrids {
  int width = 0, height = 0;
  std::array<std::vector<int>, kDirections> offsets;
};
enum class GridOrigin { kCentre, kCorner };
void Maps_RotatedGrids(int gridWidth, int gridHeight, GridOrigin origin, int paddedWidth, RotatedGrids& grids);

// The padding the analysis needs around the image: the Fourier window's
// rotation and offset, or the binarisation grid's rotation.
int Maps_Padding();

// The image as NIST analyses it: padded by Maps_Padding() pixels of
// kPadValue on every side, every pixel reduced to 6 bits.
struct PaddedImage {
  int width = 0, height = 0, pad = 0;
  std::vector<uint8_t> pixels;
};
void Maps_PadImage(const uint8_t* image, int width, int height, PaddedImage& padded);

// The block maps of a padded image of an image width x height (both at
// least kWindowSize + 1): the initial maps from the Fourier analysis, the
// low-flow map closed, the directions cleaned, smoothed and interpolated,
// the margin blocks invalid, and the high-curvature map.
void Maps_Compute(const PaddedImage& padded, int width, int height, BlockMaps& maps);

// ---- the steps ----

// The origins of the blocks of an image in its padded image: blocks of
// kBlockSize from the top-left, the last column and row aligned to the
// image's right and bottom edges. Their count is the map's size.
void Maps_BlockOrigins(int width, int height, int pad, int paddedWidth, std::vector<int>& origins, int& mapWidth,
                       int& mapHeight);

// Directions, low contrast and low flow from the Fourier analysis of each
// block's window.
void Maps_InitialMaps(const PaddedImage& padded, const std::vector<int>& origins, BlockMaps& maps);

// Closes a 0/1 map: two dilations then two erosions with the 4-neighbours.
void Maps_CloseFlags(std::vector<int>& flags, int width, int height);

// Removes directions that disagree with their neighbours, spiralling out
// from the centre until nothing more is removed.
void Maps_RemoveInconsistentDirections(std::vector<int>& direction, int width, int height);

// Replaces directions by their neighbours' average in place, in raster order,
// outside low-contrast blocks.
void Maps_SmoothDirections(std::vector<int>& direction, const std::vector<int>& lowContrast, int width, int height);

// Gives invalid blocks of enough contrast the distance-weighted direction of
// the nearest valid blocks in the four axis directions.
void Maps_InterpolateDirections(std::vector<int>& direction, const std::vector<int>& lowContrast, int width,
                                int height);

// The average direction of the 8-neighbours (kInvalidDirection when too
// weak), its strength and the number of valid neighbours.
struct NeighbourAverage {
  int direction = kInvalidDirection;
  double strength = 0;
  int valid = 0;
};
NeighbourAverage Maps_NeighbourAverage(const std::vector<int>& direction, int bx, int by, int width, int height);

// Valid (non-negative) 8-neighbours of a block.
int Maps_ValidNeighbours(const std::vector<int>& direction, int bx, int by, int width, int height);

// The high-curvature map: invalid blocks among valid neighbours that turn
// around them (vorticity), valid blocks whose neighbours turn away (curvature).
void Maps_HighCurvature(const std::vector<int>& direction, int width, int height, std::vector<int>& highCurve);

}  // namespace tg::nfiq1
