// False minutiae that come in pairs or loops, removed as NIST's minutiae
// detector removes them (after NIST's MINDTCT, NBIS release 5.0): islands
// and lakes, holes, hooks and overlaps. The list is sorted by rows, so the
// pair tests look forward only as far as the test distance below.
#include <cstddef>
#include <vector>

#include "contour.hpp"
#include "lfs_math.hpp"
#include "minutiae.hpp"

namespace tg::nfiq1 {
namespace {

constexpr int kFullCircle = kDirections << 1;
// Pairs whose directions differ by more than this nearly face each other.
constexpr int kMinPairTurn = 3 * (kDirections >> 2) - 1;

ContourPoint At(const Minutia& m) { return {m.x, m.y, m.ex, m.ey}; }

void EraseMarked(const std::vector<bool>& marked, MinutiaList& minutiae) {
  for (size_t i = minutiae.size(); i-- > 0;)
    if (marked[i]) minutiae.erase(minutiae.begin() + ptrdiff_t(i));
}

enum class PairVerdict { kKeep, kRemoveBoth, kRemoveFirstAndStop };

// A pair on a closed contour goes; a first minutia whose contour cannot be
// traced goes and ends its pairs.
PairVerdict VerdictOf(Trace t) {
  if (t == Trace::kLoop) return PairVerdict::kRemoveBoth;
  return t == Trace::kIgnore ? PairVerdict::kRemoveFirstAndStop : PairVerdict::kKeep;
}

// NIST's pair loop: for every first minutia not marked, the following ones
// within `distance` rows; a pair test decides for pairs close enough whose
// directions differ by more than kMinPairTurn. `sameTypeOnly`: only pairs of one
// type are tested (else every pair is looked at).
template <class PairTest>
void RemovePairs(const BinaryImage& b, int distance, bool sameTypeOnly, MinutiaList& minutiae, PairTest test) {
  const int n = int(minutiae.size());
  std::vector<bool> marked(size_t(n), false);
  for (int f = 0; f < n - 1; ++f) {
    if (marked[size_t(f)]) continue;
    const Minutia& m1 = minutiae[size_t(f)];
    for (int s = f + 1; s < n; ++s) {
      const Minutia& m2 = minutiae[size_t(s)];
      if (sameTypeOnly && m2.type != m1.type) continue;
      // A first minutia whose pixel an earlier removal changed ends its
      // pairs; a second one so changed goes.
      if (b.At(m1.x, m1.y) != m1.type) break;
      if (b.At(m2.x, m2.y) != m2.type) marked[size_t(s)] = true;
      if (marked[size_t(s)]) continue;
      if (m2.y - m1.y > distance) break;
      const double dist = Lfs_Distance(m1.x, m1.y, m2.x, m2.y);
      if (dist > distance) continue;
      if (Lfs_ClosestDirectionDistance(m1.direction, m2.direction, kFullCircle) <= kMinPairTurn) continue;
      const PairVerdict v = test(m1, m2, dist);
      if (v == PairVerdict::kRemoveBoth) {
        marked[size_t(f)] = true;
        marked[size_t(s)] = true;
      } else if (v == PairVerdict::kRemoveFirstAndStop) {
        marked[size_t(f)] = true;
        break;
      }
    }
  }
  EraseMarked(marked, minutiae);
}

// Contours and a line reused from one pair to the next.
struct Scratch {
  Contour first, second;
  std::vector<PixelPoint> line;
};

// The loop through two minutiae: from the first to the second clockwise,
// then back. kLoop with the loop when both traces meet the other minutia.
Trace IslandOrLake(const BinaryImage& b, const Minutia& m1, const Minutia& m2, Scratch& s, Contour& loop) {
  Trace t = Contour_Trace(b, kMaxHalfLoop, m2.x, m2.y, At(m1), Turn::kClockwise, s.first);
  if (t != Trace::kLoop) return t;
  t = Contour_Trace(b, kMaxHalfLoop, m1.x, m1.y, At(m2), Turn::kClockwise, s.second);
  if (t != Trace::kLoop) return t;
  loop.clear();
  loop.push_back(At(m1));
  loop.insert(loop.end(), s.first.begin(), s.first.end());
  loop.push_back(At(m2));
  loop.insert(loop.end(), s.second.begin(), s.second.end());
  return Trace::kLoop;
}

// Whether two minutiae of different type lie on a short hook: the edge
// contour from the first meets the second within kMaxHookLength either way.
Trace Hook(const BinaryImage& b, const Minutia& m1, const Minutia& m2, Scratch& s) {
  // Traced along the edge side: the edge pixel as feature, the minutia's
  // pixel as its edge.
  const ContourPoint start{m1.ex, m1.ey, m1.x, m1.y};
  Trace t = Contour_Trace(b, kMaxHookLength, m2.x, m2.y, start, Turn::kClockwise, s.first);
  if (t != Trace::kDone) return t;
  return Contour_Trace(b, kMaxHookLength, m2.x, m2.y, start, Turn::kCounterClockwise, s.first);
}

// Whether the straight path between two points crosses at most
// kMaxTransitions pixel changes.
bool FreePath(const BinaryImage& b, int x1, int y1, int x2, int y2, Scratch& s) {
  Lfs_LinePoints(x1, y1, x2, y2, s.line);
  int transitions = 0;
  int previous = b.At(x1, y1);
  for (size_t i = 1; i < s.line.size(); ++i) {
    const int next = b.At(s.line[i].x, s.line[i].y);
    if (next == previous) continue;
    if (++transitions > kMaxTransitions) return false;
    previous = next;
  }
  return true;
}

}  // namespace

void Minutiae_RemoveIslandsAndLakes(BinaryImage& b, MinutiaList& minutiae) {
  Scratch scratch;
  Contour loop;
  RemovePairs(b, kMaxRemoveTestDistance, true, minutiae, [&](const Minutia& m1, const Minutia& m2, double) {
    const Trace t = IslandOrLake(b, m1, m2, scratch, loop);
    if (t == Trace::kLoop) Contour_FillLoop(loop, b);
    return VerdictOf(t);
  });
}

void Minutiae_RemoveHoles(const BinaryImage& b, MinutiaList& minutiae) {
  Contour c;
  std::erase_if(minutiae, [&](const Minutia& m) {
    if (m.type != kBifurcation) return false;
    return Contour_Trace(b, kSmallLoopLength, m.x, m.y, At(m), Turn::kClockwise, c) != Trace::kDone;
  });
}

void Minutiae_RemoveHooks(const BinaryImage& b, MinutiaList& minutiae) {
  Scratch scratch;
  RemovePairs(b, kMaxRemoveTestDistance, false, minutiae, [&](const Minutia& m1, const Minutia& m2, double) {
    return m1.type == m2.type ? PairVerdict::kKeep : VerdictOf(Hook(b, m1, m2, scratch));
  });
}

void Minutiae_RemoveOverlaps(const BinaryImage& b, MinutiaList& minutiae) {
  Scratch scratch;
  RemovePairs(b, kMaxOverlapDistance, false, minutiae, [&](const Minutia& m1, const Minutia& m2, double dist) {
    if (m1.type != m2.type) return PairVerdict::kKeep;
    // Facing each other along the line that joins them, or very close, with
    // a free path between.
    const int join = Lfs_LineToDirection(m1.x, m1.y, m2.x, m2.y, kDirections);
    const int opposite = (m1.direction + kDirections) % kFullCircle;
    int turn = std::abs(opposite - join);
    turn = std::min(turn, kFullCircle - turn);
    if ((turn <= (kDirections >> 1) || dist <= kMaxOverlapJoinDistance) && FreePath(b, m1.x, m1.y, m2.x, m2.y, scratch))
      return PairVerdict::kRemoveBoth;
    return PairVerdict::kKeep;
  });
}

}  // namespace tg::nfiq1
