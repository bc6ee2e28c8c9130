// False minutiae judged by the shape of their ridge, removed as NIST's
// minutiae detector removes them (after NIST's MINDTCT, NBIS release 5.0):
// malformations (contours that do not widen away from the minutia) and
// pores in blocks of low flow or high curvature.
#include <cmath>
#include <cstddef>
#include <vector>

#include "contour.hpp"
#include "lfs_math.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {
namespace {

ContourPoint At(const Minutia& m) { return {m.x, m.y, m.ex, m.ey}; }

// The contour from a point, `steps` long; false when it is not whole.
bool Whole(const BinaryImage& b, const ContourPoint& from, int steps, Turn turn, Contour& c) {
  return Contour_Trace(b, steps, from.x, from.y, from, turn, c) == Trace::kDone && int(c.size()) >= steps;
}

bool Malformed(const BinaryImage& b, const BlockMaps& maps, const Minutia& m, Contour& c,
               std::vector<PixelPoint>& line) {
  if (!Whole(b, At(m), kMalformationSteps2, Turn::kCounterClockwise, c)) return true;
  const ContourPoint a1 = c[kMalformationSteps1 - 1], b1 = c[kMalformationSteps2 - 1];
  if (!Whole(b, At(m), kMalformationSteps2, Turn::kClockwise, c)) return true;
  const ContourPoint a2 = c[kMalformationSteps1 - 1], b2 = c[kMalformationSteps2 - 1];
  // The widths across the two sides' contours, near and far.
  const double aDist = Lfs_Distance(a1.x, a1.y, a2.x, a2.y);
  const double bDist = Lfs_Distance(b1.x, b1.y, b2.x, b2.y);
  if (aDist == 0.0 || bDist == 0.0) return true;
  if (maps.lowFlow[size_t(maps.Index(m.x / kBlockSize, m.y / kBlockSize))] && bDist > kMaxMalformationDistance)
    return true;
  // The far points joined across something else, and much wider apart.
  Lfs_LinePoints(b1.x, b1.y, b2.x, b2.y, line);
  for (const PixelPoint& p : line)
    if (b.At(p.x, p.y) != m.type && Lfs_Trunc(bDist / aDist) > kMinMalformationRatio) return true;
  return false;
}

// The end of a whole contour, or false.
bool EndOf(const BinaryImage& b, const ContourPoint& from, int steps, Turn turn, Contour& c, ContourPoint& end) {
  if (!Whole(b, from, steps, turn, c)) return false;
  end = c.back();
  return true;
}

// A pore: the ridge the minutia lies on closes again as far ahead as behind
// (the distances across its two sides, ahead and behind, are alike).
bool Pore(const BinaryImage& b, const Minutia& m, Contour& c) {
  const double theta = double(m.direction) * (kPi / double(kDirections));
  const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
  // A point a few pixels behind the minutia, inside its ridge.
  const int rx = Lfs_Round(Lfs_Trunc(double(m.x) - sinTheta * double(kPoresTransR)));
  const int ry = Lfs_Round(Lfs_Trunc(double(m.y) + cosTheta * double(kPoresTransR)));
  if (!b.Inside(rx, ry) || b.At(rx, ry) == m.type) return false;
  ContourPoint p, q, pointA, pointB, pointC, pointD;
  // The ridge's edges on either side, and the contours along them.
  if (!Contour_SearchInDirection(b, m.type, rx, ry, -cosTheta, -sinTheta, kPoresPerpSteps, p)) return true;
  if (!EndOf(b, p, kPoresStepsForward, Turn::kCounterClockwise, c, pointB)) return true;
  if (!EndOf(b, p, kPoresStepsBackward, Turn::kClockwise, c, pointD)) return true;
  if (!Contour_SearchInDirection(b, m.type, rx, ry, cosTheta, sinTheta, kPoresPerpSteps, q)) return true;
  if (!EndOf(b, q, kPoresStepsForward, Turn::kClockwise, c, pointA)) return true;
  if (!EndOf(b, q, kPoresStepsBackward, Turn::kCounterClockwise, c, pointC)) return true;
  const double ab2 = Lfs_SquaredDistance(pointA.x, pointA.y, pointB.x, pointB.y);
  const double cd2 = Lfs_SquaredDistance(pointC.x, pointC.y, pointD.x, pointD.y);
  return cd2 > kPoresMinDistance2 && ab2 / cd2 <= kPoresMaxRatio;
}

}  // namespace

void Minutiae_RemoveMalformations(const BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae) {
  Contour c;
  std::vector<PixelPoint> line;
  // From the last minutia to the first, as NIST's detector goes.
  for (size_t i = minutiae.size(); i-- > 0;)
    if (Malformed(b, maps, minutiae[i], c, line)) minutiae.erase(minutiae.begin() + ptrdiff_t(i));
}

void Minutiae_RemovePores(const BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae) {
  Contour c;
  std::erase_if(minutiae, [&](const Minutia& m) {
    const int k = maps.Index(m.x / kBlockSize, m.y / kBlockSize);
    if (!(maps.lowFlow[size_t(k)] || maps.highCurve[size_t(k)]) || maps.direction[size_t(k)] < 0) return false;
    return Pore(b, m, c);
  });
}

}  // namespace tg::nfiq1
