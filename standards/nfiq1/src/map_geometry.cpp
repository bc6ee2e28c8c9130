// The geometry the block maps and the binarisation share, as NIST's
// minutiae detector sets it up (after NIST's MINDTCT, NBIS release 5.0): the
// padding, the padded 6-bit image, the block origins, the rotated grids and
// the direction vectors.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block_maps.hpp"
#include "lfs_math.hpp"

namespace tg::nfiq1 {

const DirectionVectors& Maps_DirectionVectors() {
  static const DirectionVectors vectors = [] {
    DirectionVectors v;
    const double step = 2.0 * kPi / double(kDirections);
    for (int i = 0; i < kDirections; ++i) {
      const double theta = double(i * step);
      v.cos[i] = Lfs_Trunc(std::cos(theta));
      v.sin[i] = Lfs_Trunc(std::sin(theta));
    }
    return v;
  }();
  return vectors;
}

int Maps_Padding() {
  // The Fourier window turned to any direction, plus the window's offset.
  const double windowDiagonal = std::sqrt(2.0 * kWindowSize * kWindowSize);
  const int dftPad = Lfs_Round(Lfs_Trunc((windowDiagonal - kWindowSize) / 2.0)) + kWindowOffset;
  // The binarisation grid turned about its centre.
  const double gridDiagonal =
      std::sqrt(double(kDirBinGridWidth * kDirBinGridWidth + kDirBinGridHeight * kDirBinGridHeight));
  const int binPad = Lfs_Round(Lfs_Trunc((gridDiagonal - 1) / 2.0));
  return std::max(dftPad, binPad);
}

void Maps_PadImage(const uint8_t* image, int width, int height, PaddedImage& padded) {
  padded.pad = Maps_Padding();
  padded.width = width + 2 * padded.pad;
  padded.height = height + 2 * padded.pad;
  padded.pixels.assign(size_t(padded.width) * size_t(padded.height), uint8_t(kPadValue >> 2));
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = image + size_t(y) * size_t(width);
    uint8_t* to = padded.pixels.data() + size_t(y + padded.pad) * size_t(padded.width) + size_t(padded.pad);
    for (int x = 0; x < width; ++x) to[x] = uint8_t(from[x] >> 2);
  }
}

void Maps_RotatedGrids(int gridWidth, int gridHeight, GridOrigin origin, int paddedWidth, RotatedGrids& grids) {
  grids.width = gridWidth;
  grids.height = gridHeight;
  const double cx = (gridWidth - 1) / 2.0, cy = (gridHeight - 1) / 2.0;
  const double step = kPi / double(kDirections);
  double theta = kPi / 2.0;  // direction 0 is vertical
  for (int dir = 0; dir < kDirections; ++dir, theta += step) {
    std::vector<int>& grid = grids.offsets[dir];
    grid.resize(size_t(gridWidth) * size_t(gridHeight));
    const double cs = std::cos(theta), sn = std::sin(theta);
    size_t k = 0;
    for (int iy = 0; iy < gridHeight; ++iy) {
      double fxm = -1.0 * ((iy - cy) * sn);
      double fym = (iy - cy) * cs;
      if (origin == GridOrigin::kCorner) {
        fxm += cx;
        fym += cy;
      }
      for (int ix = 0; ix < gridWidth; ++ix) {
        const double fx = Lfs_Trunc(fxm + (ix - cx) * cs);
        const double fy = Lfs_Trunc(fym + (ix - cx) * sn);
        grid[k++] = Lfs_Round(fx) + Lfs_Round(fy) * paddedWidth;
      }
    }
  }
}

void Maps_BlockOrigins(int width, int height, int pad, int paddedWidth, std::vector<int>& origins, int& mapWidth,
                       int& mapHeight) {
  mapWidth = (width + kBlockSize - 1) / kBlockSize;
  mapHeight = (height + kBlockSize - 1) / kBlockSize;
  origins.resize(size_t(mapWidth) * size_t(mapHeight));
  size_t k = 0;
  for (int by = 0; by < mapHeight; ++by) {
    const int y = by < mapHeight - 1 ? by * kBlockSize : height - kBlockSize;
    const int rowStart = (pad + y) * paddedWidth + pad;
    for (int bx = 0; bx < mapWidth; ++bx)
      origins[k++] = rowStart + (bx < mapWidth - 1 ? bx * kBlockSize : width - kBlockSize);
  }
}

}  // namespace tg::nfiq1
