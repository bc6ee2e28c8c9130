// A side's list and what the floating-point matcher derives from it, built
// on first use and kept while the same list comes again.
#include <algorithm>
#include <cstring>

#include "float_internal.hpp"
#include "tg/analysis/int_math.hpp"

namespace tg::matcher {
namespace {

bool SameContent(const SideCache& cache, const MatchList& list) {
  if (cache.count != list.count) return false;
  for (int i = 0; i < list.count; ++i) {
    const MatchEntry& e = list.entries[size_t(i)];
    if (cache.x[size_t(i)] != e.x || cache.y[size_t(i)] != e.y || cache.direction[size_t(i)] != e.direction)
      return false;
  }
  return true;
}

}  // namespace

bool SideCache_Bind(SideCache& cache, const MatchList& list) {
  if (SameContent(cache, list)) return true;
  cache.count = list.count;
  for (int i = 0; i < list.count; ++i) {
    const MatchEntry& e = list.entries[size_t(i)];
    cache.x[size_t(i)] = e.x;
    cache.y[size_t(i)] = e.y;
    cache.direction[size_t(i)] = e.direction;
    std::memset(cache.segment[i], flt::kUnknownSegmentByte, sizeof(float) * size_t(list.count));
    cache.rowReady[i] = false;
    cache.lineReady[i] = false;
  }
  cache.structuresReady = false;
  cache.hullReady = false;
  return false;
}

namespace flt {

float Side_FillSegment(SideCache& side, int a, int b) {
  const DirectionPair d =
      Directions_Between(side.x[size_t(a)], side.y[size_t(a)], side.x[size_t(b)], side.y[size_t(b)]);
  side.segment[a][b] = d.forward;
  side.segment[b][a] = d.backward;
  return d.forward;
}

namespace {

// d in (-360, 360) into 0..359: ((d % 360) + 360) % 360 without the divisions.
int Wrap360(int d) { return d < 0 ? d + kFullCircle : d; }

// The terms of neighbour n of entry i: distance, direction minus the
// neighbour's, direction minus the segment's.
void Neighbour(SideCache& side, int i, int n, int& distance, int& a, int& b) {
  if (n < 0) return;  // fewer than three entries: the missing terms stay 0
  const int direction = side.direction[size_t(i)];
  distance = int(analysis::Int_RoundedSqrt(Side_Dist2(side, i, n)));
  a = Wrap360(direction - side.direction[size_t(n)]);
  b = Wrap360(direction - Degrees_Wrapped(Side_Segment(side, i, n)));
}

// The two nearest other entries of every entry, the first found on equal
// distances: every pair is measured once, and each entry still meets the
// others in list order.
struct NearestTwo {
  int first[kMaxListEntries], second[kMaxListEntries];
  int64_t d1[kMaxListEntries], d2[kMaxListEntries];
  void Offer(int i, int k, int64_t d) {
    if (d < d1[i]) {
      second[i] = first[i];
      d2[i] = d1[i];
      first[i] = k;
      d1[i] = d;
    } else if (d < d2[i]) {
      second[i] = k;
      d2[i] = d;
    }
  }
};

void FindNearestTwo(const SideCache& side, NearestTwo& n) {
  std::fill_n(n.first, side.count, -1);
  std::fill_n(n.second, side.count, -1);
  std::fill_n(n.d1, side.count, kAloneDist2);
  std::fill_n(n.d2, side.count, kAloneDist2);
  for (int i = 0; i < side.count; ++i)
    for (int k = i + 1; k < side.count; ++k) {
      const int64_t d = Side_Dist2(side, i, k);
      n.Offer(i, k, d);
      n.Offer(k, i, d);
    }
}

}  // namespace

void Side_Structures(SideCache& side) {
  if (side.structuresReady) return;
  NearestTwo n;
  FindNearestTwo(side, n);
  LocalStructures& s = side.structures;
  for (int i = 0; i < side.count; ++i) {
    int d1 = 0, d2 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    Neighbour(side, i, n.first[i], d1, a1, b1);
    Neighbour(side, i, n.second[i], d2, a2, b2);
    s.d1[size_t(i)] = float(d1), s.d2[size_t(i)] = float(d2);
    s.a1[size_t(i)] = float(a1), s.a2[size_t(i)] = float(a2);
    s.b1[size_t(i)] = float(b1), s.b2[size_t(i)] = float(b2);
    side.nearest[size_t(i)] = n.first[i];
    side.nearestDist2[size_t(i)] = n.d1[i];
  }
  // The columns are read four at a time: the lanes past the end hold zeros.
  for (int i = side.count; i < kMaxListEntries; ++i)
    s.d1[size_t(i)] = s.d2[size_t(i)] = s.a1[size_t(i)] = s.a2[size_t(i)] = s.b1[size_t(i)] = s.b2[size_t(i)] = 0.0f;
  side.structuresReady = true;
}

namespace {

// Every segment of entry i's line not yet worked out.
void FillLine(SideCache& side, int i) {
  for (int j = 0; j < side.count; ++j)
    if (j != i) Side_Segment(side, i, j);
}

}  // namespace

SideLine Side_Line(SideCache& side, int i) {
  if (!side.lineReady[i]) {
    FillLine(side, i);
    for (int j = 0; j < side.count; ++j) side.lineDist2[i][j] = float(Side_Dist2(side, i, j));
    side.segment[i][i] = 0.0f;
    side.lineReady[i] = true;
  }
  return {side.lineDist2[i], side.segment[i]};
}

NeighbourRow Side_Row(SideCache& side, int i) {
  if (!side.rowReady[i]) {
    // Counting sort of the other entries by sector, list order within one.
    uint8_t sector[kMaxListEntries];
    uint8_t* start = side.rowStart[i];
    std::fill_n(start, kSectors + 1, uint8_t(0));
    FillLine(side, i);
    for (int j = 0; j < side.count; ++j) {
      if (j == i) continue;
      sector[j] = uint8_t(Sector_Of(side.segment[i][j]));
      ++start[sector[j] + 1];
    }
    for (int k = 0; k < kSectors; ++k) start[k + 1] = uint8_t(start[k + 1] + start[k]);
    uint8_t next[kSectors];
    std::copy(start, start + kSectors, next);
    for (int j = 0; j < side.count; ++j) {
      if (j == i) continue;
      const int at = next[sector[j]]++;
      side.rowPosition[i][at] = uint8_t(j);
      side.rowDist2[i][at] = float(Side_Dist2(side, i, j));
      side.rowDirection[i][at] = side.segment[i][j];
    }
    side.rowReady[i] = true;
  }
  return {side.rowStart[i], side.rowPosition[i], side.rowDist2[i], side.rowDirection[i]};
}

int64_t Side_HullArea(SideCache& side, const MatchList& list) {
  if (!side.hullReady) {
    side.hullArea = Eng_HullArea(list, kHullOffset, side.hull);
    side.hullReady = true;
  }
  return side.hullArea;
}

}  // namespace flt
}  // namespace tg::matcher
