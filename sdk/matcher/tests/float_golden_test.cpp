// Pinned results of the floating-point matcher. A few hundred comparisons
// (generator ground truth, synthetic fingers of 20 to 100 minutiae, genuine
// and impostor, crafted sets, other parameters, contexts reused and changed
// in place as the 1:N index does), each written as readable items into the
// data files in golden/: return codes, reasons, every score and the
// transform, the similar pairs, the candidates, the unique, final and
// reported pairs, the lists left by the pruning and the kinds it wrote.
//
// The comparison is exact: the matcher's arithmetic is fixed operation by
// operation (floats are written with 9 significant digits, which read back
// to the same bits), so work on its speed must leave every item as it
// stands. A failure names the first item that differs ("crafted 12 final
// 9: ...") and how many differ. TG_GOLDEN_UPDATE=1 writes the files again,
// for results that are meant to change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "golden_items.hpp"
#include "synthetic_sets.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/matcher/float_matcher.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::matcher {
namespace {

using analysis::AnalysisParams;
using analysis::FingerWorkContext;
using testing::Context;
using testing::Distortion;
using testing::Impression;
using testing::Point;
using testing::PointSet;
using testing::RandomFinger;
using tg::testing::Golden_Float;
using tg::testing::GoldenItems;

constexpr double kDeg = M_PI / 180.0;
constexpr int kWidth = 456, kHeight = 640;
constexpr int kCentreX = kWidth / 2, kCentreY = kHeight / 2;

const std::string kGoldenDir = std::string(TG_SOURCE_DIR) + "/sdk/matcher/tests/golden/";

// The items of one group of comparisons, each labelled "<group> <n>".
struct Record {
  explicit Record(std::string name) : group(std::move(name)) {}
  std::string group;
  GoldenItems items;
  int comparisons = 0;

