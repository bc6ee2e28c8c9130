#include "tg/finder/block_maps.hpp"

#include <algorithm>

namespace tg::finder {
namespace {

// Block (i, j) samples rows 14 + 8i ... 20 + 8i and columns 17 + 8j ... 23 + 8j.
constexpr int kFirstSampleRow = 14;
constexpr int kFirstSampleCol = 17;
constexpr int kSamples = 7;
constexpr int kStep = 2;  // the cross gradient spans two pixels
constexpr int kEnergyDivisor = 2880;
constexpr int kEnergySaturation = 737280;  // 256 * kEnergyDivisor
constexpr int kMeanRow = 17;
constexpr int kMeanCol = 19;

int BlockEnergy(const uint8_t* image, size_t stride, int i, int j) {
  int sum = 0;
  for (int r = 0; r < kSamples; ++r) {
    const uint8_t* row = image + size_t(kFirstSampleRow + 8 * i + r) * stride;
    const uint8_t* above = row - kStep * stride;
    for (int c = kFirstSampleCol + 8 * j; c < kFirstSampleCol + 8 * j + kSamples; ++c) {
      const int a = row[c], b = row[c - kStep], d = above[c], cross = above[c - kStep];
      const int g1 = (b + cross) - (a + d);
      const int g2 = (cross + d) - (a + b);
      sum += g1 * g1 + g2 * g2;
    }
  }
  return sum < kEnergySaturation ? sum / kEnergyDivisor : 255;
}

int BlockMean(const uint8_t* image, size_t stride, int i, int j) {
  const uint8_t* top = image + size_t(kMeanRow + 8 * i) * stride + kMeanCol + 8 * j;
  const uint8_t* next = top + stride;
  return (top[0] + top[1] + next[0] + next[1]) >> 2;
}

}  // namespace

BlockGrid Seg_BlockGrid(int64_t width, int64_t height) {
  BlockGrid grid;
  grid.cols = int(std::clamp<int64_t>((width - 24) / 8, 0, INT32_MAX));
  grid.rows = int(std::clamp<int64_t>((height - 24) / 8, 0, INT32_MAX));
  return grid;
}

void Seg_BlockEnergyMap(const uint8_t* image, int width, uint8_t* energy, int cols, int rows, uint8_t* mean) {
  const size_t stride = size_t(width);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const size_t k = size_t(i) * size_t(cols) + size_t(j);
      energy[k] = uint8_t(BlockEnergy(image, stride, i, j));
      if (mean) mean[k] = uint8_t(BlockMean(image, stride, i, j));
    }
}

bool Seg_BuildBlockMaps(const uint8_t* image, int width, int height, BlockMaps& maps) {
  const BlockGrid grid = Seg_BlockGrid(width, height);
  if (grid.Blocks() > kMaxMapBlocks) return false;
  maps.grid = grid;
  maps.energy.assign(size_t(grid.Blocks()), 0);
  maps.mean.assign(size_t(grid.Blocks()), 0);
  Seg_BlockEnergyMap(image, width, maps.energy.data(), grid.cols, grid.rows, maps.mean.data());
  return true;
}

}  // namespace tg::finder
