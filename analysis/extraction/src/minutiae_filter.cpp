#include "tg/extraction/minutiae_filter.hpp"

#include <algorithm>
#include <cstdlib>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/point_queries.hpp"

namespace tg::extraction {
namespace {

using analysis::ExtractedMinutia;
using analysis::FingerWorkContext;
namespace kind = analysis::minutia_kind;

bool Rejected(const ExtractedMinutia& m) { return m.kind >= kind::kRejectedFirst; }

float Distance(const ExtractedMinutia& a, const ExtractedMinutia& b) {
  return analysis::Ang_PointDistance(a.x, a.y, b.x, b.y);
}

void TestPair(ExtractedMinutia& l, ExtractedMinutia& i, const FollowSettings& s) {
  if (Rejected(l) || Rejected(i)) return;
  const float d = Distance(l, i);
  if (d <= s.closePairDistance && analysis::Ang_Distance(l.angle, i.angle) >= analysis::kPi - s.closePairAngleMargin) {
    l.kind = i.kind = kind::kClosePair;
    return;
  }
  if (d <= kDuplicateDistance) l.kind = kind::kClosePair;
}

bool NearBorder(const ExtractedMinutia& m, const Bounds& b, int border, const FingerWorkContext& c) {
  return m.x < b.xmin + border || m.x > b.xmax - border || m.y < b.ymin + border || m.y > b.ymax - border ||
         analysis::Img_DistanceToEdge(m.x, m.y, c) < border;
}

}  // namespace

void Ext_RejectClosePairs(FingerWorkContext& c, const FollowSettings& s) {
  const int n = c.minutiaeCount;
  for (int k = 0; k < n; ++k) c.minutiae[k].quality = 0.0f;
  for (int l = 0; l < n; ++l)
    for (int i = l + 1; i < n; ++i) TestPair(c.minutiae[l], c.minutiae[i], s);
}

void Ext_RejectBorderAndQuality(FingerWorkContext& c, const Bounds& b, const FollowSettings& s) {
  const int threshold = analysis::Img_AdaptiveQualityThreshold(c);
  for (int k = 0; k < c.minutiaeCount; ++k) {
    ExtractedMinutia& m = c.minutiae[k];
    if (Rejected(m)) continue;
    if (NearBorder(m, b, s.border, c)) {
      m.kind = kind::kNearBorder;
      continue;
    }
    const int quality = analysis::Img_QualityAt(m.x, m.y, c);
    if (quality < threshold)
      m.kind = kind::kLowQualityBlock;
    else
      m.quality = float(quality);
  }
}

void Ext_PartitionRejected(ExtractionState& state, FingerWorkContext& c) {
  const int n = c.minutiaeCount;
  int kept = 0;
  for (int k = 0; k < n; ++k)
    if (!Rejected(c.minutiae[k])) state.records[kept++] = c.minutiae[k];
  int next = kept;
  for (int k = 0; k < n; ++k)
    if (Rejected(c.minutiae[k])) state.records[next++] = c.minutiae[k];
  std::copy(state.records, state.records + n, c.minutiae);
  c.minutiaeCount = uint16_t(kept);
}

void Ext_SortByQuality(ExtractionState& state, FingerWorkContext& c) {
  const int n = c.minutiaeCount;
  const int cx = c.width / 2, cy = c.height / 2;
  const ExtractedMinutia* m = c.minutiae;
  for (int k = 0; k < n; ++k) state.order[k] = uint16_t(k);
  std::sort(state.order, state.order + n, [&](uint16_t a, uint16_t b) {
    if (m[a].quality != m[b].quality) return m[a].quality > m[b].quality;
    const int ax = std::abs(m[a].x - cx), bx = std::abs(m[b].x - cx);
    if (ax != bx) return ax < bx;
    const int ay = std::abs(m[a].y - cy), by = std::abs(m[b].y - cy);
    if (ay != by) return ay < by;
    return a < b;
  });
  for (int k = 0; k < n; ++k) state.records[k] = m[state.order[k]];
  std::copy(state.records, state.records + n, c.minutiae);
}

void Ext_CapCount(FingerWorkContext& c, int maxCount) {
  if (c.minutiaeCount > maxCount) {
    for (int k = maxCount; k < c.minutiaeCount; ++k) c.minutiae[k].kind = kind::kOverMaximumCount;
    c.minutiaeCount = uint16_t(maxCount);
  }
  if (c.minutiaeCount >= kCountCeiling) c.minutiaeCount = kCountCeiling - 1;
}

void Ext_FilterMinutiae(ExtractionState& state, FingerWorkContext& c, const Bounds& b, const FollowSettings& s) {
  Ext_RejectClosePairs(c, s);
  Ext_RejectBorderAndQuality(c, b, s);
  Ext_PartitionRejected(state, c);
  Ext_SortByQuality(state, c);
  Ext_CapCount(c, s.maxCount);
  c.minutiaeValid = 1;
}

}  // namespace tg::extraction
