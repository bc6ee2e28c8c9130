#include "tg/sim/render_map.hpp"

#include <algorithm>
#include <cmath>

#include "tg/sim/parameters.hpp"

namespace tg::sim {
namespace {

// Cell and position inside it of a pixel position, clamped to the map.
void Locate(const RenderMap& map, Vec2 p, int& i, int& j, double& tx, double& ty) {
  const double fx = (p.x - map.firstNode.x) / map.step, fy = (p.y - map.firstNode.y) / map.step;
  i = std::clamp(int(std::floor(fx)), 0, map.nodesX - 2);
  j = std::clamp(int(std::floor(fy)), 0, map.nodesY - 2);
  tx = fx - i;
  ty = fy - j;
}

const Vec2& Node(const RenderMap& map, int i, int j) { return map.node[size_t(j) * size_t(map.nodesX) + size_t(i)]; }

}  // namespace

Placement Placement_Of(const ImpressionParams& imp, int width, int height) {
  Placement pl;
  pl.pxPerMm = imp.ppi / param::kMmPerInch;
  pl.frameCentre = Vec2{0.5 * width - 0.5, 0.5 * height - 0.5};
  pl.offset = Vec2{imp.offsetXMm, imp.offsetYMm};
  pl.cosR = std::cos(imp.rotation);
  pl.sinR = std::sin(imp.rotation);
  pl.scale = imp.scale;
  if (imp.distortionMm > 0.0) {
    Rng rng(imp.distortionSeed);
    pl.distortion = Field_Draw(rng, imp.distortionMm, param::kDistortionModes, param::kDistortionWavelengthMin,
                               param::kDistortionWavelengthMax);
  }
  return pl;
}

// Sensor millimetres s = offset + scale * R a, with R turning counter-clockwise
// on the image (y down): R (1, 0) = (cos, -sin).
Vec2 Placement_ToFinger(const Placement& pl, const Finger& finger, Vec2 pixel) {
  const Vec2 s = (pixel - pl.frameCentre) * (1.0 / pl.pxPerMm) - pl.offset;
  const Vec2 a = Vec2{pl.cosR * s.x - pl.sinR * s.y, pl.sinR * s.x + pl.cosR * s.y} * (1.0 / pl.scale);
  const Vec2 q = a + Field_At(pl.distortion, a);
  return q + Field_At(finger.warp, q);
}

Vec2 Placement_ToPixel(const Placement& pl, const Finger& finger, Vec2 w) {
  const Vec2 q = Field_Invert(finger.warp, w);
  const Vec2 a = Field_Invert(pl.distortion, q) * pl.scale;
  const Vec2 s = Vec2{pl.cosR * a.x + pl.sinR * a.y, -pl.sinR * a.x + pl.cosR * a.y} + pl.offset;
  return s * pl.pxPerMm + pl.frameCentre;
}

RenderMap Map_Build(const Placement& pl, const Finger& finger, int width, int height) {
  RenderMap map;
  map.step = param::kMapStepPx;
  // One node beyond the frame on every side, so that truth just outside the
  // frame is still found (and then left out).
  map.firstNode = Vec2{-double(map.step), -double(map.step)};
  map.nodesX = (width - 1 + 2 * map.step) / map.step + 2;
  map.nodesY = (height - 1 + 2 * map.step) / map.step + 2;
  map.node.resize(size_t(map.nodesX) * size_t(map.nodesY));
  for (int j = 0; j < map.nodesY; ++j)
    for (int i = 0; i < map.nodesX; ++i) {
      const Vec2 pixel = map.firstNode + Vec2{double(i * map.step), double(j * map.step)};
      map.node[size_t(j) * size_t(map.nodesX) + size_t(i)] = Placement_ToFinger(pl, finger, pixel);
    }
  return map;
}

Vec2 Map_At(const RenderMap& map, Vec2 p) {
  int i, j;
  double tx, ty;
  Locate(map, p, i, j, tx, ty);
  const Vec2 top = Node(map, i, j) + (Node(map, i + 1, j) - Node(map, i, j)) * tx;
  const Vec2 bottom = Node(map, i, j + 1) + (Node(map, i + 1, j + 1) - Node(map, i, j + 1)) * tx;
  return top + (bottom - top) * ty;
}

Mat2 Map_Jacobian(const RenderMap& map, Vec2 p) {
  int i, j;
  double tx, ty;
  Locate(map, p, i, j, tx, ty);
  const Vec2 dx =
      ((Node(map, i + 1, j) - Node(map, i, j)) * (1.0 - ty) + (Node(map, i + 1, j + 1) - Node(map, i, j + 1)) * ty) *
      (1.0 / map.step);
  const Vec2 dy =
      ((Node(map, i, j + 1) - Node(map, i, j)) * (1.0 - tx) + (Node(map, i + 1, j + 1) - Node(map, i + 1, j)) * tx) *
      (1.0 / map.step);
  return Mat2{dx.x, dy.x, dx.y, dy.y};
}

bool Map_Invert(const RenderMap& map, Vec2 target, Vec2 guess, Vec2& pixel) {
  const Vec2 lo = map.firstNode;
  const Vec2 hi = map.firstNode + Vec2{double((map.nodesX - 1) * map.step), double((map.nodesY - 1) * map.step)};
  Vec2 p = guess;
  for (int k = 0; k < 60; ++k) {
    if (p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y) return false;
    const Vec2 r = Map_At(map, p) - target;
    if (Length(r) < 1e-12) break;
    const Mat2 jac = Map_Jacobian(map, p);
    const double det = Det(jac);
    if (det == 0.0) return false;
    p = p - Vec2{(jac.d * r.x - jac.b * r.y) / det, (-jac.c * r.x + jac.a * r.y) / det};
  }
  pixel = p;
  return Length(Map_At(map, p) - target) < 1e-9;
}

}  // namespace tg::sim
