#include "tg/sim/ridge_pattern.hpp"

#include <algorithm>
#include <cmath>

#include "tg/sim/grey_level.hpp"
#include "tg/sim/parameters.hpp"

namespace tg::sim {
namespace {

constexpr double kRay = 1000.0;  // length of a ray, far beyond any finger
constexpr double kDeg = param::kPi / 180.0;

// Rounds a distance to whole half periods, so that the phase on a delta's arm
// is a multiple of pi: the arm is then a ridge or valley centre, where the
// fold does not show.
double ToHalfPeriods(double d, double period) {
  const double half = 0.5 * period;
  return double(std::max(2L, std::lround(d / half))) * half;
}

// The point along dir from start whose distance from the centre structure is level.
Vec2 PointAtLevel(const Segment& centre, Vec2 start, Vec2 dir, double level) {
  double lo = 0.0, hi = 4.0 * level + 10.0;
  for (int i = 0; i < 200 && hi - lo > 1e-13; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Segment_Distance(centre, start + dir * mid) < level ? lo : hi) = mid;
  }
  return start + dir * hi;
}

// A delta in direction dir from start whose outer arm leaves it outwards.
DeltaArm MakeDelta(const Segment& centre, Vec2 start, Vec2 dir, double distance, double period, Rng& rng) {
  DeltaArm delta;
  delta.level = ToHalfPeriods(distance, period);
  delta.point = PointAtLevel(centre, start, dir, delta.level);
  const Vec2 radial = Normalized(delta.point - Segment_Point(centre, Segment_Nearest(centre, delta.point)));
  const double slope = std::atan2(radial.y, std::abs(radial.x));
  const double down = slope * (1.0 - rng.Uniform(param::kArmFlattenMin, param::kArmFlattenMax));
  delta.arm = Segment{delta.point, Vec2{(radial.x < 0.0 ? -1.0 : 1.0) * std::cos(down), std::sin(down)}, kRay};
  return delta;
}

// side = 1 opens the loop to the right of the image, -1 to the left.
void DrawLoop(RidgePattern& p, double side, Rng& rng) {
  const Vec2 core{side * rng.Uniform(param::kLoopCoreXMin, param::kLoopCoreXMax),
                  rng.Uniform(param::kLoopCoreYMin, param::kLoopCoreYMax)};
  const double needle = rng.Uniform(param::kLoopNeedleDegMin, param::kLoopNeedleDegMax) * kDeg;
  p.centre = Segment{core, Vec2{side * std::cos(needle), std::sin(needle)}, kRay};
  const double toDelta = rng.Uniform(param::kLoopDeltaDegMin, param::kLoopDeltaDegMax) * kDeg;
  const Vec2 dir{-side * std::cos(toDelta), std::sin(toDelta)};
  const double distance = rng.Uniform(param::kDeltaDistanceMin, param::kDeltaDistanceMax);
  p.deltas[0] = MakeDelta(p.centre, core, dir, distance, p.period, rng);
  p.deltaCount = 1;
}

void DrawWhorl(RidgePattern& p, Rng& rng) {
  const Vec2 mid{rng.Uniform(-param::kWhorlCentreMax, param::kWhorlCentreMax),
                 rng.Uniform(param::kWhorlCentreYMin, param::kWhorlCentreYMax)};
  const double length = rng.Uniform(0.0, param::kWhorlLengthMax);
  const Vec2 axis = FromAngle(rng.Uniform(0.0, param::kPi));
  p.centre = Segment{mid - axis * (0.5 * length), axis, length};
  for (int i = 0; i < 2; ++i) {
    const double side = i == 0 ? -1.0 : 1.0;
    const double a = rng.Uniform(param::kWhorlDeltaDegMin, param::kWhorlDeltaDegMax) * kDeg;
    const double distance = rng.Uniform(param::kWhorlDeltaDistanceMin, param::kWhorlDeltaDistanceMax);
    p.deltas[i] = MakeDelta(p.centre, mid, Vec2{side * std::cos(a), std::sin(a)}, distance, p.period, rng);
  }
  p.deltaCount = 2;
}

double ArchHeight(const RidgePattern& p, Vec2 w) {
  const Vec2 r{p.archCos * w.x - p.archSin * w.y, p.archSin * w.x + p.archCos * w.y};
  const double rise = Smoothstep((p.archBottom - r.y) / (p.archBottom - p.archTop));
  const double dx = (r.x - p.archShift) / p.archWidth;
  return r.y - p.archHeight * std::exp(-0.5 * dx * dx) * rise;
}

// The arch's ridges crowd where they rise; the wavenumber is scaled so that
// the ridge frequency averaged over the outline is the finger's.
double MeanArchSlope(const RidgePattern& p, double halfWidth, double halfHeight) {
  constexpr int kSteps = 16;
  constexpr double h = 1e-4;
  double sum = 0.0;
  int n = 0;
  for (int j = -kSteps; j <= kSteps; ++j)
    for (int i = -kSteps; i <= kSteps; ++i) {
      if (i * i + j * j > kSteps * kSteps) continue;
      const Vec2 w{halfWidth * i / kSteps, halfHeight * j / kSteps};
      const Vec2 g{ArchHeight(p, w + Vec2{h, 0.0}) - ArchHeight(p, w - Vec2{h, 0.0}),
                   ArchHeight(p, w + Vec2{0.0, h}) - ArchHeight(p, w - Vec2{0.0, h})};
      sum += Length(g) / (2.0 * h);
      ++n;
    }
  return sum / n;
}

void DrawArch(RidgePattern& p, double halfWidth, double halfHeight, Rng& rng) {
  p.archHeight = rng.Uniform(param::kArchHeightMin, param::kArchHeightMax);
  p.archWidth = rng.Uniform(param::kArchWidthMin, param::kArchWidthMax);
  p.archShift = rng.Uniform(-param::kArchShiftMax, param::kArchShiftMax);
  const double tilt = rng.Uniform(-param::kArchTiltDeg, param::kArchTiltDeg) * kDeg;
  p.archCos = std::cos(tilt);
  p.archSin = std::sin(tilt);
  p.archTop = -halfHeight;
  p.archBottom = halfHeight;
  p.phase0 = rng.Uniform(0.0, param::kTwoPi);
  p.wavenumber /= MeanArchSlope(p, halfWidth, halfHeight);
}

// Joins two distance fields with a rounded corner whose width grows with the
// distance beyond level (the delta's own level, where the corner starts).
double Blend(double a, double b, double level) {
  const double m = std::min(a, b);
  const double k = std::min(param::kBlendSlope * (m - level), param::kBlendMax);
  if (k <= 0.0) return m;
  const double h = std::max(k - std::abs(a - b), 0.0) / k;
  return m - h * h * k * 0.25;
}

double RingDistance(const RidgePattern& p, Vec2 w) {
  double d = Segment_Distance(p.centre, w);
  for (int i = 0; i < p.deltaCount; ++i) {
    const DeltaArm& delta = p.deltas[i];
    d = Blend(d, delta.level + Segment_Distance(delta.arm, w), delta.level);
  }
  return d;
}

}  // namespace

