// The fixed-point matcher's least-squares fit of a similarity transform
// (translation, rotation, scale) of the probe pairs onto the reference pairs.
//
// Each step linearises the map around the current estimate (the Jacobian of
// the floating-point fit) and solves the 4 x 4 normal equations with the Q14
// LU routines. The rotation and scale columns are divided by a power of two
// L at least as large as the probe coordinates: unscaled, their products
// (pixels squared x 16384) would swamp the translation terms and leave the
// Q14 reciprocals of the LU decomposition without significant bits. The
// solution is the same; only the unknowns are expressed as L x rotation and
// L x scale while solving.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "compact_internal.hpp"
#include "tg/analysis/q14_matrix.hpp"
#include "tg/analysis/q14_trig.hpp"

namespace tg::matcher::compact {
namespace {

using analysis::kQ14One;

constexpr int kUnknowns = 4;
constexpr int kMaxRows = 2 * kMaxPairs;

struct System {
  int rows = 0;
  int32_t j[kMaxRows * kUnknowns];
  int32_t jt[kUnknowns * kMaxRows];
  int32_t e[kMaxRows];
};

struct Correction {
  int64_t tx, ty, rotation, scale;
};

// log2 of the column scale L: the bit length of the largest probe coordinate.
int ScaleShift(const Side& probe, const Pairs& pairs) {
  uint32_t largest = 1;
  for (int k = 0; k < pairs.count; ++k) {
    const int p = pairs.list[size_t(k)].probe;
    largest = std::max({largest, uint32_t(std::abs(probe.x[size_t(p)])), uint32_t(std::abs(probe.y[size_t(p)]))});
  }
  return static_cast<int>(std::bit_width(largest));
}

// v / L in Q14.
int64_t Scaled(int32_t v, int shift) {
  return shift <= kQ14Shift ? int64_t(v) << (kQ14Shift - shift) : int64_t(v) >> (shift - kQ14Shift);
}

bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Rounded division by a power of two, halves away from zero.
int64_t DivPow2(int64_t v, int shift) {
  const int64_t half = int64_t(1) << (shift - 1);
  return v >= 0 ? (v + half) >> shift : -((-v + half) >> shift);
}

bool BuildSystem(const Side& probe, const Side& reference, const Pairs& pairs, const Transform& t, int shift,
                 System& s) {
  const int64_t c = analysis::Q14_Cos(t.rotation);
  const int64_t n = analysis::Q14_Sin(t.rotation);
  s.rows = 2 * pairs.count;
  for (int k = 0; k < pairs.count; ++k) {
    const Pair& p = pairs.list[size_t(k)];
    const int64_t xs = Scaled(probe.x[size_t(p.probe)], shift);
    const int64_t ys = Scaled(probe.y[size_t(p.probe)], shift);
    const int64_t u = (xs * c - ys * n) >> kQ14Shift;  // x cos - y sin, over L
    const int64_t v = (xs * n + ys * c) >> kQ14Shift;  // x sin + y cos, over L
    int32_t* rx = &s.j[(2 * k) * kUnknowns];
    int32_t* ry = &s.j[(2 * k + 1) * kUnknowns];
    // Derivatives by tx, ty, rotation x L and scale x L.
    const int32_t rowX[kUnknowns] = {int32_t(kQ14One), 0, int32_t(-(t.scale * v >> kQ14Shift)), int32_t(u)};
    const int32_t rowY[kUnknowns] = {0, int32_t(kQ14One), int32_t(t.scale * u >> kQ14Shift), int32_t(v)};
    std::copy(rowX, rowX + kUnknowns, rx);
    std::copy(rowY, rowY + kUnknowns, ry);
    const Point64 mapped = Transform_Apply(t, probe.x[size_t(p.probe)], probe.y[size_t(p.probe)]);
    const int64_t ex = mapped.x - (int64_t(reference.x[size_t(p.reference)]) << kQ14Shift);
    const int64_t ey = mapped.y - (int64_t(reference.y[size_t(p.reference)]) << kQ14Shift);
    if (!FitsInt32(ex) || !FitsInt32(ey)) return false;  // residuals of 131072 pixels: no fit
    s.e[2 * k] = int32_t(ex);
    s.e[2 * k + 1] = int32_t(ey);
  }
  return true;
}

// Solves (J^T J) d = J^T e; false when the system is singular.
bool Solve(System& s, int shift, Correction& d) {
  int64_t jtj[kUnknowns * kUnknowns];
  int64_t rhs[kUnknowns];
  analysis::Q14_Transpose(s.j, s.rows, kUnknowns, s.jt);
  analysis::Q14_Multiply(s.jt, kUnknowns, s.rows, kUnknowns, s.j, jtj);
  analysis::Q14_MultiplyVector(s.jt, kUnknowns, s.rows, s.e, rhs);
  int index[kUnknowns];
  int64_t parity = 0;
  if (analysis::Q14_LuDecompose(jtj, kUnknowns, index, parity)) return false;
  analysis::Q14_LuSolve(jtj, kUnknowns, index, rhs);  // now Q28
  d = {DivPow2(rhs[0], kQ14Shift), DivPow2(rhs[1], kQ14Shift), DivPow2(rhs[2], kQ14Shift + shift),
       DivPow2(rhs[3], kQ14Shift + shift)};
  return true;
}

bool TooLarge(const Correction& d) {
  return std::abs(d.tx) > kMaxShiftCorrection || std::abs(d.ty) > kMaxShiftCorrection ||
         std::abs(d.rotation) > kMaxRotationCorrection || std::abs(d.scale) > kMaxScaleCorrection;
}

bool Converged(const Correction& d) {
  return std::abs(d.tx) < kConvergedShift && std::abs(d.ty) < kConvergedShift &&
         std::abs(d.rotation) < kConvergedRotation && std::abs(d.scale) < kConvergedScale;
}

}  // namespace

Point64 Transform_Apply(const Transform& t, int32_t x, int32_t y) {
  const int64_t c = analysis::Q14_Cos(t.rotation);
  const int64_t n = analysis::Q14_Sin(t.rotation);
  const int64_t rx = x * c - y * n;  // Q14 pixels
  const int64_t ry = x * n + y * c;
  return {(rx * t.scale >> kQ14Shift) + t.tx, (ry * t.scale >> kQ14Shift) + t.ty};
}

int64_t Q14_SquaredDistance(const Point64& p, int32_t x, int32_t y) {
  const __int128 dx = p.x - (int64_t(x) << kQ14Shift);
  const __int128 dy = p.y - (int64_t(y) << kQ14Shift);
  const __int128 d = (dx * dx + dy * dy) >> kQ14Shift;
  return d > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max() : int64_t(d);
}

bool Transform_Fit(const Side& probe, const Side& reference, const Pairs& pairs, Transform& t) {
  t = Transform{};
  if (pairs.count < 2) return false;
  const int shift = ScaleShift(probe, pairs);
  System s;
  for (int step = 0; step < kFitSteps; ++step) {
    Correction d{};
    if (!BuildSystem(probe, reference, pairs, t, shift, s) || !Solve(s, shift, d)) return false;
    if (TooLarge(d)) return true;
    t.tx -= d.tx;
    t.ty -= d.ty;
    t.rotation = int32_t(t.rotation - d.rotation);
    t.scale = int32_t(t.scale - d.scale);
    if (Converged(d) || std::abs(int64_t(t.rotation)) > kMaxRotation) return true;
  }
  return true;
}

}  // namespace tg::matcher::compact
