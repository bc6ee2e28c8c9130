#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {

int AfisPositionToPlatenIndex(int position) {
  // Right thumb to right little are 5-9, left thumb to left little 4-0.
  static constexpr int kFinger[kFingerCount] = {5, 6, 7, 8, 9, 4, 3, 2, 1, 0};
  static constexpr int kGroup[5] = {kRightFour, kLeftFour, kBothThumbs, kRightPalm, kLeftPalm};
  if (position < 0 || position >= kAfisPositionCount) return -1;
  if (position < 2 * kFingerCount) return kFinger[position % kFingerCount];
  return kGroup[position - 2 * kFingerCount];
}

}  // namespace tg::enrollment
