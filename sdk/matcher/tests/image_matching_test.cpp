// The floating-point matcher on minutiae extracted from images, compared as
// the matching call compares them: prints at 500 ppi converted to 569 dpi,
// analysed and extracted, one of each pair taken as the view of a
// multi-template and the other as the current minutiae.
//
// Generator prints: several impressions of each synthetic finger (placement,
// turn within 12 degrees, elastic distortion, pressure, noise, partial
// contact and cut edges as Impression_Draw gives them) against each other
// and against impressions of other fingers. Real prints of the shared test
// data: each against copies of itself turned, moved, bent and scaled, and
// against the other prints.
//
// The fixed-point matcher takes no part: its compact templates are built by
// the authenticator database from pruned single templates, which does not
// exist yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extraction_test_support.hpp"
#include "synthetic_sets.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/logistic.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/matcher/float_matcher.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::matcher {
namespace {

using analysis::ExtractedMinutia;
using analysis::FingerWorkContext;
using extraction::testing::Rig;

constexpr float kThreshold = 0.4f;  // the default match threshold

// Sanitizer builds compare smaller sets: the renderings and extractions take
// most of the time there.
#ifdef TG_MATCHER_SANITIZED
constexpr bool kSmallSets = true;
#else
constexpr bool kSmallSets = false;
#endif

// ---- one extraction, as far as a comparison reads it ----

// The counted minutiae of an extraction with the size, image quality, block
// grid and quality map of its 569 dpi image: all the matcher reads of a
// context. Hundreds of prints fit in memory this way; whole contexts
// (3 MB each) would not.
struct Extracted {
  int status = -1;
  uint16_t width = 0, height = 0;
  uint8_t imageQuality = 0;
  std::vector<ExtractedMinutia> minutiae;
  uint16_t blockCols = 0, blockRows = 0, blockSize = 0, marginX = 0, marginY = 0;
  int32_t qualityValid = 0;
  std::vector<uint8_t> quality;  // blockCols x blockRows
};

Extracted Extract(Rig& rig, const GreyImage& image500) {
  rig.Load(image500, analysis::kDpi500);
  Extracted e;
  e.status = rig.Extract();
  const FingerWorkContext& c = *rig.current;
  e.width = c.width;
  e.height = c.height;
  e.imageQuality = c.imageQuality;
  e.minutiae.assign(c.minutiae, c.minutiae + c.minutiaeCount);
  e.blockCols = c.blockCols;
  e.blockRows = c.blockRows;
  e.blockSize = c.blockSize;
  e.marginX = c.marginX;
  e.marginY = c.marginY;
  e.qualityValid = c.qualityValid;
  e.quality.assign(c.qualityMap, c.qualityMap + size_t(c.blockCols) * c.blockRows);
  return e;
}

// Puts an extraction into a context. Every comparison starts from the
// snapshot: its pruning marks the records of both sides.
void Restore(const Extracted& e, FingerWorkContext& c) {
  analysis::WorkContext_Reset(c);
  c.width = e.width;
  c.height = e.height;
  c.resolution = analysis::kDpi569;
  c.imageQuality = e.imageQuality;
  std::copy(e.minutiae.begin(), e.minutiae.end(), c.minutiae);
  c.minutiaeCount = uint16_t(e.minutiae.size());
  c.minutiaeValid = 1;
  c.blockCols = e.blockCols;
  c.blockRows = e.blockRows;
  c.blockSize = e.blockSize;
  c.marginX = e.marginX;
  c.marginY = e.marginY;
  std::copy(e.quality.begin(), e.quality.end(), c.qualityMap);
  c.qualityValid = e.qualityValid;
}

// The matching call's comparison of the current minutiae with a
// multi-template of one view, at the default threshold.
class Comparison {
 public:
  Comparison() {
    analysis::Params_LoadDefaults(params_);
    params_.matchThreshold = kThreshold;
  }
  // The MatchScore of current against view.
  float Score(const Extracted& view, const Extracted& current) {
    Restore(current, *current_);
    const UnpackView unpack = [](int, FingerWorkContext& probe, void* user) {
      Restore(*static_cast<const Extracted*>(user), probe);
      return 0;
    };
    EXPECT_EQ(Eng_MatchViews(*m_, *current_, *probe_, 1, unpack, const_cast<Extracted*>(&view), params_), kViewsDone);
    EXPECT_EQ(m_->decision, m_->matchScore >= kThreshold);
    return m_->matchScore;
  }
  const FloatMatcher& Matcher() const { return *m_; }