  std::string Label() const { return group + " " + std::to_string(comparisons); }
  void Add(const std::string& line) { items.push_back(line); }
  ::testing::AssertionResult MatchesFile() const {
    return tg::testing::GoldenItems_MatchFile(
        kGoldenDir + "float_" + group + ".txt", items,
        "Results of the floating-point matcher, written by float_golden_test.cpp\n"
        "(TG_GOLDEN_UPDATE=1). One comparison is a run of items labelled with its\n"
        "number; pairs are written r,s; floats read back to the same bits.");
  }
};

std::string Comma(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

// " a,b a,b ..." of the first of count items (all of them by default).
template <typename T, typename F>
std::string First(const T* items, int count, F pair, int shown = 1 << 30) {
  std::string line = count > shown ? " first" : "";
  for (int k = 0; k < std::min(count, shown); ++k) line += " " + pair(items[k]);
  return line;
}

template <typename T, typename F>
std::string Pairs(const std::string& label, const T* items, int count, F pair, int shown = 1 << 30) {
  return label + " " + std::to_string(count) + ":" + First(items, count, pair, shown);
}

// Runs of values as "v" or "v*n" (kinds: "1*12 0 1*27"), and runs of
// consecutive values as "a-b" (origins: "0-17 19 21-39").
template <typename F>
std::string Runs(const std::string& label, int count, F value, bool counting) {
  std::string line = label + " " + std::to_string(count) + ":";
  for (int i = 0; i < count;) {
    int j = i + 1;
    while (j < count && value(j) == value(i) + (counting ? j - i : 0)) ++j;
    line += " " + std::to_string(value(i));
    if (j - i > 1) line += (counting ? "-" + std::to_string(value(j - 1)) : "*" + std::to_string(j - i));
    i = j;
  }
  return line;
}

std::string ListItem(const std::string& label, const MatchList& list) {
  return Runs(
      label, list.count, [&](int i) { return int(list.entries[size_t(i)].origin); }, true);
}

std::string KindsItem(const std::string& label, const FingerWorkContext& c) {
  const int n = c.minutiae ? std::min<int>(c.minutiaeCount, analysis::kMaxMinutiae) : 0;
  return Runs(
      label, n, [&](int i) { return int(c.minutiae[i].kind); }, false);
}

// Everything one comparison leaves that a caller or a later stage reads: in
// full the scores, the transform, the reported pairs, the lists and the
// kinds; the stages before (similar pairs, candidates, unique and final
// pairs) by their counts, sums and first entries, which is what the data
// files have room for (the reported pairs are the final pairs through the
// lists).
void AddOutcome(Record& r, FloatMatcher& m, int core, int fuse, const FingerWorkContext& current,
                const FingerWorkContext& probe) {
  constexpr int kShown = 2;
  ++r.comparisons;
  const std::string at = r.Label();
  r.Add(at + ": core " + std::to_string(core) + " fuse " + std::to_string(fuse) + " reason " +
        std::to_string(m.reason) + " referenceIsCurrent " + std::to_string(m.referenceIsCurrent) + " score " +
        Golden_Float(m.pairingScore) + " fused " + Golden_Float(m.fusedScore) + " transform " +
        Golden_Float(m.transform.tx) + " " + Golden_Float(m.transform.ty) + " " + Golden_Float(m.transform.theta) +
        " " + Golden_Float(m.transform.scale));
  int64_t similarSum = 0, votes = 0;
  for (int k = 0; k < m.similarCount; ++k) similarSum += m.similar[size_t(k)].value;
  for (int k = 0; k < m.candidateCount; ++k) votes += m.candidates[size_t(k)].votes;
  r.Add(Pairs(
            at + " similar", m.similar.data(), m.similarCount,
            [](const SimilarPair& s) { return Comma(s.r, s.s) + "," + std::to_string(s.value); }, kShown) +
        " values " + std::to_string(similarSum));
  r.Add(Pairs(
            at + " candidates", m.candidates.data(), m.candidateCount,
            [](const TransformCandidate& c) {
              return Comma(c.r, c.s) + "," + std::to_string(c.votes) + "," + Golden_Float(c.scale) + "," +
                     Golden_Float(c.rotation);
            },
            kShown) +
        " votes " + std::to_string(votes));
  const auto rs = [](const auto& p) { return Comma(p.r, p.s); };
  r.Add(Pairs(at + " unique", m.unique.data(), m.uniqueCount, rs, kShown) + "; final " + std::to_string(m.finalCount) +
        ":" + First(m.finalPairs.data(), m.finalCount, rs, kShown));
  r.Add(Pairs(at + " pairs", m.pairs.data(), m.pairCount, [](const auto& p) { return Comma(p.view, p.current); }));
  r.Add(ListItem(at + " current list", m.currentList));
  r.Add(ListItem(at + " probe list", m.probeList));
  r.Add(KindsItem(at + " current kinds", current));
  r.Add(KindsItem(at + " probe kinds", probe));
}

AnalysisParams Defaults() {
  AnalysisParams p{};
  analysis::Params_LoadDefaults(p);
  return p;
}

struct Bench {
  std::unique_ptr<FloatMatcher> m = std::make_unique<FloatMatcher>();
  Context current, probe;
  AnalysisParams params = Defaults();

  // Compares the contexts as they stand.
  void Compare(Record& d) {
    const int core = Eng_MatchCore(*m, *current, *probe, params);
    const int fuse = Eng_FuseScores(*m, params);
    AddOutcome(d, *m, core, fuse, *current, *probe);
  }
  void Compare(Record& d, const PointSet& cur, const PointSet& view, int width = kWidth, int height = kHeight) {
    testing::FillContext(current, cur, width, height);
    testing::FillContext(probe, view, width, height);
    Compare(d);
  }
};

// ---- generator ground truth ----

struct Print569 {
  PointSet points;
  int width = 0, height = 0;
};

// Minutiae of one impression at 569 dpi relative to the frame centre, the
// first 80 as extraction would keep them.
Print569 Impress(const sim::Finger& finger, uint64_t seed) {
  sim::ImpressionParams imp = sim::Impression_Draw(seed);
  imp.ppi = 569.0;
  imp = sim::Impression_Resolve(imp);
  const sim::Print print = sim::Print_Truth(finger, imp);
  Print569 out{{}, imp.width, imp.height};
  const int centreX = out.width / 2, centreY = out.height / 2;  // whole pixels
  for (const sim::TruthMinutia& t : print.minutiae) {
    const double y = (out.height - 1) - t.y;
    out.points.push_back({t.x - centreX, y - centreY, t.angle, 40 + int(t.id % 61)});
  }
  if (out.points.size() > 80) out.points.resize(80);
  return out;
}

std::vector<std::vector<Print569>> GeneratorPrints(int fingers, int impressions) {
  std::vector<std::vector<Print569>> prints;
  for (int f = 1; f <= fingers; ++f) {
    sim::FingerParams fp;
    fp.seed = uint64_t(f + 40);
    const sim::Finger finger = sim::Finger_Create(fp);
    std::vector<Print569> row;
    for (int k = 0; k < impressions; ++k) row.push_back(Impress(finger, uint64_t(f * 1000 + k)));
    prints.push_back(std::move(row));
  }
  return prints;
}

TEST(FloatGolden, GeneratorTruthGenuineAndImpostor) {
  constexpr int kFingers = 10, kImpressions = 3;
  const auto prints = GeneratorPrints(kFingers, kImpressions);
  // The generator's truth first: when it changes, the results below no
  // longer apply (pin both files again from the unchanged matcher).
  Record input("generator_input");
  for (size_t f = 0; f < prints.size(); ++f)
    for (size_t k = 0; k < prints[f].size(); ++k) {
      const Print569& p = prints[f][k];
      // "finger f/k minutia i: x y angle quality", to float precision.
      const std::string print = "finger " + std::to_string(f) + "/" + std::to_string(k);
      input.Add(print + ": " + std::to_string(p.width) + " x " + std::to_string(p.height) + ", " +
                std::to_string(p.points.size()) + " minutiae");
      for (size_t i = 0; i < p.points.size(); ++i)
        input.Add(print + " minutia " + std::to_string(i) + ": " + Golden_Float(float(p.points[i].x)) + " " +
                  Golden_Float(float(p.points[i].y)) + " " + Golden_Float(float(p.points[i].angle)) + " " +
                  std::to_string(p.points[i].quality));
    }
  ASSERT_TRUE(input.MatchesFile()) << "the generator's truth changed";
  Bench b;
  Record d("generator");
  for (int f = 0; f < kFingers; ++f) {
    // Every ordered pair of impressions of one finger, both frames in turn.
    for (int a = 0; a < kImpressions; ++a)
      for (int c = 0; c < kImpressions; ++c)
        if (a != c) {
          const Print569& x = prints[size_t(f)][size_t(a)];
          const Print569& y = prints[size_t(f)][size_t(c)];
          b.Compare(d, x.points, y.points, x.width, x.height);
        }
    // Against three other fingers, both ways.
    for (int g = 1; g <= 3; ++g) {
      const Print569& x = prints[size_t(f)][0];
      const Print569& y = prints[size_t((f + g) % kFingers)][size_t(g % kImpressions)];
      b.Compare(d, x.points, y.points, x.width, x.height);
      b.Compare(d, y.points, x.points, y.width, y.height);
    }
  }
  EXPECT_EQ(d.comparisons, 120);
  EXPECT_TRUE(d.MatchesFile());
}

TEST(FloatGolden, SyntheticFingersOfTwentyToAHundredMinutiae) {
  const Distortion placements[] = {
      {8 * kDeg, 12.0, -9.0, 1.02, 1.5, 4 * kDeg, 0.1, 3, 170.0, 240.0},      // the benchmark's
      {-17 * kDeg, -25.0, 30.0, 0.95, 2.0, 5 * kDeg, 0.15, 4, 170.0, 240.0},  // near the edge of the vote
      {27 * kDeg, 5.0, 5.0, 1.0, 1.0, 2 * kDeg, 0.05, 0, 170.0, 240.0},       // beyond it
      {0.0, 0.0, 0.0, 1.09, 0.5, 1 * kDeg, 0.3, 10, 170.0, 240.0},            // scaled, many spurious
  };
  Bench b;
  Record d("synthetic");
  for (int count : {20, 30, 40, 60, 80, 100})
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      const double spacing = count > 60 ? 10.0 : 14.0;
      const PointSet finger = RandomFinger(seed + uint64_t(count), count, 170.0, 240.0, spacing);
      const PointSet other = RandomFinger(seed + uint64_t(count) + 500, count, 170.0, 240.0, spacing);
      int k = 0;
      for (const Distortion& place : placements) {
        b.Compare(d, finger, Impression(finger, place, seed * 7 + uint64_t(k++)));
        if (k % 2) b.Compare(d, finger, Impression(other, place, seed * 11 + uint64_t(k)));
      }
    }
  EXPECT_EQ(d.comparisons, 108);
  EXPECT_TRUE(d.MatchesFile());
}

// Sets whose distances and directions repeat: ties everywhere.
PointSet Grid(int columns, int rows, double step, double angle) {
  PointSet set;
  const int middleColumn = columns / 2, middleRow = rows / 2;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      set.push_back({(c - middleColumn) * step, (r - middleRow) * step, angle + 0.01 * ((r * columns + c) % 5), 60});
  return set;
}

TEST(FloatGolden, CraftedSets) {
  Bench b;
  Record d("crafted");
  const PointSet f40 = RandomFinger(91, 40, 170.0, 240.0, 14.0);
  const PointSet f80 = RandomFinger(92, 80, 170.0, 240.0, 10.0);
  b.Compare(d, f40, f40);  // identical: equal counts, R is the probe
  b.Compare(d, f80, f80);
  for (int n : {0, 7, 8, 9}) {
    const PointSet few(f40.begin(), f40.begin() + n);
    b.Compare(d, few, f40);
    b.Compare(d, f40, few);
  }
  // Grids: equal lengths and directions, turned and not.
  const PointSet grid = Grid(6, 8, 40.0, 0.5);
  b.Compare(d, grid, grid);
  b.Compare(d, grid, Impression(grid, {5 * kDeg, 3.0, 3.0, 1.0, 0.0, 0.0, 0.0, 0, 170.0, 240.0}, 1));
  b.Compare(d, grid, Grid(7, 7, 40.0, 0.5));
  // Duplicated minutiae (zero lengths), and every minutia on one spot.
  PointSet doubled = f40;
  doubled.insert(doubled.end(), f40.begin(), f40.begin() + 20);
  b.Compare(d, doubled, f40);
  b.Compare(d, f40, doubled);
  const PointSet clump(30, Point{3.0, -4.0, 1.0, 50});
  b.Compare(d, clump, clump);
  b.Compare(d, clump, f40);
  // On one line: a flat hull.
  PointSet line;
  for (int k = 0; k < 20; ++k) line.push_back({-190.0 + 20.0 * k, 0.25 * k, 0.3 * k, 70});
  b.Compare(d, line, line);
  // Directions around 0 and 2 pi.
  PointSet wrapped = f40;
  for (size_t k = 0; k < wrapped.size(); ++k)
    wrapped[k].angle = (k % 2) ? 6.2831 - 0.001 * double(k) : 0.0001 * double(k);
  b.Compare(d, wrapped, Impression(wrapped, {3 * kDeg, 2.0, 1.0, 1.0, 1.0, 2 * kDeg, 0.0, 0, 170.0, 240.0}, 5));
  // A small finger against a large one; seven shared minutiae.
  b.Compare(d, RandomFinger(93, 40, 90.0, 120.0, 10.0), f40);
  const PointSet shared = RandomFinger(21, 7, 160.0, 25.0, 30.0);
  PointSet a = shared, c = shared;
  for (const Point& p : RandomFinger(22, 13, 150.0, 80.0, 20.0)) a.push_back({p.x, -std::fabs(p.y) - 60.0, 0.3});
  for (const Point& p : RandomFinger(23, 13, 150.0, 80.0, 20.0)) c.push_back({p.x, std::fabs(p.y) + 60.0, 3.4});
  b.Compare(d, a, c);
  // Frames of other sizes (the centre is the current context's).
  const PointSet g = Impression(f40, {-6 * kDeg, 20.0, -10.0, 1.0, 1.5, 3 * kDeg, 0.1, 2, 170.0, 240.0}, 9);
  b.Compare(d, f40, g, 400, 560);
  b.Compare(d, g, f40, 512, 700);
  // Quality maps: uneven block qualities on one side, then both.
  std::mt19937 rng(17);
  for (int round = 0; round < 6; ++round) {
    testing::FillContext(b.current, f80, kWidth, kHeight, uint8_t(20 + 15 * round));
    testing::FillContext(b.probe, Impression(f80, {4 * kDeg, 9.0, 6.0, 1.0, 1.5, 3 * kDeg, 0.2, 5, 170.0, 240.0}, 3),
                         kWidth, kHeight, uint8_t(90 - 10 * round));
    for (Context* side : {&b.probe, &b.current}) {
      if (side == &b.current && round < 3) continue;
      testing::FillQualityMap(*side, 0);
      FingerWorkContext& w = **side;
      for (int k = 0; k < w.blockCols * w.blockRows; ++k)
        w.qualityMap[k] = uint8_t(rng() % 3 ? 100 + rng() % 156 : rng() % 120);
    }
    b.Compare(d);
  }
  // Garbage: huge coordinates, NaN directions, infinite qualities.
  for (int round = 0; round < 8; ++round) {
    for (Context* ctx : {&b.current, &b.probe}) {
      FingerWorkContext& w = **ctx;
      analysis::WorkContext_Reset(w);
      w.width = uint16_t(rng());
      w.height = uint16_t(rng());
      w.minutiaeCount = uint16_t(rng() % 130);
      w.imageQuality = uint8_t(rng() % 101);
      for (int i = 0; i < w.minutiaeCount; ++i) {
        analysis::ExtractedMinutia& m = w.minutiae[i];
        m.x = int16_t(rng());
        m.y = int16_t(round % 2 ? rng() : rng() % 50);
        m.angle = round == 5 ? std::numeric_limits<float>::quiet_NaN() : float(rng() % 700) / 100.0f;
        m.quality = round == 7 ? std::numeric_limits<float>::infinity() : float(rng() % 256);
      }
    }
    b.Compare(d);
  }
  EXPECT_EQ(d.comparisons, 37);
  EXPECT_TRUE(d.MatchesFile());
}

TEST(FloatGolden, OtherParameters) {
  struct Variant {
    void (*apply)(AnalysisParams&);
  };
  const Variant variants[] = {
      {[](AnalysisParams& p) { p.candidateShare = 0.05f; }},  // the stop level is 15 votes
      {[](AnalysisParams& p) { p.candidateShare = 0.2f; }},
      {[](AnalysisParams& p) { p.rotationRange = 0.6f, p.rotationBinWidth = 0.15f; }},
      {[](AnalysisParams& p) { p.positionTolerance = 25, p.directionTolerance = 40; }},
      {[](AnalysisParams& p) { p.positionTolerance = 6, p.angleTolerance = 5; }},
      {[](AnalysisParams& p) { p.minScale = 0.8f, p.maxScale = 1.25f, p.scaleBinWidth = 0.1f; }},
      {[](AnalysisParams& p) { p.minLocalSimilarity = 60.0f; }},  // similarity 0.6 at the least
      {[](AnalysisParams& p) { p.minMatchMinutiae = 3; }},
      {[](AnalysisParams& p) { p.rotationBinWidth = 1e-7f; }},  // turns far beyond the bins
      {[](AnalysisParams& p) { p.scaleBinWidth = -0.05f; }},    // scale bounds that fall
  };
  Bench b;
  Record d("parameters");
  for (const Variant& v : variants) {
    b.params = Defaults();
    v.apply(b.params);
    for (uint64_t seed = 1; seed <= 2; ++seed) {
      const PointSet finger = RandomFinger(seed + 60, 50, 170.0, 240.0, 12.0);
      const Distortion place{14 * kDeg * (seed == 1 ? 1 : -1), 8.0, -14.0, 1.04, 1.5, 4 * kDeg, 0.15, 4, 170.0, 240.0};
      b.Compare(d, finger, Impression(finger, place, seed));
      b.Compare(d, finger, Impression(RandomFinger(seed + 70, 50, 170.0, 240.0, 12.0), place, seed));
    }
  }
  EXPECT_EQ(d.comparisons, 40);
  EXPECT_TRUE(d.MatchesFile());
}

// The 1:N pattern: one current context against views unpacked one after
// another into the same probe context, repeated, and contexts changed in
// place between comparisons.
TEST(FloatGolden, ContextsReusedAndChangedInPlace) {
  Bench b;
  Record d("reuse");
  const PointSet finger = RandomFinger(81, 45, 170.0, 240.0, 12.0);
  std::vector<PointSet> gallery;
  for (uint64_t k = 0; k < 6; ++k) {
    const Distortion place{
        (double(k) - 3.0) * 4 * kDeg, 6.0 * double(k), -5.0, 1.0, 1.5, 3 * kDeg, 0.1, 3, 170.0, 240.0};
    gallery.push_back(
        Impression(k % 2 ? finger : RandomFinger(82 + k, 30 + 10 * int(k), 170.0, 240.0, 12.0), place, k));
  }
  testing::FillContext(b.current, finger, kWidth, kHeight);
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < gallery.size(); ++k) {
      testing::FillContext(b.probe, gallery[pass ? gallery.size() - 1 - k : k], kWidth, kHeight);
      b.Compare(d);
      b.Compare(d);  // the same two again, the kinds of the pruning left in place
    }
  // The same objects, one thing changed at a time.
  PointSet view = gallery[1];
  testing::FillContext(b.probe, view, kWidth, kHeight);
  b.Compare(d);
  b.probe->minutiae[4].x = int16_t(b.probe->minutiae[4].x + 1);
  b.Compare(d);
  b.probe->minutiae[9].angle += 0.02f;
  b.Compare(d);
  b.current->minutiae[2].angle += 0.02f;
  b.Compare(d);
  b.current->minutiae[7].y = int16_t(b.current->minutiae[7].y - 3);
  b.Compare(d);
  b.current->minutiae[11].quality = 3.0f;
  b.Compare(d);
  b.probe->minutiaeCount = uint16_t(b.probe->minutiaeCount - 2);
  b.Compare(d);
  b.current->width = uint16_t(b.current->width + 6);
  b.Compare(d);
  b.current->imageQuality = 95;
  b.Compare(d);
  std::swap(b.current->minutiae[0], b.current->minutiae[1]);
  b.Compare(d);
  // The current and the probe swapped round.
  testing::FillContext(b.current, view, kWidth, kHeight);
  testing::FillContext(b.probe, finger, kWidth, kHeight);
  b.Compare(d);
  // Views in turn, as the identification index hands them over.
  testing::FillContext(b.current, finger, kWidth, kHeight);
  struct Views {
    const std::vector<PointSet>* sets;
    static int Unpack(int view, FingerWorkContext& probe, void* user) {
      const PointSet& set = (*static_cast<Views*>(user)->sets)[size_t(view)];
      for (size_t i = 0; i < set.size(); ++i) {
        probe.minutiae[i].x = int16_t(std::lround(set[i].x + kCentreX));
        probe.minutiae[i].y = int16_t(std::lround(set[i].y + kCentreY));
        probe.minutiae[i].angle = float(set[i].angle);
        probe.minutiae[i].quality = float(set[i].quality);
      }
      probe.minutiaeCount = uint16_t(set.size());
      return 0;
    }
  } views{&gallery};
  for (int count : {1, 2, 6}) {
    EXPECT_EQ(Eng_MatchViews(*b.m, *b.current, *b.probe, count, &Views::Unpack, &views, b.params), kViewsDone);
    AddOutcome(d, *b.m, 0, 0, *b.current, *b.probe);
    d.Add(d.Label() + " views " + std::to_string(count) + ": matchScore " + Golden_Float(b.m->matchScore) +
          " decision " + std::to_string(b.m->decision));
  }
  EXPECT_EQ(d.comparisons, 38);
  EXPECT_TRUE(d.MatchesFile());
}

}  // namespace
}  // namespace tg::matcher
