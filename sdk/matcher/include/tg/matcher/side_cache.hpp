// What the floating-point matcher derives from one side's minutiae list
// before any pruning: the directions of the segments between its entries,
// the local structures, each entry's nearest neighbour, the other entries
// around each entry grouped by the direction sector of the segment to them,
// and the pushed hull.
//
// A FloatMatcher keeps one for the current context's list and one for the
// probe context's, and reuses what it holds while the same list comes again
// (the 1:N index compares one current context with many views). The key is
// the list's content (count, positions, directions), never a context's
// address: a context refilled in place with other minutiae is a new list.
// Everything here is filled on first use after a change of list.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "tg/matcher/hull.hpp"
#include "tg/matcher/match_list.hpp"

namespace tg::matcher {

// The local structures of a list's minutiae, a column per term: distances
// to the two nearest neighbours (d), the minutia's direction minus theirs
// (a), minus the directions of the lines to them (b); whole degrees 0..359.
// Whole numbers kept as floats (exactly), as the similarity reads them.
struct LocalStructures {
  std::array<float, kMaxListEntries> d1, d2, a1, a2, b1, b2;
};

// Direction sectors of a neighbour row: 64 of 5.625 degrees.
inline constexpr int kSectors = 64;

// The squared distance to the nearest other entry of an entry that has none.
inline constexpr int64_t kAloneDist2 = std::numeric_limits<int64_t>::max();

struct SideCache {
  // ---- the key, kept as arrays the loops read ----
  int count = -1;  // -1: built from nothing yet
  std::array<int, kMaxListEntries> x{}, y{}, direction{};

  // Direction (radians) of the segment from entry a to entry b; all bits set
  // (a NaN no direction is) until first asked for.
  float segment[kMaxListEntries][kMaxListEntries];

  // Line i: the squared lengths of the segments from entry i to every
  // entry, and every segment[i][j] worked out (segment[i][i] is 0).
  bool lineReady[kMaxListEntries];
  float lineDist2[kMaxListEntries][kMaxListEntries];

  bool structuresReady = false;
  LocalStructures structures;
  // The nearest other entry (the first of equals; -1 when alone) and its
  // squared distance (kAloneDist2 when alone).
  std::array<int, kMaxListEntries> nearest;
  std::array<int64_t, kMaxListEntries> nearestDist2;

  // The other entries around entry i, sector by sector of the direction of
  // the segment from i (list order within a sector): positions, squared
  // lengths and directions; sector k spans rowStart[i][k]..rowStart[i][k + 1].
  bool rowReady[kMaxListEntries];
  uint8_t rowStart[kMaxListEntries][kSectors + 1];
  uint8_t rowPosition[kMaxListEntries][kMaxListEntries];
  float rowDist2[kMaxListEntries][kMaxListEntries];
  float rowDirection[kMaxListEntries][kMaxListEntries];

  bool hullReady = false;
  Polygon hull;  // pushed outwards
  int64_t hullArea = 0;
};

// Makes the cache describe list: keeps what it holds when it was built from
// the same content, else starts it afresh. True when it was kept.
bool SideCache_Bind(SideCache& cache, const MatchList& list);

}  // namespace tg::matcher
