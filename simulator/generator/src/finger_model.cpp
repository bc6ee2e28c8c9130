#include "tg/sim/finger_model.hpp"

#include <cmath>
#include <stdexcept>

#include "tg/sim/minutia_placement.hpp"
#include "tg/sim/parameters.hpp"

namespace tg::sim {
namespace {

// Sub-streams of a finger's seed, one per stage.
enum : uint64_t { kStreamShape = 1, kStreamPattern, kStreamWarp, kStreamMinutiae };

void Validate(const FingerParams& p) {
  auto check = [](bool ok, const char* what) {
    if (!ok) throw std::invalid_argument(what);
  };
  check(p.periodMm == 0.0 || (p.periodMm >= 0.2 && p.periodMm <= 1.0), "ridge period outside 0.2-1.0 mm");
  check(p.widthMm == 0.0 || (p.widthMm >= 5.0 && p.widthMm <= 40.0), "finger width outside 5-40 mm");
  check(p.heightMm == 0.0 || (p.heightMm >= 5.0 && p.heightMm <= 40.0), "finger height outside 5-40 mm");
  check(p.minutiaDensity >= 0.0 && p.minutiaDensity <= 1.0, "minutia density outside 0-1 per mm2");
  check(p.minutiaSpacingMm >= 0.5 && p.minutiaSpacingMm <= 5.0, "minutia spacing outside 0.5-5 mm");
  check(p.endingShare >= 0.0 && p.endingShare <= 1.0, "ending share outside 0-1");
}

FingerClass DrawClass(Rng& rng) {
  const double u = rng.Uniform();
  double sum = 0.0;
  const FingerClass classes[4] = {FingerClass::Arch, FingerClass::LeftLoop, FingerClass::RightLoop, FingerClass::Whorl};
  for (int i = 0; i < 3; ++i) {
    sum += param::kClassShare[i];
    if (u < sum) return classes[i];
  }
  return classes[3];
}

std::vector<SingularPoint> SingularOf(const RidgePattern& p) {
  std::vector<SingularPoint> points;
  if (p.fingerClass == FingerClass::Arch) return points;
  const Segment& c = p.centre;
  if (p.fingerClass == FingerClass::Whorl && c.length >= param::kSingleCoreLength) {
    points.push_back({SingularKind::Core, c.a});
    points.push_back({SingularKind::Core, Segment_Point(c, c.length)});
  } else {
    // A loop's core is the tip of its needle; a short whorl centre is one core.
    const double s = p.fingerClass == FingerClass::Whorl ? 0.5 * c.length : 0.0;
    points.push_back({SingularKind::Core, Segment_Point(c, s)});
  }
  for (int i = 0; i < p.deltaCount; ++i) points.push_back({SingularKind::Delta, p.deltas[i].point});
  return points;
}

}  // namespace

Finger Finger_Create(const FingerParams& params) {
  Validate(params);
  Finger f;
  f.params = params;
  Rng shape(Seed_Derive(params.seed, kStreamShape));
  f.fingerClass = params.fingerClass == FingerClass::Any ? DrawClass(shape) : params.fingerClass;
  f.periodMm = params.periodMm > 0.0 ? params.periodMm : shape.Uniform(param::kPeriodMin, param::kPeriodMax);
  f.halfWidthMm =
      params.widthMm > 0.0 ? 0.5 * params.widthMm : shape.Uniform(param::kHalfWidthMin, param::kHalfWidthMax);
  f.halfHeightMm =
      params.heightMm > 0.0 ? 0.5 * params.heightMm : shape.Uniform(param::kHalfHeightMin, param::kHalfHeightMax);

  Rng patternRng(Seed_Derive(params.seed, kStreamPattern));
  f.pattern = Pattern_Draw(f.fingerClass, f.periodMm, f.halfWidthMm, f.halfHeightMm, patternRng);
  Rng warpRng(Seed_Derive(params.seed, kStreamWarp));
  f.warp = Field_Draw(warpRng, param::kWarpAmplitude, param::kWarpModes, param::kWarpWavelengthMin,
                      param::kWarpWavelengthMax);
  f.singular = SingularOf(f.pattern);

  Rng minutiaRng(Seed_Derive(params.seed, kStreamMinutiae));
  const PlacementRules rules{f.halfWidthMm, f.halfHeightMm, params.minutiaDensity, params.minutiaSpacingMm,
                             params.endingShare};
  f.minutiae = Minutiae_Place(f.pattern, f.singular, rules, minutiaRng);

  const std::vector<Spiral> spirals = Minutiae_Spirals(f.minutiae);
  const Vec2 hi{f.halfWidthMm + param::kGridMargin, f.halfHeightMm + param::kGridMargin};
  const Vec2 lo = Vec2{} - hi;
  for (const Segment& fold : Pattern_Folds(f.pattern)) f.folds.push_back(Fold_Build(fold, spirals, f.folds, lo, hi));
  f.grid = Grid_Build(spirals, f.folds, lo, hi);
  return f;
}

double Finger_SmoothPhase(const Finger& f, Vec2 w, int skip) {
  return Pattern_Phase(f.pattern, w) + Spiral_Sum(f.grid.spirals, w, skip) + Folds_At(f.folds, w);
}

Vec2 Finger_SmoothGradient(const Finger& f, Vec2 w, int skip) {
  constexpr double h = 1e-6;
  const double dx =
      WrapPi(Finger_SmoothPhase(f, w + Vec2{h, 0.0}, skip) - Finger_SmoothPhase(f, w - Vec2{h, 0.0}, skip));
  const double dy =
      WrapPi(Finger_SmoothPhase(f, w + Vec2{0.0, h}, skip) - Finger_SmoothPhase(f, w - Vec2{0.0, h}, skip));
  return Vec2{dx, dy} * (0.5 / h);
}

}  // namespace tg::sim
