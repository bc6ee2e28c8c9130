#include "tg/sdk/templates/minutiae_edits.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tg::sdk {
namespace {

using analysis::ExtractedMinutia;
using analysis::kMaxMinutiae;

using Marks = std::array<bool, kMaxMinutiae>;

constexpr int kTopQuality = kQualityBins - 1;  // 255
constexpr double kQualityOverflow = 256.0;     // a learning result this high becomes 255
constexpr int64_t kPercent = 100;

int RoundedQuality(const ExtractedMinutia& m) {
  if (!(m.quality > 0.0f)) return 0;
  return int(std::min<long>(std::lround(m.quality), kTopQuality));
}

// Step 1: those below the quality cut, from the last one backwards, at most
// n - max of them.
int CutBelowQuality(ExtractedMinutia* m, int n, int max) {
  const int cut = Prune_QualityCut(m, n, max);
  if (cut <= 0) return n;
  Marks marked{};
  int budget = n - max;
  for (int i = n - 1; i >= 0 && budget > 0; --i) {
    if (RoundedQuality(m[i]) >= cut) continue;
    marked[size_t(i)] = true;
    --budget;
  }
  return Minutiae_RemoveMarked(m, n, marked.data());
}

int FirstUnmarked(const Marks& marked, int n) {
  int i = 0;
  while (i + 1 < n && marked[size_t(i)]) ++i;
  return i;
}

// Step 2: n - max times the minutia farthest from the centroid (integer
// means), the later one of equal squared distances. A distance below 1
// never wins; when nothing else is left the first unmarked one goes, so the
// count always comes down to max.
int DropFarthest(ExtractedMinutia* m, int n, int max) {
  int64_t sumX = 0, sumY = 0;
  for (int i = 0; i < n; ++i) sumX += m[i].x, sumY += m[i].y;
  const int64_t cx = sumX / n, cy = sumY / n;
  std::array<int64_t, kMaxMinutiae> dist2{};
  for (int i = 0; i < n; ++i) {
    const int64_t dx = m[i].x - cx, dy = m[i].y - cy;
    dist2[size_t(i)] = dx * dx + dy * dy;
  }
  Marks marked{};
  for (int k = 0; k < n - max; ++k) {
    int farthest = -1;
    int64_t best = 1;
    for (int i = 0; i < n; ++i) {
      if (dist2[size_t(i)] >= best) farthest = i, best = dist2[size_t(i)];
    }
    if (farthest < 0) farthest = FirstUnmarked(marked, n);
    marked[size_t(farthest)] = true;
    dist2[size_t(farthest)] = 0;
  }
  return Minutiae_RemoveMarked(m, n, marked.data());
}

}  // namespace

int Minutiae_RemoveMarked(ExtractedMinutia* m, int n, const bool* marked) {
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (marked[i]) continue;
    if (kept != i) m[kept] = m[i];
    ++kept;
  }
  return kept;
}

int Prune_QualityCut(const ExtractedMinutia* m, int n, int max) {
  std::array<int, kQualityBins> histogram{};
  for (int i = 0; i < n; ++i) ++histogram[size_t(RoundedQuality(m[i]))];
  int sum = 0;
  for (int t = kTopQuality; t >= 0; --t) {
    sum += histogram[size_t(t)];
    if (sum >= max) return t;
  }
  return 0;
}

int Prune_Minutiae(ExtractedMinutia* m, int n, int max) {
  n = std::min(n, kMaxMinutiae);
  if (n <= max) return n;
  n = CutBelowQuality(m, n, max);
  return n > max ? DropFarthest(m, n, max) : n;
}

int Learning_Update(ExtractedMinutia* m, int n, const matcher::MinutiaPair* pairs, int pairCount, int stepPercent) {
  n = std::min(n, kMaxMinutiae);
  Marks paired{}, marked{};
  for (int k = 0; k < pairCount; ++k) {
    if (pairs[k].view >= 0 && pairs[k].view < n) paired[size_t(pairs[k].view)] = true;
  }
  const int64_t step = int64_t(stepPercent) * kTopQuality / kPercent;
  for (int i = 0; i < n; ++i) {
    double q = double(m[i].quality) + double(paired[size_t(i)] ? step : -step);
    if (q >= kQualityOverflow) q = kTopQuality;
    if (q <= 0.0) {
      q = 0.0;
      marked[size_t(i)] = true;
    }
    m[i].quality = float(q);
  }
  return Minutiae_RemoveMarked(m, n, marked.data());
}

}  // namespace tg::sdk
