#include "tg/analysis/quality_map.hpp"

#include <cmath>

#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/block_smoothing.hpp"

namespace tg::analysis {
namespace {

// Block quality (3 E + 10 C - 10 K + 2550) / 23: 0..255.
constexpr int kEnergyWeight = 3;
constexpr int kCoherenceWeight = 10;
constexpr int kConsistencyWeight = 10;
constexpr int kQualityOffset = 2550;
constexpr int kQualityDivisor = 23;
// Image quality: 0 at 20 below the good level, 100 at 255.
constexpr int kQualityFloorBelowLevel = 20;
constexpr float kQualityTop = 255.0f;
// Ridge byte of the weak blocks when no block is good.
constexpr int kDefaultRidge = 60;

uint8_t BlockQuality(const FingerWorkContext& c, size_t i) {
  const int q = kEnergyWeight * c.energyMap[i] + kCoherenceWeight * c.coherenceMap[i] -
                kConsistencyWeight * c.consistencyMap[i] + kQualityOffset;
  return uint8_t(q / kQualityDivisor);
}

// Mean quality over the region blocks; false without any.
bool RegionMeanQuality(const FingerWorkContext& c, float& mean) {
  int sum = 0, count = 0;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      sum += c.qualityMap[BlockIndex(c, col, row)];
      ++count;
    }
  }
  if (count == 0) return false;
  mean = float(sum) / float(count);
  return true;
}

}  // namespace

int Img_GoodQualityLevel(const AnalysisParams& params) { return int(std::lround(params.goodBlockFraction * 255.0f)); }

uint8_t Img_ImageQuality(float mean, int level) {
  const int floor = level - kQualityFloorBelowLevel;
  if (mean < float(floor)) return 0;
  if (mean > kQualityTop) return 100;
  const float span = kQualityTop + float(kQualityFloorBelowLevel) - float(level);
  return uint8_t(std::lround((mean - float(floor)) / span * 100.0f));
}

void Img_QualityMap(FingerWorkContext& c, const AnalysisParams& params) {
  c.qualityValid = 1;
  for (int row = c.firstRow; row <= c.lastRow; ++row) {
    for (int col = RegionLeft(c, row); col <= RegionRight(c, row); ++col) {
      const size_t i = BlockIndex(c, col, row);
      c.qualityMap[i] = BlockQuality(c, i);
    }
  }
  for (int pass = 0; pass < kQualitySmoothPasses; ++pass) Img_SmoothBlockMap(c.qualityMap, c);
  float mean = 0.0f;
  c.imageQuality = RegionMeanQuality(c, mean) ? Img_ImageQuality(mean, Img_GoodQualityLevel(params)) : 0;
}

void Img_FillRidgeMap(FingerWorkContext& c, const AnalysisParams& params) {
  const int level = Img_GoodQualityLevel(params);
  const int blocks = BlockCount(c);
  int sum = 0, count = 0;
  for (int i = 0; i < blocks; ++i) {
    if (c.qualityMap[i] < level) continue;
    sum += c.ridgeMap[i];
    ++count;
  }
  const uint8_t fill = uint8_t(count > 0 ? sum / count : kDefaultRidge);
  for (int i = 0; i < blocks; ++i) {
    if (c.qualityMap[i] < level && c.coherenceMap[i] != 0) c.ridgeMap[i] = fill;
  }
}

}  // namespace tg::analysis
