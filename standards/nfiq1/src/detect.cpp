// Minutiae detection as NIST's minutiae detector does it (after NIST's
// MINDTCT, NBIS release 5.0): pairs of rows (then of columns) of the binary
// image are scanned for ten 2 x 3 patterns of ridge endings and
// bifurcations; a detection takes the block's ridge direction, or in a
// block of high curvature the direction of the contour's sharpest turn.
#include <cstdlib>

#include "tg/nfiq1/contour.hpp"
#include "tg/nfiq1/lfs_math.hpp"
#include "tg/nfiq1/minutiae.hpp"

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

// The patterns still possible after each pair.
struct Candidates {
  int ids[kPatterns];
  int count = 0;
};

bool MatchFirst(uint8_t p1, uint8_t p2, Candidates& c) {
  c.count = 0;
  for (int i = 0; i < kPatterns; ++i)
    if (p1 == kPatternTable[i].first[0] && p2 == kPatternTable[i].first[1]) c.ids[c.count++] = i;
  return c.count > 0;
}

bool MatchNext(uint8_t p1, uint8_t p2, Candidates& c, bool second) {
  const int before = c.count;
  c.count = 0;
  if (second && p1 == p2) return false;
  for (int i = 0; i < before; ++i) {
    const FeaturePattern& f = kPatternTable[c.ids[i]];
    const uint8_t* pair = second ? f.second : f.third;
    if (p1 == pair[0] && p2 == pair[1]) c.ids[c.count++] = c.ids[i];
  }
  return c.count > 0;
}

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

  int BlockValue(const std::vector<int>& map, int x, int y) const {
    const int bx = Minutiae_PixelBlock(x, b.width, maps.width), by = Minutiae_PixelBlock(y, b.height, maps.height);
    return map[size_t(maps.index(bx, by))];
  }

  double Reliability(int x, int y) const {
    return BlockValue(maps.lowFlow, x, y) ? kMediumReliability : kHighReliability;
  }

  // A long enough, elongated loop gives two minutiae facing each other
  // across its widest point; any other loop is filled.
  void ProcessLoop(const Contour& c) {
    if (c.empty()) return;
    if (int(c.size()) > kMinLoopLength) {
      const int feature = b.at(c[0].x, c[0].y);
      const LoopAspect a = Aspect(c);
      if (a.minDist < kMinLoopAspectDistance || a.maxDist / a.minDist >= kMinLoopAspectRatio) {
        const ContourPoint& from = c[size_t(a.maxFrom)];
        const ContourPoint& to = c[size_t(a.maxTo)];
        const int midX = (from.x + to.x) >> 1, midY = (from.y + to.y) >> 1;
        if (b.at(midX, midY) == feature) {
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
    const int feature = b.at(m.x, m.y);
    Contour c;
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
    if (b.at(midX, midY) != feature) return false;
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

  // Scans pixel pairs across `lines` lines of `length` pixels: pair k of
  // line l is (l, k) and (l + 1, k) in scan coordinates.
  template <class PairAt>
  void ScanLines(Scan scan, int lines, int length, PairAt pairAt) {
    Candidates c;
    for (int line = 0; line + 1 < lines; ++line) {
      int k = 0;
      while (k < length) {
        uint8_t p1, p2;
        pairAt(line, k, p1, p2);
        if (!MatchFirst(p1, p2, c)) {
          ++k;
          continue;
        }
        if (++k >= length) continue;
        pairAt(line, k, p1, p2);
        if (!MatchNext(p1, p2, c, true)) continue;
        const int start = k;
        const uint8_t old1 = p1, old2 = p2;
        for (++k; k < length; ++k) {
          pairAt(line, k, p1, p2);
          if (p1 != old1 || p2 != old2) break;
        }
        if (k >= length) continue;
        if (MatchNext(p1, p2, c, false)) {
          const FeaturePattern& f = kPatternTable[c.ids[0]];
          const int along = (k + start) >> 1;
          const int on = f.appearing ? line + 1 : line, edge = f.appearing ? line : line + 1;
          if (scan == Scan::kHorizontal)
            Process(scan, along, on, along, edge, c.ids[0]);
          else
            Process(scan, on, along, edge, along, c.ids[0]);
        }
        // The scan reads this pair again (a loop may have changed it).
        pairAt(line, k, p1, p2);
        if (p1 != p2) --k;
      }
    }
  }
};

}  // namespace

void Minutiae_Detect(BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae) {
  minutiae.clear();
  Detector d{b, maps, minutiae};
  d.ScanLines(Scan::kHorizontal, b.height, b.width, [&b](int line, int k, uint8_t& p1, uint8_t& p2) {
    p1 = b.at(k, line);
    p2 = b.at(k, line + 1);
  });
  d.ScanLines(Scan::kVertical, b.width, b.height, [&b](int line, int k, uint8_t& p1, uint8_t& p2) {
    p1 = b.at(line, k);
    p2 = b.at(line + 1, k);
  });
}

}  // namespace tg::nfiq1
