// Stages of the floating-point comparison, in the order Eng_MatchCore runs
// them, and the helpers they share. All work on the FloatMatcher's lists and
// side caches.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "float_tuning.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/matcher/float_matcher.hpp"

namespace tg::matcher::flt {

// The difference of two segment directions wrapped into [-pi, pi).
inline float WrapTurn(float phi) {
  if (phi < -analysis::kPi) return phi + analysis::kTwoPi;
  if (phi >= analysis::kPi) return phi - analysis::kTwoPi;
  return phi;
}

// std::lround(v) without the library call: the nearest integer, halves away
// from zero. Below 2^22 in magnitude v - trunc(v) is exact; larger values,
// infinities and NaN take the library's way.
inline int Round_HalfAway(float v) {
  constexpr float kExactBelow = 4194304.0f;
  if (!(std::fabs(v) < kExactBelow)) return int(std::lround(v));
  const int whole = int(v);
  const float fraction = v - float(whole);
  return whole + int(fraction >= 0.5f) - int(fraction <= -0.5f);
}

// std::nextafter(v, toward) for a toward above v: for positive v below it the
// next float up is the next bit pattern; elsewhere the library decides.
inline float Float_NextUp(float v, float toward) {
  if (!(v > 0.0f && v < toward)) return std::nextafter(v, toward);
  return std::bit_cast<float>(std::bit_cast<uint32_t>(v) + 1);
}

// analysis::Ang_ToDegrees inline: radians x 180 / pi, rounded.
inline int Degrees_Of(float radians) { return Round_HalfAway(radians * float(kHalfCircle) / analysis::kPi); }

// ---- a side's cache ----

inline int64_t Side_Dist2(const SideCache& side, int a, int b) {
  return Points_Dist2(side.x[size_t(a)], side.y[size_t(a)], side.x[size_t(b)], side.y[size_t(b)]);
}

// Fills the directions of the segment between entries a and b both ways.
float Side_FillSegment(SideCache& side, int a, int b);

// Segments not yet worked out hold this byte throughout: as a float, these bits.
inline constexpr int kUnknownSegmentByte = 0xFF;
inline constexpr uint32_t kUnknownSegmentBits = 0xFFFFFFFFu;

// Direction in radians of the segment from entry a to entry b.
inline float Side_Segment(SideCache& side, int a, int b) {
  const float cached = side.segment[a][b];
  return std::bit_cast<uint32_t>(cached) != kUnknownSegmentBits ? cached : Side_FillSegment(side, a, b);
}

// Local structures and nearest neighbours of every entry.
void Side_Structures(SideCache& side);

// The pushed hull of the list the cache was bound to, and its area.
int64_t Side_HullArea(SideCache& side, const MatchList& list);

// ---- neighbour rows ----

// 2 pi to float precision (6.2831855f): the turn the sectors divide. The
// engine's own analysis::kTwoPi (6.283184f) is a little less.
inline constexpr float kTwoPiFloat = 2.0f * std::numbers::pi_v<float>;
inline constexpr float kSectorScale = float(kSectors) / kTwoPiFloat;  // sectors per radian
// Spans are worked out shifted by two turns, so that both ends are positive.
inline constexpr float kSpanShift = 2.0f * kTwoPiFloat;
inline constexpr int kSpanShiftSectors = 2 * kSectors;

// The sector of a direction in [0, 2 pi).
inline int Sector_Of(float direction) { return std::clamp(int(direction * kSectorScale), 0, kSectors - 1); }

// The other entries around entry i by sector (built on first use).
struct NeighbourRow {
  const uint8_t* start;  // sector k: start[k] .. start[k + 1]
  const uint8_t* position;
  const float* dist2;
  const float* direction;
};
NeighbourRow Side_Row(SideCache& side, int i);

// Sectors first..last, taken modulo kSectors, at most all of them once,
// that hold every direction within half of centre (radians), a margin
// included.
struct SectorSpan {
  int first = 0, last = kSectors - 1;
};
inline SectorSpan Sectors_Around(float centre, float half) {
  const float low = centre - half - kSpanMargin + kSpanShift;
  const float high = centre + half + kSpanMargin + kSpanShift;
  // Outside the shifted range (NaN as well): every sector. Inside, both
  // ends are positive and truncation is the floor.
  if (!(low >= 0.0f && high < 2.0f * kSpanShift)) return {0, kSectors - 1};
  const int first = int(low * kSectorScale) - kSpanShiftSectors;
  const int last = int(high * kSectorScale) - kSpanShiftSectors;
  if (last - first + 1 >= kSectors) return {0, kSectors - 1};
  return {first, last};
}

// The row entries b of the sectors of span (one or two runs of the row)
// whose squared length lies in [low, high), into entries, with tag beside
// each in tags; returns how many. Without a branch on which pass: that is
// beyond any guess. Both arrays are written one past the last entry.
inline int Row_Collect(const NeighbourRow& row, SectorSpan span, float low, float high, uint8_t* entries, uint8_t* tags,
                       uint8_t tag) {
  int first = span.first, last = span.last;
  // Wholly within the turn before or after: moved into it.
  if (first >= kSectors) first -= kSectors, last -= kSectors;
  if (last < 0) first += kSectors, last += kSectors;
  int n = 0;
  const auto collect = [&](int from, int to) {
    for (int b = from; b < to; ++b) {
      const float d = row.dist2[b];
      entries[n] = uint8_t(b);
      tags[n] = tag;
      n += int(d >= low) & int(d < high);
    }
  };
  if (first < 0 || last >= kSectors) {
    // Across sector 0: the part up to the last sector, then from the first.
    collect(row.start[first < 0 ? first + kSectors : first], row.start[kSectors]);
    first = 0;
    last = last >= kSectors ? last - kSectors : last;
  }
  collect(row.start[first], row.start[last + 1]);
  return n;
}

// The squared lengths and directions of the segments from entry i to every
// entry (in list order), worked out on first use.
struct SideLine {
  const float* dist2;
  const float* direction;
};
SideLine Side_Line(SideCache& side, int i);

// Pads the gathered pairs past n with copies of the first, so that the last
// group of lanes reads only real entries.
void Within_Pad(WithinReach& within, int n);

// ---- stages ----

// Vote settings derived from the parameters once per comparison.
struct VoteSettings {
  int rotationBins = 0, scaleBins = 0;
  float lowRatio = 0.0f, highRatio = 0.0f;    // acceptable squared length ratios
  float windowLow = 0.0f, windowHigh = 0.0f;  // the wider window searched for them
  // Squared upper bounds of the scale bins, +infinity past the last bin.
  float scaleBound[kMaxScaleBins] = {};
  bool scaleBoundsRise = false;         // each bound of a bin above the one before
  bool lanesExact = false;              // votes may be weighed four at a time
  int tolerance = 0;                    // direction tolerance T, degrees
  int stopVotes = 0;                    // V
  float range = 0.0f, binWidth = 0.0f;  // rotation range and bin width
};

VoteSettings Vote_Settings(const analysis::AnalysisParams& p, int referenceCount);

// The similar pairs, best first, cut at 100 and at the lowest similarity kept.
void Similar_Find(FloatMatcher& m, const analysis::AnalysisParams& p);

// The transform candidates: the similar pairs that collect votes, until one
// reaches the stop level.
void Candidates_Search(FloatMatcher& m, int height, const VoteSettings& v, const analysis::AnalysisParams& p);

// Sorts the candidates and leaves the unique pairs of the best in m.unique.
void Candidates_Choose(FloatMatcher& m, const analysis::AnalysisParams& p);

// Pairs every R entry with the nearest free S entry under m.transform.
void Pairs_Final(FloatMatcher& m, const analysis::AnalysisParams& p);

}  // namespace tg::matcher::flt
