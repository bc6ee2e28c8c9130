#include "tg/sim/minutia_placement.hpp"

#include <algorithm>
#include <cmath>

#include "tg/sim/parameters.hpp"

namespace tg::sim {
namespace {

constexpr double kGradientStep = 1e-6;      // mm, central differences of the pattern phase
constexpr double kLeastGradient = 1e-6;     // rad/mm; a flatter phase gives no direction to move in
constexpr int kSettleRounds = 4;            // settle, drop the minutiae that moved too close, again
constexpr double kWindingSampleStep = 0.1;  // mm along a fold when choosing windings
constexpr double kWindingReach = 5.0;       // mm; spirals further apart do not pull on each other
constexpr double kFoldWeight = 3.0;         // of the fold cost against the pull between spirals

Vec2 PatternGradient(const RidgePattern& pattern, Vec2 w) {
  const double h = kGradientStep;
  return Vec2{Pattern_Phase(pattern, w + Vec2{h, 0.0}) - Pattern_Phase(pattern, w - Vec2{h, 0.0}),
              Pattern_Phase(pattern, w + Vec2{0.0, h}) - Pattern_Phase(pattern, w - Vec2{0.0, h})} *
         (0.5 / h);
}

Vec2 SpiralGradient(const std::vector<Spiral>& spirals, Vec2 w, int skip) {
  Vec2 g;
  for (size_t k = 0; k < spirals.size(); ++k) {
    if (int(k) == skip) continue;
    const Vec2 d = w - spirals[k].pos;
    const double r2 = Dot(d, d);
    if (r2 > 0.0) g = g + Vec2{-d.y, d.x} * (double(spirals[k].sigma) / r2);
  }
  return g;
}

// Clearance of a point from folds, cores and deltas and blended corners;
// slack widens it for darts that settling will still move.
bool Clear(const RidgePattern& pattern, const std::vector<Segment>& folds, const std::vector<SingularPoint>& singular,
           Vec2 p, double slack) {
  for (const Segment& f : folds)
    if (Segment_Distance(f, p) < param::kFoldClearance + slack) return false;
  for (const SingularPoint& s : singular)
    if (Length(p - s.pos) < param::kSingularClearance + slack) return false;
  return !Pattern_NearBlend(pattern, p, param::kBlendClearance + slack);
}

bool Spaced(const std::vector<FingerMinutia>& minutiae, Vec2 p, double spacing, size_t skip) {
  for (size_t k = 0; k < minutiae.size(); ++k)
    if (k != skip && Length(minutiae[k].pos - p) < spacing) return false;
  return true;
}

std::vector<FingerMinutia> Scatter(const RidgePattern& pattern, const std::vector<SingularPoint>& singular,
                                   const PlacementRules& rules, Rng& rng) {
  const std::vector<Segment> folds = Pattern_Folds(pattern);
  const double area = param::kPi * rules.halfWidth * rules.halfHeight;
  const long target = std::lround(rules.density * area);
  // Settling moves a minutia by at most half a period, so darts keep a period more.
  const double slack = 0.5 * pattern.period;
  const double dartSpacing = rules.spacing + pattern.period;
  std::vector<FingerMinutia> minutiae;
  for (long tries = 0; tries < target * param::kDartTriesPerMinutia && long(minutiae.size()) < target; ++tries) {
    const Vec2 p{rng.Uniform(-rules.halfWidth, rules.halfWidth), rng.Uniform(-rules.halfHeight, rules.halfHeight)};
    const MinutiaType type = rng.Chance(rules.endingShare) ? MinutiaType::Ending : MinutiaType::Bifurcation;
    const double rho =
        (p.x / rules.halfWidth) * (p.x / rules.halfWidth) + (p.y / rules.halfHeight) * (p.y / rules.halfHeight);
    if (rho >= 1.0 || !Clear(pattern, folds, singular, p, slack) || !Spaced(minutiae, p, dartSpacing, SIZE_MAX))
      continue;
    minutiae.push_back(FingerMinutia{0, p, 1, type});  // winding chosen later
  }
  return minutiae;
}

// Drops the minutiae that settling left too close to anything; true if any went.
bool DropCrowded(const RidgePattern& pattern, const std::vector<SingularPoint>& singular, const PlacementRules& rules,
                 std::vector<FingerMinutia>& minutiae) {
  const std::vector<Segment> folds = Pattern_Folds(pattern);
  std::vector<FingerMinutia> kept;
  for (const FingerMinutia& m : minutiae)
    if (Clear(pattern, folds, singular, m.pos, 0.0) && Spaced(kept, m.pos, rules.spacing, SIZE_MAX)) kept.push_back(m);
  const bool dropped = kept.size() != minutiae.size();
  minutiae = std::move(kept);
  return dropped;
}

// Spiral angle of m along the samples of one fold, unwrapped and relative to
// the fold's first sample.
void AngleAlongFold(const FingerMinutia& m, const std::vector<Vec2>& samples, std::vector<double>& out) {
  double previous = 0.0, unwrapped = 0.0;
  for (size_t k = 0; k < samples.size(); ++k) {
    const double a = std::atan2(samples[k].y - m.pos.y, samples[k].x - m.pos.x);
    unwrapped = k == 0 ? 0.0 : unwrapped + WrapPi(a - previous);
    previous = a;
    out.push_back(unwrapped);
  }
}

// The folds' points inside the outline, one list per fold.
std::vector<std::vector<Vec2>> FoldSamples(const RidgePattern& pattern, const PlacementRules& rules) {
  std::vector<std::vector<Vec2>> folds;
  for (const Segment& f : Pattern_Folds(pattern)) {
    std::vector<Vec2> samples;
    for (double s = 0.0; s <= f.length; s += kWindingSampleStep) {
      const Vec2 p = Segment_Point(f, s);
      const double rho =
          (p.x / rules.halfWidth) * (p.x / rules.halfWidth) + (p.y / rules.halfHeight) * (p.y / rules.halfHeight);
      if (rho > 1.0) break;
      samples.push_back(p);
    }
    folds.push_back(std::move(samples));
  }
  return folds;
}

// Chooses each minutia's winding. Two costs, both lowest when the spirals
// cancel out: the variation of the spiral phase along the folds (which the
// fold correction must bend the ridges beside a fold to absorb), and the pull
// of nearby spirals of the same winding, whose far fields add up and would
// squeeze or stretch the ridges between them. Minutiae with the largest
// effect on the folds choose first, each the sign of lower cost.
void ChooseWindings(const RidgePattern& pattern, const PlacementRules& rules, std::vector<FingerMinutia>& minutiae) {
  const std::vector<std::vector<Vec2>> folds = FoldSamples(pattern, rules);
  std::vector<std::vector<double>> effect(minutiae.size());
  size_t samples = 0;
  for (size_t i = 0; i < minutiae.size(); ++i) {
    for (const std::vector<Vec2>& f : folds) AngleAlongFold(minutiae[i], f, effect[i]);
    samples = effect[i].size();
  }
  std::vector<std::pair<double, size_t>> order;
  for (size_t i = 0; i < minutiae.size(); ++i) {
    double norm = 0.0;
    for (double v : effect[i]) norm += v * v;
    order.push_back({-norm, i});
  }
  std::sort(order.begin(), order.end());
  std::vector<double> total(samples, 0.0);
  std::vector<size_t> chosen;
  for (const auto& [negNorm, i] : order) {
    double cost = 0.0;  // of winding +1; winding -1 costs its negative
    for (size_t k = 0; k < samples; ++k) cost += total[k] * effect[i][k];
    if (samples > 0) cost *= kFoldWeight / double(samples);
    for (size_t j : chosen) {
      const double r = Length(minutiae[i].pos - minutiae[j].pos);
      cost += minutiae[j].sigma * std::max(0.0, std::log(kWindingReach / r));
    }
    minutiae[i].sigma = cost > 0.0 ? -1 : 1;
    for (size_t k = 0; k < samples; ++k) total[k] += minutiae[i].sigma * effect[i][k];
    chosen.push_back(i);
  }
}

}  // namespace

std::vector<Spiral> Minutiae_Spirals(const std::vector<FingerMinutia>& minutiae) {
  std::vector<Spiral> spirals;
  spirals.reserve(minutiae.size());
  for (const FingerMinutia& m : minutiae) spirals.push_back(Spiral{m.pos, m.sigma});
  return spirals;
}

double Minutiae_Settle(const RidgePattern& pattern, std::vector<FingerMinutia>& minutiae) {
  std::vector<Spiral> spirals = Minutiae_Spirals(minutiae);
  double worst = 0.0;
  for (int sweep = 0; sweep < param::kPlacementSweeps; ++sweep) {
    worst = 0.0;
    for (size_t i = 0; i < minutiae.size(); ++i) {
      FingerMinutia& m = minutiae[i];
      const double phase = Pattern_Phase(pattern, m.pos) + Spiral_Sum(spirals, m.pos, int(i));
      const Vec2 g = PatternGradient(pattern, m.pos) + SpiralGradient(spirals, m.pos, int(i));
      const double phi0 = phase + double(m.sigma) * std::atan2(g.y, g.x);
      const double target = m.type == MinutiaType::Ending ? 0.5 * param::kPi : -0.5 * param::kPi;
      const double error = WrapPi(target - phi0);
      if (Length(g) < kLeastGradient) continue;  // cannot happen clear of cores and deltas
      m.pos = m.pos + Normalized(g) * (error / Length(g));
      spirals[i].pos = m.pos;
      worst = std::max(worst, std::abs(error));
    }
    if (worst < param::kPlacementTolerance) break;
  }
  return worst;
}

std::vector<FingerMinutia> Minutiae_Place(const RidgePattern& pattern, const std::vector<SingularPoint>& singular,
                                          const PlacementRules& rules, Rng& rng) {
  std::vector<FingerMinutia> minutiae = Scatter(pattern, singular, rules, rng);
  ChooseWindings(pattern, rules, minutiae);
  bool settled = false;
  for (int round = 0; round < kSettleRounds && !settled; ++round) {
    Minutiae_Settle(pattern, minutiae);
    settled = !DropCrowded(pattern, singular, rules, minutiae);
  }
  if (!settled) Minutiae_Settle(pattern, minutiae);  // a drop moved the others' phase
  for (size_t k = 0; k < minutiae.size(); ++k) minutiae[k].id = int(k);
  return minutiae;
}

}  // namespace tg::sim
