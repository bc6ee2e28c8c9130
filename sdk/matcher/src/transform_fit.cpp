#include "tg/matcher/transform_fit.hpp"

#include <cmath>
#include <cstring>

#include "float_lanes.hpp"
#include "float_tuning.hpp"
#include "tg/analysis/angles.hpp"

namespace tg::matcher {
namespace {

using analysis::FloatMatrix;
using analysis::FloatVector;

using flt::kConvergedScale;
using flt::kConvergedShift;
using flt::kConvergedTheta;
using flt::kFitSteps;
using flt::kMaxScaleStep;
using flt::kMaxShiftStep;
using flt::kMaxThetaStep;

constexpr int kUnknowns = 4;  // tx, ty, theta, scale

// A correction the fit refuses: beyond its limits, or not a number at all
// (a nearly singular system).
bool Refused(const FloatVector& d) {
  for (int k = 1; k <= kUnknowns; ++k)
    if (!std::isfinite(d[k])) return true;
  return std::fabs(d[1]) > kMaxShiftStep || std::fabs(d[2]) > kMaxShiftStep || std::fabs(d[3]) > kMaxThetaStep ||
         std::fabs(d[4]) > kMaxScaleStep;
}

bool Converged(const FloatVector& d) {
  return std::fabs(d[1]) < kConvergedShift && std::fabs(d[2]) < kConvergedShift && std::fabs(d[3]) < kConvergedTheta &&
         std::fabs(d[4]) < kConvergedScale;
}

// Jacobian rows and residuals of the pairs at one estimate: two rows a pair.
struct Linearised {
  int rows = 0;
  float j[2 * kMaxPairs][kUnknowns];
  float e[2 * kMaxPairs];
};

void Linearise(const MatchList& R, const MatchList& S, const ListPair* pairs, int count, const Transform& t,
               Linearised& l) {
  const TransformMap map = Transform_ForwardMap(t);
  const float c = map.c, s = map.s;
  l.rows = 2 * count;
  for (int k = 0; k < count; ++k) {
    const MatchEntry& r = R.entries[size_t(pairs[k].r)];
    const MatchEntry& q = S.entries[size_t(pairs[k].s)];
    const float x = float(r.x), y = float(r.y);
    const float turnedX = x * c - y * s, turnedY = x * s + y * c;
    float* rowX = l.j[2 * k];
    float* rowY = l.j[2 * k + 1];
    rowX[0] = 1.0f, rowX[1] = 0.0f, rowX[2] = -t.scale * turnedY, rowX[3] = turnedX;
    rowY[0] = 0.0f, rowY[1] = 1.0f, rowY[2] = t.scale * turnedX, rowY[3] = turnedY;
    const MappedPoint m = map.Forward(x, y);
    l.e[2 * k] = m.x - float(q.x);
    l.e[2 * k + 1] = m.y - float(q.y);
  }
}

// J^T J and J^T e, each element summed from 0 over the rows in order: the
// same sums Mat_Transpose, Mat_Multiply and Mat_MultiplyVector give, without
// building the transpose. Column b of J^T J and J^T e are summed four
// elements at a time (a lane per row of the result).
void NormalEquations(const Linearised& l, FitScratch& f) {
  using flt::Floats;
  static_assert(kUnknowns == flt::kLanes, "a lane per unknown");
  Floats column[kUnknowns] = {}, gradient = {};
  for (int k = 0; k < l.rows; ++k) {
    Floats row;
    std::memcpy(&row, l.j[k], sizeof row);
    for (int b = 0; b < kUnknowns; ++b) column[b] += row * l.j[k][b];
    gradient += row * l.e[k];
  }
  for (int a = 0; a < kUnknowns; ++a) {
    for (int b = 0; b < kUnknowns; ++b) (*f.normal)(a + 1, b + 1) = column[b][a];
    (*f.gradient)[a + 1] = gradient[a];
  }
}

// delta = (J^T J)^-1 J^T e; false when J^T J is singular.
bool Step(const Linearised& l, FitScratch& f) {
  NormalEquations(l, f);
  if (analysis::Mat_Inverse(*f.normal, kUnknowns, *f.inverse, f.matrix)) return false;
  analysis::Mat_MultiplyVector(*f.inverse, kUnknowns, kUnknowns, *f.gradient, *f.delta);
  return true;
}

}  // namespace

TransformMap Transform_ForwardMap(const Transform& t) { return {t, std::cos(t.theta), std::sin(t.theta)}; }

TransformMap Transform_InverseMap(const Transform& t) { return {t, std::cos(-t.theta), std::sin(-t.theta)}; }

MappedPoint Transform_Apply(const Transform& t, float x, float y) { return Transform_ForwardMap(t).Forward(x, y); }

MappedPoint Transform_ApplyInverse(const Transform& t, float x, float y) {
  return Transform_InverseMap(t).Inverse(x, y);
}

bool FitScratch_Allocate(FitScratch& f) {
  f.normal = analysis::Mat_Matrix(1, kUnknowns, 1, kUnknowns);
  f.inverse = analysis::Mat_Matrix(1, kUnknowns, 1, kUnknowns);
  f.gradient = analysis::Mat_Vector(1, kUnknowns);
  f.delta = analysis::Mat_Vector(1, kUnknowns);
  // The inverse's workspace too: a fit then allocates nothing.
  return f.normal && f.inverse && f.gradient && f.delta && analysis::Mat_ReserveWorkspace(f.matrix, kUnknowns);
}

int Eng_FitTransform(const MatchList& R, const MatchList& S, const ListPair* pairs, int count, FitScratch& f,
                     Transform& out) {
  if (count < 2 || count > kMaxPairs) return kFitFailed;
  Transform t;
  Linearised l;
  for (int step = 0; step < kFitSteps; ++step) {
    Linearise(R, S, pairs, count, t, l);
    if (!Step(l, f)) return kFitFailed;
    const FloatVector& d = *f.delta;
    if (Refused(d)) return kFitFailed;
    t.tx -= d[1];
    t.ty -= d[2];
    t.theta -= d[3];
    t.scale -= d[4];
    if (Converged(d)) break;
  }
  out = t;
  return kFitDone;
}

}  // namespace tg::matcher
