#include "truth_check.hpp"

#include <cmath>
#include <cstdio>

#include "image_probe.hpp"
#include "tg/sim/parameters.hpp"

namespace tg::sim::check {
namespace {

constexpr double kMatchPeriods = 0.7;
constexpr double kSingularMm = 1.6;
constexpr double kEdgePeriods = 2.0;
constexpr double kProbePeriods = 0.6;  // probe distance along the direction
constexpr double kProbeContrast = 20.0;

bool NearSingular(const Print& p, double x, double y) {
  const double reach = kSingularMm * p.ppi / param::kMmPerInch;
  for (const TruthSingular& s : p.singular)
    if (std::hypot(s.x - x, s.y - y) < reach) return true;
  return false;
}

void Note(std::string& text, const char* what, double x, double y) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %s(%.0f,%.0f)", what, x, y);
  text += buf;
}

// An ending has its ridge (dark) ahead along its direction and the valley
// (light) behind; a bifurcation the valley between its branches ahead and
// its stem behind.
bool ProbeAgrees(const Print& p, const TruthMinutia& m, double periodPx) {
  const double dx = std::cos(m.angle) * kProbePeriods * periodPx, dy = -std::sin(m.angle) * kProbePeriods * periodPx;
  const double ahead = probe::Sample(p.image, m.x + dx, m.y + dy);
  const double behind = probe::Sample(p.image, m.x - dx, m.y - dy);
  return m.type == MinutiaType::Ending ? ahead < behind - kProbeContrast : ahead > behind + kProbeContrast;
}

}  // namespace

Agreement Compare(const Print& print, double periodPx) {
  Agreement a;
  const std::vector<probe::Detected> found = probe::SkeletonMinutiae(print.image, periodPx, int(1.5 * periodPx));
  const double reach = kMatchPeriods * periodPx;
  for (const TruthMinutia& m : print.minutiae) {
    if (m.edgePx < kEdgePeriods * periodPx || NearSingular(print, m.x, m.y)) continue;
    ++a.truth;
    bool hit = false;
    for (const probe::Detected& d : found)
      hit = hit || (std::hypot(d.x - m.x, d.y - m.y) < reach && d.ending == (m.type == MinutiaType::Ending));
    if (hit)
      ++a.found;
    else
      Note(a.misses, "missed", m.x, m.y);
    ++a.probed;
    if (ProbeAgrees(print, m, periodPx))
      ++a.probesAgree;
    else
      Note(a.misses, "probe", m.x, m.y);
  }
  for (const probe::Detected& d : found) {
    if (NearSingular(print, d.x, d.y)) continue;
    ++a.detected;
    bool near = false;
    for (const TruthMinutia& m : print.minutiae) near = near || std::hypot(d.x - m.x, d.y - m.y) < reach;
    if (near)
      ++a.explained;
    else
      Note(a.misses, "spurious", d.x, d.y);
  }
  return a;
}

}  // namespace tg::sim::check
