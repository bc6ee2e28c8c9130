// The ground truth against what the image shows: an independent skeleton
// detector must find every true minutia with its type, nothing else away from
// cores and deltas, and the grey levels along each direction must fit the type.
#include <gtest/gtest.h>

#include "tg/sim/parameters.hpp"
#include "tg/sim/print_render.hpp"
#include "truth_check.hpp"

namespace tg::sim {
namespace {

struct Case {
  uint64_t seed;
  FingerClass cls;
};
constexpr Case kCases[] = {{1, FingerClass::Arch},     {2, FingerClass::LeftLoop}, {3, FingerClass::RightLoop},
                           {4, FingerClass::Whorl},    {5, FingerClass::Whorl},    {6, FingerClass::RightLoop},
                           {7, FingerClass::LeftLoop}, {8, FingerClass::Arch}};

Finger Make(const Case& c) {
  FingerParams fp;
  fp.seed = c.seed;
  fp.fingerClass = c.cls;
  return Finger_Create(fp);
}

double PeriodPx(const Finger& f, double ppi) { return f.periodMm * ppi / param::kMmPerInch; }

void ExpectAgreement(const check::Agreement& a, double least, const std::string& what) {
  EXPECT_GE(a.truth, 15) << what;
  EXPECT_GE(a.Recall(), least) << what << a.misses;
  EXPECT_GE(a.Precision(), least) << what << a.misses;
  EXPECT_EQ(a.probesAgree, a.probed) << what << a.misses;
}

TEST(TruthImage, DetectorFindsExactlyTheTrueMinutiae) {
  check::Agreement all;
  for (const Case& c : kCases) {
    const Finger f = Make(c);
    const Print p = Print_Render(f, ImpressionParams{});
    const check::Agreement a = check::Compare(p, PeriodPx(f, 500.0));
    ExpectAgreement(a, 0.95, "seed " + std::to_string(c.seed));
    all.truth += a.truth;
    all.found += a.found;
    all.detected += a.detected;
    all.explained += a.explained;
  }
  EXPECT_GE(all.Recall(), 0.98);
  EXPECT_GE(all.Precision(), 0.98);
}

TEST(TruthImage, LightRidgesSwapTheTypesAndKeepTheRest) {
  for (const Case& c : {kCases[1], kCases[3]}) {
    const Finger f = Make(c);
    ImpressionParams imp;
    const Print dark = Print_Render(f, imp);
    imp.invert = true;
    const Print light = Print_Render(f, imp);
    ASSERT_EQ(dark.minutiae.size(), light.minutiae.size());
    for (size_t i = 0; i < dark.minutiae.size(); ++i) {
      EXPECT_EQ(dark.minutiae[i].x, light.minutiae[i].x);
      EXPECT_EQ(dark.minutiae[i].angle, light.minutiae[i].angle);
      EXPECT_NE(dark.minutiae[i].type, light.minutiae[i].type);
    }
    ExpectAgreement(check::Compare(light, PeriodPx(f, 500.0)), 0.95, "light ridges, seed " + std::to_string(c.seed));
    // The ridge profile is mirrored about the mid level where the finger is fully shown.
    const int x = dark.image.width / 2, y = dark.image.height / 2;
    EXPECT_NEAR(dark.image.At(x, y) + light.image.At(x, y), 2.0 * imp.level, 2.0);
  }
}

TEST(TruthImage, DrawnImpressionsStayTrue) {
  // Rotation, offset, distortion, pressure, partial contact and cuts, without noise.
  for (const Case& c : kCases) {
    const Finger f = Make(c);
    ImpressionParams imp = Impression_Draw(c.seed * 31);
    imp.noiseSigma = 0.0;
    const Print p = Print_Render(f, imp);
    const check::Agreement a = check::Compare(p, PeriodPx(f, 500.0) * imp.scale);
    EXPECT_GE(a.Recall(), 0.93) << "seed " << c.seed << a.misses;
    EXPECT_GE(a.Precision(), 0.93) << "seed " << c.seed << a.misses;
    EXPECT_EQ(a.probesAgree, a.probed) << "seed " << c.seed << a.misses;
  }
}

TEST(TruthImage, HoldsAt569And1000Ppi) {
  for (double ppi : {569.0, 1000.0}) {
    const Finger f = Make(kCases[4]);
    ImpressionParams imp;
    imp.ppi = ppi;
    ExpectAgreement(check::Compare(Print_Render(f, imp), PeriodPx(f, ppi)), 0.95, std::to_string(ppi) + " ppi");
  }
}

}  // namespace
}  // namespace tg::sim
