#include "tg/extraction/ridge_follow.hpp"

#include <cmath>
#include <optional>

#include "tg/analysis/angles.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/extraction/line_walk.hpp"
#include "tg/extraction/section_profile.hpp"
#include "tg/extraction/section_table.hpp"

namespace tg::extraction {
namespace {

using analysis::kPi;

// The minimum nearest to the middle of the section (the first of equal
// distance), or none.
std::optional<Point> NearestToMiddle(const SectionMinima& minima, Point centre) {
  const int middle = minima.line->count / 2;
  int best = -1, bestDistance = 0;
  for (int k = 0; k < minima.count; ++k) {
    const int d = std::abs(minima.positions[k] - middle);
    if (best < 0 || d < bestDistance) best = k, bestDistance = d;
  }
  if (best < 0 || bestDistance > middle) return std::nullopt;
  return minima.At(centre, best);
}

// A sharp turn on the first try must not lead into much brighter grey than
// the step that brought the walk here (a jump across a valley).
bool BrighterThanRidge(const FollowView& v, const Trace& trace, Point q) {
  const Point current = trace.Last();
  const int ridge = Ext_MeanGreyAlong(v.image, trace.points[trace.count - 2], current);
  return kBrightnessRatioNum * ridge / kBrightnessRatioDen < Ext_MeanGreyAlong(v.image, current, q);
}

std::optional<Point> TryStep(const FollowView& v, const Trace& trace, float g, uint8_t code, int attempt) {
  const Point current = trace.Last();
  const float t = float(v.settings.step + kStepOffsets[attempt]);
  const Point centre{current.x + int(std::lround(t * std::cos(g))), current.y + int(std::lround(t * std::sin(g)))};
  SectionMinima minima;
  if (Ext_Section(v.image, centre, code, v.settings.profileHalfWidth, minima) == 0) return std::nullopt;
  const std::optional<Point> q = NearestToMiddle(minima, centre);
  if (!q) return std::nullopt;
  const float toQ = analysis::Ang_DirectionInt(current.x, current.y, q->x, q->y);
  const float turn = std::fabs(analysis::Ang_OrientationDifference(g, toQ));
  if (turn > v.settings.maxTurn) return std::nullopt;
  const bool soft = attempt == 0 && trace.count >= 2 && turn > v.settings.maxTurn * kSoftTurnShare;
  if (soft && BrighterThanRidge(v, trace, *q)) return std::nullopt;
  return q;
}

std::optional<Point> Advance(const FollowView& v, const Trace& trace, float g, uint8_t code) {
  for (int attempt = 0; attempt < v.settings.tries; ++attempt) {
    if (const std::optional<Point> q = TryStep(v, trace, g, code, attempt)) return q;
  }
  return std::nullopt;
}

// The ridge direction at q as a walking direction of the same sense as g.
float NextDirection(const analysis::FingerWorkContext& context, Point q, float g) {
  float e = analysis::Img_OrientationAt(q.x, q.y, context);
  if (e < 0.0f) e += kPi;
  if (analysis::Ang_Distance(g, e) >= analysis::kHalfPi) {
    e += kPi;
    if (e >= analysis::kTwoPi) e -= analysis::kTwoPi;
  }
  return e;
}

}  // namespace

int Ext_Follow(const FollowView& v, float g, Trace& trace) {
  // A backward follow starts with its history; with the largest minRidgePoints that
  // may already fill the trace.
  if (trace.count >= kTraceCapacity) return kFollowLeft;
  uint8_t code = Ext_SectionCode(g);
  for (;;) {
    const std::optional<Point> q = Advance(v, trace, g, code);
    if (!q) return kFollowEnded;
    if (!v.bounds.Contains(*q) || !analysis::Img_InsideRegion(q->x, q->y, v.context)) return kFollowLeft;
    const Point from = trace.Last();
    trace.Append(*q, g);
    if (trace.count >= kTraceCapacity) return kFollowLeft;
    if (const uint8_t mark = v.image.Mark(*q); mark != 0) return mark;
    Ext_MarkSegment(v.image, from, *q, v.settings.markHalfWidth);
    const float e = NextDirection(v.context, *q, g);
    if (e != g) code = Ext_SectionCode(e);
    g = e;
  }
}

}  // namespace tg::extraction