 private:
  analysis::AnalysisParams params_{};
  std::unique_ptr<FloatMatcher> m_ = std::make_unique<FloatMatcher>();
  testing::Context current_, probe_;
};

// The MatchScore of a comparison in which every minutia of both sides pairs
// and none is pruned (pairing share 1, overlap 1), less the coverage penalty
// 0.14 x (1 - S(1; 0.3, 0.6, 0.9)) and the quality penalty
// 0.05 x S((q1 + q2) / 200; 0.3, 0.6, 0.9), fused through S(x; 0.1, 0.5, 1):
// the best score two prints of image quality q1 and q2 can reach.
float TopScore(int q1, int q2) {
  const double coverage = 0.14 * (1.0 - analysis::Num_Sigmoid(1.0, 0.3, 0.6, 0.9));
  const double quality = 0.05 * analysis::Num_Sigmoid((q1 + q2) / 200.0, 0.3, 0.6, 0.9);
  return analysis::Num_Sigmoid(1.0 - coverage - quality, 0.1, 0.5, 1.0);
}

// Least, median and largest of a list of scores.
struct Spread {
  float least = 0, median = 0, most = 0;
};
Spread SpreadOf(std::vector<float> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

double ShareAccepted(const std::vector<float>& scores) {
  const auto accepted = std::count_if(scores.begin(), scores.end(), [](float s) { return s >= kThreshold; });
  return scores.empty() ? 0.0 : double(accepted) / double(scores.size());
}

// ---- generator prints ----

constexpr int kFingers = kSmallSets ? 6 : 50;
constexpr int kImpressions = 4;

using Impressions = std::vector<std::vector<Extracted>>;  // by finger, then impression

Impressions ExtractImpressions() {
  Impressions prints;
  auto rig = std::make_unique<Rig>();
  for (int f = 1; f <= kFingers; ++f) {
    const sim::Finger finger = sim::Finger_Create({.seed = uint64_t(f)});
    std::vector<Extracted> impressions;
    for (int k = 0; k < kImpressions; ++k) {
      const sim::ImpressionParams imp = sim::Impression_Draw(uint64_t(f * 100 + k));
      impressions.push_back(Extract(*rig, sim::Print_Render(finger, imp).image));
      EXPECT_EQ(impressions.back().status, extraction::kExtractOk) << "finger " << f << " impression " << k;
    }
    prints.push_back(std::move(impressions));
  }
  return prints;
}

// Every impression against every other of its finger (both ways) and
// against the same impression of every other finger (both ways).
// Measured (50 fingers, 4 impressions): 598 of 600 genuine comparisons
// accepted (99.7 %; MatchScore 0.055 at the least, median 0.939) and 2 of
// 9800 impostor comparisons (0.020 %; median 0.007, 0.406 at the most). The
// two genuine misses are one pair both ways, turned 23 degrees apart
// (-11.9 and +11.1), beyond the vote's 20 degrees; the two false accepts are
// one pair both ways, 13 minutiae paired, MatchScore 0.406.
// Sanitizer builds (6 fingers): 72 of 72 and 0 of 120.
TEST(GeneratorImages, GenuineAndImpostorRates) {
  const Impressions prints = ExtractImpressions();
  Comparison compare;
  std::vector<float> genuine, impostor;
  for (int f = 0; f < kFingers; ++f)
    for (int a = 0; a < kImpressions; ++a) {
      const Extracted& view = prints[size_t(f)][size_t(a)];
      for (int b = 0; b < kImpressions; ++b)
        if (b != a) genuine.push_back(compare.Score(view, prints[size_t(f)][size_t(b)]));
      for (int g = 0; g < kFingers; ++g)
        if (g != f) impostor.push_back(compare.Score(view, prints[size_t(g)][size_t(a)]));
    }
  const Spread g = SpreadOf(genuine), i = SpreadOf(impostor);
  std::printf("genuine %.4f of %zu accepted (least %.3f, median %.3f); impostor %.4f of %zu (median %.3f, most %.3f)\n",
              ShareAccepted(genuine), genuine.size(), double(g.least), double(g.median), ShareAccepted(impostor),
              impostor.size(), double(i.median), double(i.most));
  EXPECT_GE(ShareAccepted(genuine), 0.98);
  EXPECT_LE(ShareAccepted(impostor), 0.001);
  EXPECT_GE(g.median, 0.85f);
  EXPECT_LE(i.median, 0.05f);
}

// ---- real prints ----

const std::string kData = TG_TESTDATA_DIR;

// A print of the shared test data. From the cards with several fingers
// (a001, b124) and the sheet with two thumbs (sample_01) one finger is cut
// out: a whole card against a turned copy of itself is several genuine
// fingers at once, and against the other prints it brings in fingers that
// no other print shows.
struct RealPrint {
  const char* name;
  int x = 0, y = 0, width = 0, height = 0;  // the finger's region; width 0: the whole image
};
const RealPrint kRealPrints[] = {
    {"wsq-reference/input/a001.pgm", 330, 50, 360, 480},
    {"wsq-reference/input/b124.pgm", 790, 20, 370, 570},
    {"wsq-reference/input/cmp00003.pgm"},
    {"wsq-reference/input/cmp00009.pgm"},
    {"wsq-reference/input/sample_01.pgm", 460, 1040, 340, 460},
    {"synthetic/SFinGe_Test01.pgm"},
    {"synthetic/SFinGe_Test02.pgm"},
    {"synthetic/SFinGe_Test03.pgm"},
    {"synthetic/SFinGe_Test04.pgm"},
    {"synthetic/SFinGe_Test05.pgm"},
};

GreyImage LoadPrint(const RealPrint& p) {
  GreyImage image;
  if (!Pgm_Read(kData + "/" + p.name, image)) ADD_FAILURE() << "cannot read " << p.name;
  if (p.width == 0 || image.empty()) return image;
  GreyImage cut(p.width, p.height);
  for (int y = 0; y < p.height; ++y) std::copy_n(image.Row(p.y + y) + p.x, p.width, cut.Row(y));
  return cut;
}

// The level of the paper around the finger: the grey level that 95 % of
// the pixels do not exceed.
uint8_t PaperLevel(const GreyImage& image) {
  std::array<size_t, 256> histogram{};
  for (uint8_t v : image.pixels) ++histogram[v];
  size_t sum = 0;
  for (int v = 0; v < 256; ++v)
    if ((sum += histogram[size_t(v)]) * 100 >= image.pixels.size() * 95) return uint8_t(v);
  return 255;
}

// How another capture of the same finger may lie: turned about the image
// centre (degrees, counter-clockwise as seen), scaled, moved (pixels, x
// right, y down) and bent by a smooth wave (each axis displaced by up to
// `wave` pixels, one period over kWavePeriod pixels of the other axis).
struct Placement {
  const char* name;
  double degrees = 0, scale = 1, dx = 0, dy = 0, wave = 0;
};
constexpr double kWavePeriod = 360.0;

double Bilinear(const GreyImage& in, double x, double y, uint8_t outside) {
  if (x < 0 || y < 0 || x > in.width - 1 || y > in.height - 1) return outside;
  const int x0 = std::min(int(x), in.width - 2), y0 = std::min(int(y), in.height - 2);
  const double fx = x - x0, fy = y - y0;
  const double top = in.At(x0, y0) * (1 - fx) + in.At(x0 + 1, y0) * fx;
  const double bottom = in.At(x0, y0 + 1) * (1 - fx) + in.At(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

// The print as that capture shows it, in a frame of the same size with the
// paper level where the print does not reach: each pixel samples the print
// bilinearly where the inverse placement takes it.
GreyImage Place(const GreyImage& in, const Placement& p) {
  const uint8_t paper = PaperLevel(in);
  const double cx = (in.width - 1) / 2.0, cy = (in.height - 1) / 2.0;
  const double a = p.degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double k = 2 * M_PI / kWavePeriod;
  GreyImage out(in.width, in.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Undo the wave, the move, the scale and the turn (with y down, a turn
      // counter-clockwise as seen is clockwise in these coordinates).
      const double bx = x + p.wave * std::sin(k * y), by = y + p.wave * std::sin(k * x);
      const double ux = (bx - cx - p.dx) / p.scale, uy = (by - cy - p.dy) / p.scale;
      out.At(x, y) = uint8_t(std::lround(Bilinear(in, cx + c * ux - s * uy, cy + s * ux + c * uy, paper)));
    }
  return out;
}

class RealImages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
    for (const RealPrint& p : kRealPrints) {
      images.push_back(LoadPrint(p));
      prints.push_back(Extract(*rig, images.back()));
      ASSERT_EQ(prints.back().status, extraction::kExtractOk) << p.name;
    }
  }
  std::unique_ptr<Rig> rig = std::make_unique<Rig>();
  std::vector<GreyImage> images;
  std::vector<Extracted> prints;
  Comparison compare;
};

// Each print against its own extraction pairs every minutia and reaches the
// best score its image quality allows; against every other print (both
// ways) it stays below the threshold. Measured: identity 0.973-0.982 with
// all 44-80 minutiae paired; other prints 0.007 median, 0.082 at the most.
TEST_F(RealImages, EachPrintMatchesItselfOnly) {
  std::vector<float> others;
  for (size_t i = 0; i < prints.size(); ++i) {
    const float self = compare.Score(prints[i], prints[i]);
    EXPECT_EQ(compare.Matcher().pairCount, int(prints[i].minutiae.size())) << kRealPrints[i].name;
    EXPECT_NEAR(self, TopScore(prints[i].imageQuality, prints[i].imageQuality), 1e-5) << kRealPrints[i].name;
    for (size_t j = 0; j < prints.size(); ++j) {
      if (j == i) continue;
      others.push_back(compare.Score(prints[i], prints[j]));
      EXPECT_LT(others.back(), kThreshold) << kRealPrints[i].name << " against " << kRealPrints[j].name;
    }
  }
  const Spread s = SpreadOf(others);
  std::printf("other prints: median %.3f, most %.3f\n", double(s.median), double(s.most));
}

struct PlacementCase {
  Placement placement;
  bool matches;
  bool smallSet;  // also in sanitizer builds
};
// Turns within the vote's 20 degrees, moves, bends and scale changes of
// 5 % match; turns beyond it do not.
const PlacementCase kPlacements[] = {
    {{"moved", 0, 1, 24, -18}, true, false},
    {{"turned +15", 15}, true, false},
    {{"turned -12", -12}, true, false},
    {{"scaled 0.95", 0, 0.95}, true, false},
    {{"scaled 1.05", 0, 1.05}, true, false},
    {{"bent", 0, 1, 0, 0, 4}, true, false},
    {{"all at once", 10, 1.03, -15, 12, 3}, true, true},
    {{"turned +45", 45}, false, true},
    {{"turned -45", -45}, false, false},
};

// Measured: placed copies that match 0.875-0.970 (never above the print's
// identity score); turned by 45 degrees either way 0.007-0.072.
TEST_F(RealImages, PlacedCopyMatchesWithinTheVoteRange) {
  for (size_t i = 0; i < prints.size(); ++i) {
    const float self = compare.Score(prints[i], prints[i]);
    for (const PlacementCase& t : kPlacements) {
      if (kSmallSets && !t.smallSet) continue;
      const Extracted placed = Extract(*rig, Place(images[i], t.placement));
      EXPECT_EQ(placed.status, extraction::kExtractOk) << kRealPrints[i].name << " " << t.placement.name;
      const float score = compare.Score(prints[i], placed);
      std::printf("%-34s %-12s %.3f\n", kRealPrints[i].name, t.placement.name, double(score));
      EXPECT_EQ(score >= kThreshold, t.matches) << kRealPrints[i].name << " " << t.placement.name << ": " << score;
      EXPECT_LE(score, self) << kRealPrints[i].name << " " << t.placement.name;
    }
  }
}

}  // namespace
}  // namespace tg::matcher
