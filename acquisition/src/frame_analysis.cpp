#include "tg/acquisition/frame_analysis.hpp"

#include <algorithm>
#include <array>

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/block_grid.hpp"

namespace tg::acquisition {
namespace {

using analysis::FingerWorkContext;

constexpr int kLevels = 256;
constexpr int kDarkShareDivisor = 15;   // each level walk takes about 1/15 of the interior blocks
constexpr int kBrightPixelDivisor = 5;  // the grey walk takes 1/5 of the bright blocks' pixels
constexpr int kTopLevel = 255;

using Histogram = std::array<int64_t, kLevels>;

// Calls f(col, row, energy) for every interior block (all but the outer ring).
template <typename F>
void ForInteriorBlocks(const FingerWorkContext& c, F&& f) {
  for (int row = 1; row + 1 < c.blockRows; ++row) {
    for (int col = 1; col + 1 < c.blockCols; ++col) f(col, row, c.energyMap[analysis::BlockIndex(c, col, row)]);
  }
}

// The block's square of pixels starts at its grid position (the centre of the
// block as the grid places it), not at the block's top-left corner.
template <typename F>
void ForBlockPixels(const FingerWorkContext& c, int col, int row, F&& f) {
  const int x0 = c.marginX + col * c.blockSize;
  const int y0 = c.marginY + row * c.blockSize;
  const int x1 = std::min<int>(x0 + c.blockSize, c.width);
  const int y1 = std::min<int>(y0 + c.blockSize, c.height);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* line = c.image + size_t(y) * c.width;
    for (int x = x0; x < x1; ++x) f(line[x]);
  }
}

// The highest energy reached walking up from 0 until n blocks are counted
// (never 255); -1 when nothing is added.
int DarkLevel(const Histogram& energies, int64_t n) {
  int64_t sum = 0;
  int level = -1;
  for (int e = 0; e < kTopLevel && sum < n; ++e) {
    sum += energies[e];
    level = e;
  }
  return level;
}

// The lowest energy reached walking down from 255 until n blocks are
// counted; 0 when the walk passes 0, 256 when nothing is added.
int BrightLevel(const Histogram& energies, int64_t n) {
  int64_t sum = 0;
  int level = kLevels;
  for (int e = kTopLevel; sum < n; --e) {
    if (e < 0) return 0;
    sum += energies[e];
    level = e;
  }
  return level;
}

// The middle of the dark (ridge) grey levels of the bright blocks: the level
// below which a fifth of their pixels lie, and the nearest empty level under it.
int RidgeMiddle(const Histogram& greys, int64_t m) {
  int64_t sum = 0;
  int stop = 0;
  while (sum < m && stop < kTopLevel) sum += greys[stop++];
  const int upper = std::max(stop - 1, 0);
  int lower = upper;
  while (lower > 0 && greys[lower] != 0) --lower;
  return std::max((upper + lower) / 2, 1);
}

}  // namespace

int AnalyzeImageBlocks(FingerWorkContext& context, const analysis::AnalysisParams& params,
                       analysis::AnalysisScratch& scratch, analysis::MapSwitches want) {
  // A frame the engine refuses before its segmentation must not report the
  // previous frame's means.
  context.meanEnergy = context.meanCoherence = context.meanRidge = 0;
  context.regionArea = 0;
  const int result = analysis::Img_Analyse(context, params, analysis::kAnalysisModeGradient, want, scratch);
  return result == analysis::kAnalyseOk ? kAnalysisOk : kAnalysisNoRegion;
}

int ComputeLatentMeasure(const FingerWorkContext& c, float& measure) {
  if (!analysis::BlockGrid_IsUsable(c) || !c.image || !c.energyMap) return kLatentNoDarkBlock;
  const int64_t n = int64_t(std::max(c.blockCols - 2, 0)) * std::max(c.blockRows - 2, 0) / kDarkShareDivisor;
  Histogram energies{};
  ForInteriorBlocks(c, [&](int, int, uint8_t e) { ++energies[e]; });
  const int dark = n > 0 ? DarkLevel(energies, n) : -1;
  int64_t darkSum = 0, darkPixels = 0;
  ForInteriorBlocks(c, [&](int col, int row, uint8_t e) {
    if (int(e) > dark) return;
    ForBlockPixels(c, col, row, [&](uint8_t v) { darkSum += v, ++darkPixels; });
  });
  if (darkPixels == 0) return kLatentNoDarkBlock;
  const int g = int(darkSum / darkPixels);
  const int bright = BrightLevel(energies, n);
  Histogram greys{};
  int64_t brightBlocks = 0;
  ForInteriorBlocks(c, [&](int col, int row, uint8_t e) {
    if (int(e) < bright) return;
    ++brightBlocks;
    ForBlockPixels(c, col, row, [&](uint8_t v) { ++greys[v]; });
  });
  if (brightBlocks == 0) return kLatentMeasured;
  const int middle = RidgeMiddle(greys, brightBlocks * c.blockSize * c.blockSize / kBrightPixelDivisor);
  measure = float(g - middle) / float(middle);
  return kLatentMeasured;
}

bool HalveImage(const FingerWorkContext& source, FingerWorkContext& half, size_t halfCapacity) {
  const int width = source.width >> 1;
  const int height = source.height >> 1;
  if (!source.image || !half.image || size_t(width) * size_t(height) > halfCapacity) return false;
  analysis::WorkContext_Reset(half);
  for (int y = 0; y < height; ++y) {
    const uint8_t* from = source.image + size_t(2 * y) * source.width;
    uint8_t* to = half.image + size_t(y) * width;
    for (int x = 0; x < width; ++x) to[x] = from[2 * x];
  }
  half.width = uint16_t(width);
  half.height = uint16_t(height);
  half.resolution = source.resolution / 2;
  return true;
}

}  // namespace tg::acquisition
