// Stages of the fixed-point comparison and the data they pass on. Everything
// here lives on the caller's stack for one comparison.
#pragma once

#include <array>
#include <cstdint>

#include "compact_tuning.hpp"
#include "tg/matcher/compact_template.hpp"

namespace tg::matcher::compact {

inline constexpr int kMaxMinutiae = kCompactMaxMinutiae;
inline constexpr int kMaxCandidates = kDescribed * kDescribed;
inline constexpr int kMaxAnchors = kMaxCandidates;
inline constexpr int kMaxPairs = kMaxMinutiae;
inline constexpr int32_t kUnknownDirection = -1;
inline constexpr int kQ14Shift = 14;  // bits of the fraction of a Q14 value

// One template, unpacked: centred coordinates, directions in 512 units and
// the two 20 x 20 tables of squared distances and segment directions.
struct Side {
  int count = 0;
  std::array<int32_t, kMaxMinutiae> x{};
  std::array<int32_t, kMaxMinutiae> y{};
  std::array<int, kMaxMinutiae> direction{};  // the direction byte doubled
  std::array<int, kMaxMinutiae> quality{};
  int64_t dist2[kMaxMinutiae][kMaxMinutiae];
  int32_t segment[kMaxMinutiae][kMaxMinutiae];  // Q14 radians; filled on first use
  int16_t units[kMaxMinutiae][kMaxMinutiae];    // the same in 512 units
};

void Side_Load(const CompactMatchTemplate& t, Side& side);
// Q14 direction of the segment from minutia a to minutia b.
int32_t Side_Segment(Side& side, int a, int b);
// The same in 512 units.
int Side_SegmentUnits(Side& side, int a, int b);

// Pairs of a probe minutia with a reference minutia still allowed to vote
// and to pair (an anchor that collects no vote is struck out).
using Allowed = std::array<std::array<bool, kMaxMinutiae>, kMaxMinutiae>;

// ---- descriptors and candidate pairs ----
struct Descriptor {
  int d1 = 0, d2 = 0;                  // distances to the two nearest minutiae, pixels
  uint8_t turn1 = 0, turn2 = 0;        // own direction minus the neighbour's, 256 units
  uint8_t bearing1 = 0, bearing2 = 0;  // segment to the neighbour minus own direction
};

// Descriptors of the first (up to) 10 minutiae; returns how many.
int Descriptors_Build(Side& side, std::array<Descriptor, kDescribed>& out);
// Similarity 0-1000 of two descriptors.
int Descriptor_Similarity(const Descriptor& a, const Descriptor& b);

struct Candidate {
  int probe = 0, reference = 0, similarity = 0;
};
struct Candidates {
  int count = 0;
  std::array<Candidate, kMaxCandidates> list;
  bool member[kDescribed][kDescribed];
};
// The candidate pairs of two sides' descriptors, best first.
void Candidates_Match(const std::array<Descriptor, kDescribed>& p, int np, const std::array<Descriptor, kDescribed>& r,
                      int nr, Candidates& out);
// False when the best similarities are too weak for the probe's count.
bool Candidates_Agree(const Candidates& c, int probeCount);

// ---- vote and anchors ----
struct Anchor {
  int probe = 0, reference = 0, votes = 0;
  int scaleBin = 0, rotationBin = 0;
};
// The segments from an anchor minutia to the other minutiae of its side:
// squared lengths, directions in 512 units, and each minutia's direction
// relative to its segment. A probe minutia k turned by the segment turn
// (direction of jl minus direction of ik) meets reference minutia l at the
// difference of their relative directions.
struct Spokes {
  int64_t dist2[kMaxMinutiae];
  int units[kMaxMinutiae];
  int relative[kMaxMinutiae];
};

// The spokes of an anchor minutia to the other minutiae in order of length,
// so that the vote and the pairing take only segments of about the length
// they look for.
struct SortedSpokes {
  Spokes s;
  int count = 0;
  uint8_t order[kMaxMinutiae];
  int64_t length[kMaxMinutiae];  // s.dist2 in that order
};

// A probe spoke's bound on the scale term of a partner's position miss.
struct ProbeSpokes {
  SortedSpokes sorted;
  int64_t scaleMiss[kMaxMinutiae];
};

// A probe loaded with its descriptors built, its anchor spokes built on
// first use.
struct ProbeSide {
  Side side;
  std::array<Descriptor, kDescribed> descriptors;
  int described = 0;
  ProbeSpokes spokes[kDescribed];
  bool spokesBuilt[kDescribed] = {};
};
void ProbeSide_Load(const CompactMatchTemplate& t, ProbeSide& probe);
// The spokes of probe minutia i (< 10), built on first use.
const ProbeSpokes& ProbeSide_Spokes(ProbeSide& probe, int i);

struct Anchors {
  int count = 0;
  std::array<Anchor, kMaxAnchors> list;
  // The spokes of the reference minutiae that voted, for the pairing.
  SortedSpokes referenceSpokes[kDescribed];
  bool referenceBuilt[kDescribed];
};
void Anchors_Vote(ProbeSide& probe, Side& reference, const Candidates& c, Allowed& allowed, Anchors& out);
void Anchors_Sort(Anchors& a);
int32_t Anchor_Scale(const Anchor& a);     // Q14
int32_t Anchor_Rotation(const Anchor& a);  // Q14 radians

struct Pair {
  int probe = 0, reference = 0;
};
struct Pairs {
  int count = 0;
  std::array<Pair, kMaxPairs> list;
};
// Probe minutiae with exactly one reference minutia consistent with anchor a.
void Anchor_UniquePairs(const ProbeSide& probe, const Side& reference, const Anchors& anchors, const Anchor& a,
                        const Allowed& allowed, Pairs& out);

// ---- transform ----
struct Transform {
  int64_t tx = 0, ty = 0;   // Q14 pixels
  int32_t rotation = 0;     // Q14 radians
  int32_t scale = 1 << 14;  // Q14
};
struct Point64 {
  int64_t x = 0, y = 0;  // Q14 pixels
};
Point64 Transform_Apply(const Transform& t, int32_t x, int32_t y);
// Q14 squared distance from a Q14 point to a pixel point, saturating.
int64_t Q14_SquaredDistance(const Point64& p, int32_t x, int32_t y);

// Least-squares similarity transform of the probe pairs onto the reference
// pairs; false when the equations cannot be solved.
bool Transform_Fit(const Side& probe, const Side& reference, const Pairs& pairs, Transform& t);

// ---- pairing and score ----
// Keeps the pairs whose probe minutia lands within 15 pixels of its partner.
void Pairs_Refine(const Side& probe, const Side& reference, const Transform& t, Pairs& pairs);
// Pairs every probe minutia with the nearest free reference minutia.
void Pairs_Final(const Side& probe, const Side& reference, const Transform& t, Pairs& out);
// The pairing value in Q14 (before the quality penalty).
int64_t Score_Pairing(const Side& probe, const Side& reference, const Pairs& pairs);
// The quality penalty in Q14 for two image qualities 0-100.
int64_t Score_QualityPenalty(int currentQuality, int scratchQuality);

}  // namespace tg::matcher::compact
