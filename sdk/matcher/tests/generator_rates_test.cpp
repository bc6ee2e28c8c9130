// Genuine and impostor rates of both matchers on the ground truth of the
// synthetic fingerprint generator: several impressions of one finger
// (placement, turn within 12 degrees, elastic distortion, partial contact
// and cut edges as Impression_Draw gives them) against impressions of other
// fingers. The minutiae come from the generator's truth, not from images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "synthetic_sets.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/matcher/compact_matcher.hpp"
#include "tg/matcher/float_matcher.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::matcher {
namespace {

constexpr int kFingers = 20;
constexpr int kImpressions = 3;
constexpr double kWorkingPpi = 569.0;
constexpr double kTemplateScale = 0.87873465;  // 569 dpi to 500 dpi
constexpr size_t kMostExtracted = 80;          // an extraction keeps at most 80 minutiae
constexpr float kThreshold = 0.4f;             // the default match threshold
constexpr int kAcceptance = 44;                // the authenticator's compact acceptance

// One impression as the SDK holds it: minutiae at 569 dpi in the context's
// frame (bottom row first, angles counter-clockwise as the rows are stored),
// and the frame's size.
struct Impression569 {
  testing::PointSet points;  // relative to the frame centre
  int width = 0, height = 0;
};

Impression569 Impress(const sim::Finger& finger, uint64_t seed) {
  sim::ImpressionParams imp = sim::Impression_Draw(seed);
  imp.ppi = kWorkingPpi;
  imp = sim::Impression_Resolve(imp);  // the frame size at this resolution
  const sim::Print print = sim::Print_Truth(finger, imp);
  Impression569 out;
  out.width = imp.width;
  out.height = imp.height;
  const int centreX = out.width / 2, centreY = out.height / 2;  // whole pixels
  for (const sim::TruthMinutia& m : print.minutiae) {
    // Rows counted from the bottom: y turns round and the counter-clockwise
    // angle of the image as seen becomes the angle from +x towards +y.
    const double y = (out.height - 1) - m.y;
    out.points.push_back({m.x - centreX, y - centreY, m.angle, 80});
  }
  if (out.points.size() > kMostExtracted) out.points.resize(kMostExtracted);
  return out;
}

// The authenticator's 20 minutiae: those nearest to the centroid, at 500 dpi.
testing::PointSet Pruned500(const testing::PointSet& p) {
  double cx = 0, cy = 0;
  for (const auto& m : p) cx += m.x, cy += m.y;
  cx /= double(std::max<size_t>(p.size(), 1));
  cy /= double(std::max<size_t>(p.size(), 1));
  testing::PointSet sorted = p;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
    return std::hypot(a.x - cx, a.y - cy) < std::hypot(b.x - cx, b.y - cy);
  });
  if (sorted.size() > size_t(kCompactMaxMinutiae)) sorted.resize(kCompactMaxMinutiae);
  for (auto& m : sorted) m.x *= kTemplateScale, m.y *= kTemplateScale;
  return sorted;
}

class GeneratorRates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prints = new std::vector<std::vector<Impression569>>();
    for (int f = 1; f <= kFingers; ++f) {
      sim::FingerParams fp;
      fp.seed = uint64_t(f);
      const sim::Finger finger = sim::Finger_Create(fp);
      std::vector<Impression569> impressions;
      for (int k = 0; k < kImpressions; ++k) impressions.push_back(Impress(finger, uint64_t(f * 100 + k)));
      prints->push_back(std::move(impressions));
    }
  }
  static void TearDownTestSuite() { delete prints; }
  static std::vector<std::vector<Impression569>>* prints;
};
std::vector<std::vector<Impression569>>* GeneratorRates::prints = nullptr;

struct Tally {
  int genuine = 0, genuineAccepted = 0, impostor = 0, impostorAccepted = 0;
};

template <typename Accepts>
Tally Count(const std::vector<std::vector<Impression569>>& prints, Accepts accepts) {
  Tally t;
  for (int f = 0; f < kFingers; ++f)
    for (int a = 0; a < kImpressions; ++a) {
      for (int b = a + 1; b < kImpressions; ++b) {
        ++t.genuine;
        t.genuineAccepted += accepts(prints[size_t(f)][size_t(a)], prints[size_t(f)][size_t(b)]);
      }
      // Impression a of this finger against impression a of every later finger.
      for (int g = f + 1; g < kFingers; ++g) {
        ++t.impostor;
        t.impostorAccepted += accepts(prints[size_t(f)][size_t(a)], prints[size_t(g)][size_t(a)]);
      }
    }
  return t;
}

TEST_F(GeneratorRates, FloatingPointMatcher) {
  auto m = std::make_unique<FloatMatcher>();
  testing::Context current, probe;
  analysis::AnalysisParams params{};
  analysis::Params_LoadDefaults(params);
  const Tally t = Count(*prints, [&](const Impression569& a, const Impression569& b) {
    testing::FillContext(current, a.points, a.width, a.height);
    testing::FillContext(probe, b.points, b.width, b.height);
    Eng_MatchCore(*m, *current, *probe, params);
    Eng_FuseScores(*m, params);
    return m->fusedScore >= kThreshold;
  });
  // Measured: 60 of 60 genuine pairs accepted (MatchScore 0.588 at the
  // least, median 0.967) and 0 of 570 impostor pairs (0.307 at the most,
  // median 0.039).
  EXPECT_EQ(t.genuine, 60);
  EXPECT_EQ(t.impostor, 570);
  EXPECT_GE(t.genuineAccepted, 60) << "genuine " << t.genuineAccepted << "/" << t.genuine;
  EXPECT_LE(t.impostorAccepted, 0) << "impostor " << t.impostorAccepted << "/" << t.impostor;
}

TEST_F(GeneratorRates, FixedPointMatcher) {
  const Tally t = Count(*prints, [](const Impression569& a, const Impression569& b) {
    const CompactResult r = Compact_Compare(testing::ToCompact(Pruned500(b.points)),
                                            testing::ToCompact(Pruned500(a.points)), {60, 60, 0.0f});
    return r.score > kAcceptance;
  });
  // Measured: 60 of 60 genuine pairs above the acceptance of 44 (52 at the
  // least, median 77) and 0 of 570 impostor pairs (42 at the most, median 12).
  EXPECT_GE(t.genuineAccepted, 60) << "genuine " << t.genuineAccepted << "/" << t.genuine;
  EXPECT_LE(t.impostorAccepted, 0) << "impostor " << t.impostorAccepted << "/" << t.impostor;
}

}  // namespace
}  // namespace tg::matcher
