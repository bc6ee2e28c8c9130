// Directional binarisation as NIST's minutiae detector does it (after NIST's
// MINDTCT, NBIS release 5.0).
#include "binary_image.hpp"
#include "lfs_math.hpp"

namespace tg::nfiq1 {
namespace {

constexpr uint8_t kRidge = 1;
constexpr uint8_t kValley = 0;

// Ridge when the centre row of the turned grid, times the grid's row count,
// is darker than the whole grid.
uint8_t Binarize(const uint8_t* pixel, const int* grid, int centreRow) {
  int gridSum = 0, centreSum = 0;
  int k = 0;
  for (int gy = 0; gy < kDirBinGridHeight; ++gy) {
    int rowSum = 0;
    for (int gx = 0; gx < kDirBinGridWidth; ++gx) rowSum += pixel[grid[k++]];
    gridSum += rowSum;
    if (gy == centreRow) centreSum = rowSum;
  }
  return centreSum * kDirBinGridHeight < gridSum ? kRidge : kValley;
}

}  // namespace

void Bin_Binarize(const PaddedImage& padded, int width, int height, const BlockMaps& maps, BinaryImage& binary) {
  RotatedGrids grids;
  Maps_RotatedGrids(kDirBinGridWidth, kDirBinGridHeight, GridOrigin::kCentre, padded.width, grids);
  const int centreRow = Lfs_Round(Lfs_Trunc((kDirBinGridHeight - 1) / 2.0));
  binary.width = width;
  binary.height = height;
  binary.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = padded.pixels.data() + size_t(y + padded.pad) * size_t(padded.width) + size_t(padded.pad);
    const int* directions = maps.direction.data() + size_t(y / kBlockSize) * size_t(maps.width);
    uint8_t* out = binary.pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      const int dir = directions[x / kBlockSize];
      out[x] = dir == kInvalidDirection ? kValley : Binarize(row + x, grids.offsets[size_t(dir)].data(), centreRow);
    }
  }
  for (int pass = 0; pass < kFillHolePasses; ++pass) Bin_FillHoles(binary);
}

void Bin_FillHoles(BinaryImage& b) {
  const int w = b.width, h = b.height;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.pixels.data() + size_t(y) * size_t(w);
    for (int x = 1; x < w - 1; ++x)
      if (row[x - 1] != row[x] && row[x - 1] == row[x + 1]) {
        row[x] = row[x - 1];
        ++x;  // the next pixel is not tested
      }
  }
  // Down each column, worked a row at a time: `skip` marks the columns whose
  // pixel was filled in the row above; their pixel in this row is not tested.
  std::vector<uint8_t> skip(size_t(w), 0);
  for (int y = 1; y < h - 1; ++y) {
    const uint8_t* above = b.pixels.data() + size_t(y - 1) * size_t(w);
    uint8_t* row = b.pixels.data() + size_t(y) * size_t(w);
    const uint8_t* below = row + w;
    for (int x = 0; x < w; ++x) {
      if (skip[size_t(x)]) {
        skip[size_t(x)] = 0;
      } else if (above[x] != row[x] && above[x] == below[x]) {
        row[x] = above[x];
        skip[size_t(x)] = 1;
      }
    }
  }
}

}  // namespace tg::nfiq1
