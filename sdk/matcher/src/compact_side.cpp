#include <algorithm>

#include "compact_internal.hpp"
#include "tg/analysis/q14_trig.hpp"
#include "tg/matcher/q14_numeric.hpp"

namespace tg::matcher::compact {

using analysis::kQ14Pi;

void Side_Load(const CompactMatchTemplate& t, Side& side) {
  side.count = std::min<int>(t.count, kMaxMinutiae);
  for (int i = 0; i < side.count; ++i) {
    const CompactMinutia& m = t.minutiae[i];
    side.x[size_t(i)] = m.x;
    side.y[size_t(i)] = m.y;
    side.direction[size_t(i)] = 2 * m.direction;
    side.quality[size_t(i)] = m.quality;
  }
  for (int a = 0; a < side.count; ++a) {
    side.dist2[a][a] = 0;
    side.segment[a][a] = kUnknownDirection;
    for (int b = a + 1; b < side.count; ++b) {
      const int64_t dx = int64_t(side.x[size_t(b)]) - side.x[size_t(a)];
      const int64_t dy = int64_t(side.y[size_t(b)]) - side.y[size_t(a)];
      side.dist2[a][b] = side.dist2[b][a] = dx * dx + dy * dy;
      side.segment[a][b] = side.segment[b][a] = kUnknownDirection;
    }
  }
}

int32_t Side_Segment(Side& side, int a, int b) {
  int32_t& cached = side.segment[a][b];
  if (cached != kUnknownDirection) return cached;
  const int32_t dx = side.x[size_t(b)] - side.x[size_t(a)];
  const int32_t dy = side.y[size_t(b)] - side.y[size_t(a)];
  cached = Q14_SegmentDirection(dx, dy);
  side.units[a][b] = int16_t(Units_FromQ14(cached));
  // The way back is half a turn round: the table gives the same line code
  // for (-dx, -dy) (differences of 16-bit values never need its scaling).
  if (dx != 0 || dy != 0) {
    side.segment[b][a] = cached >= kQ14Pi ? cached - kQ14Pi : cached + kQ14Pi;
    side.units[b][a] = int16_t(Units_FromQ14(side.segment[b][a]));
  }
  return cached;
}

int Side_SegmentUnits(Side& side, int a, int b) {
  Side_Segment(side, a, b);
  return side.units[a][b];
}

}  // namespace tg::matcher::compact
