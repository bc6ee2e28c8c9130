#include "tg/matcher/match_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tg/analysis/angles.hpp"

namespace tg::matcher {
namespace {

using analysis::kHalfPi;
using analysis::kPi;
using analysis::kThreeHalvesPi;
using analysis::kTwoPi;

}  // namespace

int Degrees_Wrapped(float radians) {
  const int d = analysis::Ang_ToDegrees(radians) % kFullCircle;
  return d < 0 ? d + kFullCircle : d;
}

void List_Build(MatchList& list, analysis::FingerWorkContext& context, int cx, int cy) {
  const int available = context.minutiae ? std::min<int>(context.minutiaeCount, analysis::kMaxMinutiae) : 0;
  list.count = std::min(available, kMaxListEntries);
  for (int i = 0; i < list.count; ++i) {
    analysis::ExtractedMinutia& m = context.minutiae[i];
    list.entries[size_t(i)] = {m.x - cx, m.y - cy, Degrees_Wrapped(m.angle), i, &m};
  }
}

DirectionPair Directions_Between(int x1, int y1, int x2, int y2) {
  const float fx1 = float(x1), fy1 = float(y1), fx2 = float(x2), fy2 = float(y2);
  if (fy1 == fy2) return {fx1 <= fx2 ? 0.0f : kPi, fx2 <= fx1 ? 0.0f : kPi};
  if (fx1 == fx2) return {fy1 < fy2 ? kHalfPi : kThreeHalvesPi, fy2 < fy1 ? kHalfPi : kThreeHalvesPi};
  // (y2 - y1) / (x2 - x1) and (y1 - y2) / (x1 - x2) are the same float.
  const float e = std::atan((fy2 - fy1) / (fx2 - fx1));
  const float forward = fx1 > fx2 ? e + kPi : fy1 > fy2 ? e + kTwoPi : e;
  const float backward = fx2 > fx1 ? e + kPi : fy2 > fy1 ? e + kTwoPi : e;
  return {forward, backward};
}

}  // namespace tg::matcher
