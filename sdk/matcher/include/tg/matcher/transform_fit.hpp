// The similarity transform of the floating-point matcher and its
// Gauss-Newton fit on minutiae pairs.
#pragma once

#include <memory>

#include "tg/analysis/float_matrix.hpp"
#include "tg/matcher/match_list.hpp"

namespace tg::matcher {

// A point p of the reference list maps to scale x Rot(theta) x p + (tx, ty).
struct Transform {
  float tx = 0.0f, ty = 0.0f;
  float theta = 0.0f;  // radians
  float scale = 1.0f;
};

struct MappedPoint {
  float x = 0.0f, y = 0.0f;
};

MappedPoint Transform_Apply(const Transform& t, float x, float y);
// The inverse map: ((x' - tx) cos(-theta) - (y' - ty) sin(-theta)) / scale, ...
MappedPoint Transform_ApplyInverse(const Transform& t, float x, float y);

// A transform with the cosine and sine of its turn worked out once, for
// mapping many points: the same values as the two calls above.
struct TransformMap {
  Transform t;
  float c = 1.0f, s = 0.0f;
  MappedPoint Forward(float x, float y) const {
    return {(x * c - y * s) * t.scale + t.tx, (x * s + y * c) * t.scale + t.ty};
  }
  MappedPoint Inverse(float x, float y) const {
    const float dx = x - t.tx, dy = y - t.ty;
    return {(dx * c - dy * s) / t.scale, (dx * s + dy * c) / t.scale};
  }
};
// For Forward: cos and sin of theta. For Inverse: of -theta.
TransformMap Transform_ForwardMap(const Transform& t);
TransformMap Transform_InverseMap(const Transform& t);

// A pair of list positions: a minutia of the reference list R and one of the
// search list S.
struct ListPair {
  int r = 0, s = 0;
};

inline constexpr int kMaxPairs = kMaxListEntries;

// The 1-based matrices of the fit's normal equations and the inverse's
// workspace, allocated once (FitScratch_Allocate) and reused: a fit
// allocates nothing.
struct FitScratch {
  std::unique_ptr<analysis::FloatMatrix> normal, inverse;
  std::unique_ptr<analysis::FloatVector> gradient, delta;
  analysis::MatrixWorkspace matrix;
};

// Allocates the matrices and the inverse's workspace; false when memory runs
// out.
bool FitScratch_Allocate(FitScratch& scratch);

// Results of Eng_FitTransform.
inline constexpr int kFitDone = 0;
inline constexpr int kFitFailed = 1;

// Fits the transform mapping the R minutiae of the pairs onto their S
// partners: at most 7 Gauss-Newton steps from the identity. Returns kFitDone
// and writes t, or kFitFailed (fewer than 2 pairs, a singular system, a
// correction beyond 1000 pixels, pi or 0.8 in scale); t is untouched on
// failure.
int Eng_FitTransform(const MatchList& R, const MatchList& S, const ListPair* pairs, int count, FitScratch& scratch,
                     Transform& t);

}  // namespace tg::matcher
