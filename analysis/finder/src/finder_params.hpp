// Tuning of the finger finder: the thresholds and limits of its steps.
#pragma once

#include <cstdint>

namespace tg::finder::tuning {

// A block is foreground above this energy.
inline constexpr int kForegroundEnergy = 20;

inline constexpr float kPi = 3.14159265f;
inline constexpr float kHalfPi = 1.5707964f;  // also the running angle's start
// Near-round ellipses: an angle this close to 0 or pi is turned half a turn.
inline constexpr float kRoundAxisRatio = 0.9f;
inline constexpr float kRoundLowAngle = 0.69813174f;
inline constexpr float kRoundHighAngle = 2.4434612f;
// Two boxes whose centre line runs within 10 degrees of the lower box's axis
// are one finger (a crease splits it).
inline constexpr float kMergeAngle = 0.17453294f;
// Elongated enough to steer the running angle, and to keep its own angle.
inline constexpr float kElongation = 1.1f;
// The minor axis stays under 1.5 inch; the major under twice the minor.
inline constexpr float kMaxMinorInches = 1.5f;

// Search limits at a resolution, in blocks.
struct SearchLimits {
  int64_t minLength;  // L: smallest column extent and minor axis
  int64_t minHeight;  // K = 2L: smallest row extent and major axis
  int64_t maxMinor;   // N: largest minor axis; small images are below it
  int64_t minCount;   // blob sizes strictly between these
  int64_t maxCount;
};

inline SearchLimits Limits(int ppi, int64_t blocks) {
  SearchLimits s;
  s.minLength = ppi / 24;
  s.minHeight = 2 * s.minLength;
  s.maxMinor = int64_t(ppi * 1.5 * 0.125);
  s.minCount = s.minHeight * s.minLength;
  s.maxCount = s.maxMinor * s.maxMinor / 2;
  if (blocks < s.maxCount) s.maxCount = blocks;
  return s;
}

// Prints side by side: a block column lies between two prints when its
// ridge energy is at most the first share, and its stretch of ridge rows at
// most the second, of the highest columns on both its sides.
inline constexpr float kValleyEnergyShare = 0.5f;
inline constexpr float kValleyStretchShare = 0.75f;

// The small-image fallback: mean grey counts blocks darker than this, and
// needs more than a tenth of the grid of them.
inline constexpr int kFallbackLightGrey = 240;
inline constexpr int kFallbackBlockShare = 10;
inline constexpr float kFallbackAngle = 1.57f;

}  // namespace tg::finder::tuning
