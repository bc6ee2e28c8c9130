// Minutiae detection as NIST's minutiae detector does it (after NIST's
// MINDTCT, NBIS release 5.0): pairs of rows (then of columns) of the binary
// image are scanned for ten 2 x 3 patterns of ridge endings and
// bifurcations; a detection takes the block's ridge direction, or in a
// block of high curvature the direction of the contour's sharpest turn.
#include <bit>
#include <cstdlib>

#include "contour.hpp"
#include "lfs_math.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {
namespace {

// A pattern: three pixel pairs across the scan (the middle one may repeat).
struct FeaturePattern {
  int type;
  bool appearing;
  uint8_t first[2], second[2], third[2];
};
constexpr int kPatterns = 10;
constexpr FeaturePattern kPatternTable[kPatterns] = {
    {kRidgeEnding, true, {0, 0}, {0, 1}, {0, 0}},  {kRidgeEnding, false, {0, 0}, {1, 0}, {0, 0}},
    {kBifurcation, false, {1, 1}, {0, 1}, {1, 1}}, {kBifurcation, true, {1, 1}, {1, 0}, {1, 1}},
    {kBifurcation, false, {1, 0}, {0, 1}, {1, 1}}, {kBifurcation, false, {1, 1}, {0, 1}, {1, 0}},
    {kBifurcation, true, {1, 1}, {1, 0}, {0, 1}},  {kBifurcation, true, {0, 1}, {1, 0}, {1, 1}},
    {kBifurcation, false, {1, 0}, {0, 1}, {1, 0}}, {kBifurcation, true, {0, 1}, {1, 0}, {0, 1}},
};

// The patterns (bit i for pattern i) whose first, second or third pixel
// pair is (p1, p2), by p1 * 2 + p2: the candidates after each pair are the
// intersection, the pattern found the lowest one left.
struct PatternMasks {
  uint16_t first[4]{}, second[4]{}, third[4]{};
};

constexpr PatternMasks Masks() {
  PatternMasks m;
  for (int i = 0; i < kPatterns; ++i) {
    const FeaturePattern& f = kPatternTable[i];
    m.first[f.first[0] * 2 + f.first[1]] |= uint16_t(1u << i);
    m.second[f.second[0] * 2 + f.second[1]] |= uint16_t(1u << i);
    m.third[f.third[0] * 2 + f.third[1]] |= uint16_t(1u << i);
  }
  return m;
}
constexpr PatternMasks kMasks = Masks();

// Pair codes of a pair of alike pixels, which cannot be the middle pair.
bool Alike(int code) { return code == 0 || code == 3; }

// The full-circle direction of a minutia in a block of ridge direction
// `blockDirection`, by the scan and whether the feature appears.
int LowCurvatureDirection(Scan scan, bool appearing, int blockDirection) {
  int dir = blockDirection;
  if (blockDirection <= (kDirections >> 1)) {
    if (scan == Scan::kHorizontal ? appearing : !appearing) dir += kDirections;
  } else if (!appearing) {
    dir += kDirections;
  }
  return dir;
}

int MinutiaType(int featurePixel) { return featurePixel == 0 ? kBifurcation : kRidgeEnding; }

bool Appearing(const ContourPoint& p) {
  if (p.ex != p.x) return p.ex < p.x;
  return p.ey < p.y;
}

// The pair of loop points farthest apart among those half the loop apart,
// and the pair closest.
struct LoopAspect {
  int minFrom = 0, minTo = 0, maxFrom = 0, maxTo = 0;
  double minDist = 0, maxDist = 0;
};

LoopAspect Aspect(const Contour& c) {
  const int n = int(c.size());
  const int halfway = n >> 1;
  LoopAspect a;
  int i = 0, j = halfway;
  a.minDist = a.maxDist = Lfs_SquaredDistance(c[i].x, c[i].y, c[j].x, c[j].y);
  a.minTo = a.maxTo = j;
  ++i;
  j = (j + 1) % n;
  const int limit = n % 2 ? n : halfway;
  for (; i < limit; ++i, j = (j + 1) % n) {
    const double dist = Lfs_SquaredDistance(c[i].x, c[i].y, c[j].x, c[j].y);
    if (dist < a.minDist) {
      a.minDist = dist;
      a.minFrom = i;
      a.minTo = j;
    }
    if (dist > a.maxDist) {
      a.maxDist = dist;
      a.maxFrom = i;
      a.maxTo = j;
    }
  }
  return a;
}

struct Detector {
  BinaryImage& b;
  const BlockMaps& maps;
  MinutiaList& minutiae;
  Contour contour{};  // reused from one minutia to the next

  int BlockValue(const std::vector<int>& map, int x, int y) const {
    const int bx = Minutiae_PixelBlock(x, b.width, maps.width), by = Minutiae_PixelBlock(y, b.height, maps.height);
    return map[size_t(maps.Index(bx, by))];
  }

  double Reliability(int x, int y) const {
    return BlockValue(maps.lowFlow, x, y) ? kMediumReliability : kHighReliability;
  }

