// NIST's NFIQ 1 feature vector (after NIST's NFIQ 1, NBIS release 5.0).
#include "features.hpp"

namespace tg::nfiq1 {

Features Nfiq1_Features(const MinutiaList& minutiae, const std::vector<int>& quality) {
  Features f;
  int histogram[kQualityLevels] = {};
  // Each quality value indexes the histogram directly, so it must lie below kQualityLevels; level
  // 0 counts the background blocks.
  for (int q : quality) ++histogram[q];
  const int foreground = int(quality.size()) - histogram[0];
  // With no foreground blocks the features keep their defaults, which also avoids dividing by zero
  // below.
  if (foreground == 0) return f;
  int reliable[kReliabilityLevels] = {};
  // A minutia counts at each level until the first threshold its reliability does not exceed.
  for (const Minutia& m : minutiae)
    for (int level = 0; level < kReliabilityLevels && m.reliability > kReliabilityAbove[size_t(level)]; ++level)
      ++reliable[level];
  f.foregroundBlocks = float(foreground);
  f.minutiae = float(minutiae.size());
  for (int level = 0; level < kReliabilityLevels; ++level) f.reliable[size_t(level)] = float(reliable[level]);
  // Zone z is the share of foreground blocks of quality z + 1; for example, 30 of 120 blocks gives
  // 0.25.
  for (int zone = 0; zone < kQualityZones; ++zone)
    f.zoneShare[size_t(zone)] = float(histogram[zone + 1]) / float(foreground);
  return f;
}

}  // namespace tg::nfiq1
