#include "tg/analysis/region_threshold.hpp"

#include <cmath>

#include "tg/analysis/block_grid.hpp"

namespace tg::analysis {
namespace {

// Energy histogram of the interior blocks (all but the outer ring) whose
// coherence exceeds the given level; returns their number.
int CoherentEnergyHistogram(const FingerWorkContext& c, int coherence, int (&histogram)[256]) {
  for (int& count : histogram) count = 0;
  int k = 0;
  for (int row = 1; row < c.blockRows - 1; ++row) {
    for (int col = 1; col < c.blockCols - 1; ++col) {
      const size_t i = BlockIndex(c, col, row);
      if (c.coherenceMap[i] <= coherence) continue;
      ++histogram[c.energyMap[i]];
      ++k;
    }
  }
  return k;
}

// One below the lowest level taken when the histogram is walked from the top
// while the running count stays within the cut and below the total.
int LevelBelowTopShare(const int (&histogram)[256], int cut, int total) {
  int sum = 0;
  int level = 255;
  while (level >= 0 && sum <= cut && sum < total) sum += histogram[level--];
  return level;
}

}  // namespace

uint8_t Img_RegionThreshold(const FingerWorkContext& c, const AnalysisParams& params) {
  int histogram[256];
  const int k = CoherentEnergyHistogram(c, params.histogramCoherence, histogram);
  const int n = (c.blockRows - 1) * (c.blockCols - 1);
  const float coherentShare = n > 0 ? float(k) / float(n) : 0.0f;
  if (coherentShare < params.energyShare) return params.minRegionThreshold;
  const float cutShare = float(n) * params.energyShare;
  int cut = int(cutShare);
  if (float(cut) == cutShare) --cut;
  const float threshold = float(LevelBelowTopShare(histogram, cut, k)) * params.energyLevelFactor;
  if (threshold < float(params.minRegionThreshold)) return params.minRegionThreshold;
  if (threshold > float(params.maxRegionThreshold)) return params.maxRegionThreshold;
  return uint8_t(int(threshold));
}

}  // namespace tg::analysis
