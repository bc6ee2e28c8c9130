#include "tg/extraction/follow_ridges.hpp"

#include <algorithm>
#include <cmath>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/extraction/minutiae_filter.hpp"
#include "tg/extraction/section_profile.hpp"

namespace tg::extraction {
namespace {

using analysis::FingerWorkContext;
using analysis::kPi;
using analysis::kTwoPi;

float TurnAround(float a) {
  a += kPi;
  return a >= kTwoPi ? a - kTwoPi : a;
}

// Makes the first e + 1 points (p and the first forward points) the history
// of the backward follow: reversed, so p comes last, and turned by pi.
void ReverseHistory(Trace& trace, int minSteps) {
  const int e = std::min(trace.Steps(), minSteps);
  std::reverse(trace.points, trace.points + e + 1);
  std::reverse(trace.directions, trace.directions + e + 1);
  for (int i = 0; i <= e; ++i) trace.directions[i] = TurnAround(trace.directions[i]);
  trace.count = e + 1;
}

// Extents of a block row, empty for rows off the grid.
struct ColumnSpan {
  int first = 0, last = 0;  // usable columns first..last - 1
};

ColumnSpan UsableColumns(const FingerWorkContext& c, int row) {
  if (row < 0 || row + 1 >= c.blockRows) return {};
  using analysis::RegionLeft;
  using analysis::RegionRight;
  const int first = std::max(RegionLeft(c, row), RegionLeft(c, row + 1));
  const int last = std::min({RegionRight(c, row), RegionRight(c, row + 1), c.blockCols - 1});
  return {first, last};
}

// The start points of one grid row, from xmin on, within the usable columns
// of its block row and its next.
void FollowGridRow(ExtractionState& state, const FollowView& view, int y, FingerWorkContext& c) {
  const int s = c.blockSize, g = view.settings.gridStep;
  const ColumnSpan span = UsableColumns(c, (y - c.marginY) / s);
  int x = view.bounds.xmin;
  while ((x - c.marginX) / s < span.first) x += g;
  for (; c.minutiaeCount <= kMaxCountBeforeStart && (x - c.marginX) / s < span.last; x += g)
    Ext_FollowFromStart(state, view, {x, y}, c);
}

bool CanFollow(const FingerWorkContext& c) {
  return c.image != nullptr && c.minutiae != nullptr && c.width >= 1 && c.height >= 1 &&
         c.width <= analysis::kMaxImageWidth && c.height <= analysis::kMaxImageHeight &&
         analysis::BlockGrid_HasRegion(c);
}

}  // namespace

void Ext_RecordMinutia(int result, const Trace& trace, const FollowSettings& settings, FingerWorkContext& c) {
  if (result == kFollowLeft || trace.Steps() < settings.minSteps || c.minutiaeCount >= analysis::kMaxMinutiae) return;
  const int n = trace.count;
  const float* d = trace.directions;
  const float h = analysis::Ang_Mean(d[n - 1], analysis::Ang_Mean(d[n - 3], d[n - 2]));
  Point at = trace.Last();
  analysis::ExtractedMinutia& m = c.minutiae[c.minutiaeCount++];
  if (result == kFollowEnded) {
    m.kind = analysis::minutia_kind::kEnding;
    at.x = int(std::lround(float(at.x) + kEndingPush * std::cos(h)));
    at.y = int(std::lround(float(at.y) + kEndingPush * std::sin(h)));
  } else {
    m.kind = analysis::minutia_kind::kBifurcation;
  }
  m.x = int16_t(at.x);
  m.y = int16_t(at.y);
  m.angle = h + kPi > kTwoPi ? h + kPi - kTwoPi : h + kPi;
  m.quality = 0.0f;
}

void Ext_FollowFromStart(ExtractionState& state, const FollowView& view, Point s, FingerWorkContext& c) {
  if (Extraction_DiscMarked(state, view.image, s)) return;
  float theta = analysis::Img_OrientationAt(s.x, s.y, c);
  SectionMinima minima;
  if (Ext_Section(view.image, s, Ext_SectionCode(theta), view.settings.profileHalfWidth, minima) == 0) return;
  const Point p = minima.At(s, minima.count / 2);
  if (view.image.Mark(p) != 0) return;
  if (theta < 0.0f) theta += kPi;
  Trace& trace = state.trace;
  trace.Start(p, theta);
  Ext_RecordMinutia(Ext_Follow(view, theta, trace), trace, view.settings, c);
  ReverseHistory(trace, view.settings.minSteps);
  Ext_RecordMinutia(Ext_Follow(view, TurnAround(theta), trace), trace, view.settings, c);
}

void Ext_FollowRidges(ExtractionState& state, FingerWorkContext& c, const analysis::AnalysisParams& params) {
  c.minutiaeCount = 0;
  if (!CanFollow(c)) return;
  const FollowSettings settings = Follow_Settings(params);
  const Bounds bounds = Follow_Bounds(c, settings);
  const RidgeImage image = Extraction_Load(state, c, settings.discRadius);
  const FollowView view{image, settings, bounds, c};
  for (int y = bounds.ymin; y <= bounds.ymax; y += settings.gridStep) FollowGridRow(state, view, y, c);
  Ext_FilterMinutiae(state, c, bounds, settings);
}

}  // namespace tg::extraction