RidgePattern Pattern_Draw(FingerClass cls, double period, double halfWidth, double halfHeight, Rng& rng) {
  RidgePattern p;
  p.fingerClass = cls;
  p.period = period;
  p.wavenumber = param::kTwoPi / period;
  p.phase0 = param::kPi;  // the needle and the whorl centre are valleys: the innermost ridge recurves
  switch (cls) {
    case FingerClass::RightLoop:
      DrawLoop(p, 1.0, rng);
      break;
    case FingerClass::LeftLoop:
      DrawLoop(p, -1.0, rng);
      break;
    case FingerClass::Whorl:
      DrawWhorl(p, rng);
      break;
    default:
      DrawArch(p, halfWidth, halfHeight, rng);
      break;
  }
  return p;
}

double Pattern_Phase(const RidgePattern& p, Vec2 w) {
  if (p.fingerClass == FingerClass::Arch) return p.wavenumber * ArchHeight(p, w) + p.phase0;
  return p.wavenumber * RingDistance(p, w) + p.phase0;
}

std::vector<Segment> Pattern_Folds(const RidgePattern& p) {
  std::vector<Segment> folds;
  if (p.fingerClass == FingerClass::Arch) return folds;
  folds.push_back(p.centre);
  for (int i = 0; i < p.deltaCount; ++i) folds.push_back(p.deltas[i].arm);
  return folds;
}

bool Pattern_NearBlend(const RidgePattern& p, Vec2 w, double clearance) {
  if (p.fingerClass == FingerClass::Arch) return false;
  double d = Segment_Distance(p.centre, w);
  for (int i = 0; i < p.deltaCount; ++i) {
    const DeltaArm& delta = p.deltas[i];
    const double b = delta.level + Segment_Distance(delta.arm, w);
    const double k = std::clamp(param::kBlendSlope * (std::min(d, b) - delta.level), 0.0, param::kBlendMax);
    if (std::abs(d - b) < k + clearance) return true;
    d = Blend(d, b, delta.level);
  }
  return false;
}

}  // namespace tg::sim