  // A long enough, elongated loop gives two minutiae facing each other
  // across its widest point; any other loop is filled.
  void ProcessLoop(const Contour& c) {
    if (c.empty()) return;
    if (int(c.size()) > kMinLoopLength) {
      const int feature = b.At(c[0].x, c[0].y);
      const LoopAspect a = Aspect(c);
      if (a.minDist < kMinLoopAspectDistance || a.maxDist / a.minDist >= kMinLoopAspectRatio) {
        const ContourPoint& from = c[size_t(a.maxFrom)];
        const ContourPoint& to = c[size_t(a.maxTo)];
        const int midX = (from.x + to.x) >> 1, midY = (from.y + to.y) >> 1;
        if (b.At(midX, midY) == feature) {
          int dir = Lfs_LineToDirection(from.x, from.y, to.x, to.y, kDirections);
          for (const ContourPoint* p : {&from, &to}) {
            Minutia m;
            m.x = p->x;
            m.y = p->y;
            m.ex = p->ex;
            m.ey = p->ey;
            m.direction = dir;
            m.reliability = Reliability(p->x, p->y);
            m.type = MinutiaType(feature);
            m.appearing = Appearing(*p);
            Minutiae_Add(m, b, minutiae);
            dir = (dir + kDirections) % (kDirections << 1);
          }
          return;
        }
      }
    }
    Contour_FillLoop(c, b);
  }

  // In a high-curvature block the minutia moves to the sharpest turn of its
  // contour and points along it; false when it is no minutia.
  bool AdjustHighCurvature(Minutia& m) {
    constexpr int kAngleEdge = kHighCurveHalfContour >> 1;
    const int feature = b.At(m.x, m.y);
    Contour& c = contour;
    const Trace t = Contour_HighCurvature(b, kHighCurveHalfContour, {m.x, m.y, m.ex, m.ey}, c);
    if (t == Trace::kLoop) {
      if (!Contour_IsClockwise(c, true)) ProcessLoop(c);
      return false;
    }
    int index = 0;
    double theta = 0;
    if (c.empty() || !Contour_SharpestTurn(c, kAngleEdge, index, theta)) return false;
    if (theta >= kMaxHighCurveTheta) return false;
    const ContourPoint& before = c[size_t(index - kAngleEdge)];
    const ContourPoint& after = c[size_t(index + kAngleEdge)];
    const int midX = (before.x + after.x) >> 1, midY = (before.y + after.y) >> 1;
    if (b.At(midX, midY) != feature) return false;
    const ContourPoint& p = c[size_t(index)];
    m.direction = Lfs_LineToDirection(p.x, p.y, midX, midY, kDirections);
    m.x = p.x;
    m.y = p.y;
    m.ex = p.ex;
    m.ey = p.ey;
    return true;
  }

  // A pattern found between (x, y) and (ex, ey): the minutia, if its block
  // has a direction.
  void Process(Scan scan, int x, int y, int ex, int ey, int patternId) {
    const FeaturePattern& f = kPatternTable[patternId];
    const int blockDirection = BlockValue(maps.direction, x, y);
    if (blockDirection == kInvalidDirection) return;
    Minutia m;
    m.x = x;
    m.y = y;
    m.ex = ex;
    m.ey = ey;
    m.reliability = Reliability(x, y);
    m.type = f.type;
    m.appearing = f.appearing;
    if (BlockValue(maps.highCurve, x, y)) {
      if (!AdjustHighCurvature(m)) return;
    } else {
      m.direction = LowCurvatureDirection(scan, f.appearing, blockDirection);
    }
    Minutiae_AddFromScan(m, scan, blockDirection, b, minutiae);
  }

  // Scans pixel pairs along `lines` lines of `length` pairs: pair k of line
  // l is the pixel at l x lineStride + k x stride and the one a lineStride
  // further.
  void ScanLines(Scan scan, int lines, int length, int lineStride, int stride) {
    const uint8_t* pixels = b.pixels.data();
    auto pairAt = [&](int line, int k) {
      const uint8_t* p = pixels + size_t(line) * size_t(lineStride) + size_t(k) * size_t(stride);
      return p[0] * 2 + p[lineStride];
    };
    for (int line = 0; line + 1 < lines; ++line) {
      int k = 0;
      while (k < length) {
        unsigned candidates = kMasks.first[pairAt(line, k)];
        if (candidates == 0) {
          ++k;
          continue;
        }
        if (++k >= length) continue;
        const int middle = pairAt(line, k);
        if (Alike(middle) || (candidates &= kMasks.second[middle]) == 0) continue;
        const int start = k;
        for (++k; k < length && pairAt(line, k) == middle; ++k) {
        }
        if (k >= length) continue;
        if ((candidates &= kMasks.third[pairAt(line, k)]) != 0) {
          const int id = std::countr_zero(candidates);
          const FeaturePattern& f = kPatternTable[id];
          const int along = (k + start) >> 1;
          const int on = f.appearing ? line + 1 : line, edge = f.appearing ? line : line + 1;
          if (scan == Scan::kHorizontal)
            Process(scan, along, on, along, edge, id);
          else
            Process(scan, on, along, edge, along, id);
        }
        // The scan reads this pair again (a loop may have changed it).
        if (!Alike(pairAt(line, k))) --k;
      }
    }
  }
};

}  // namespace

void Minutiae_Detect(BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae) {
  minutiae.clear();
  Detector d{b, maps, minutiae};
  d.ScanLines(Scan::kHorizontal, b.height, b.width, b.width, 1);
  d.ScanLines(Scan::kVertical, b.width, b.height, 1, b.width);
}

}  // namespace tg::nfiq1
