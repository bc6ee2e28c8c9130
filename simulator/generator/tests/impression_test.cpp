#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "image_probe.hpp"
#include "tg/sim/parameters.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/render_map.hpp"
#include "tg/sim/slap.hpp"
#include "tg/sim/truth_file.hpp"

namespace tg::sim {
namespace {

constexpr double kDeg = param::kPi / 180.0;

Finger MakeFinger(uint64_t seed, FingerClass cls = FingerClass::Any) {
  FingerParams fp;
  fp.seed = seed;
  fp.fingerClass = cls;
  return Finger_Create(fp);
}

std::map<int, TruthMinutia> ById(const Print& p) {
  std::map<int, TruthMinutia> m;
  for (const TruthMinutia& t : p.minutiae) m[t.id] = t;
  return m;
}

double AngleGap(double a, double b) { return std::abs(std::remainder(a - b, param::kTwoPi)); }

TEST(Impression, RigidPlacementMovesTheTruthRigidly) {
  const Finger f = MakeFinger(11, FingerClass::RightLoop);
  const Print base = Print_Render(f, ImpressionParams{});
  const std::map<int, TruthMinutia> before = ById(base);
  const double pxPerMm = 500.0 / param::kMmPerInch;
  const Vec2 centre{(base.image.width - 1) / 2.0, (base.image.height - 1) / 2.0};
  struct Case {
    double degrees, dx, dy;
  };
  for (const Case& c : {Case{10, 0, 0}, Case{-15, 1.5, -2}, Case{0, 2, 1}, Case{30, -1, 0.5}}) {
    ImpressionParams imp;
    imp.rotation = c.degrees * kDeg;
    imp.offsetXMm = c.dx;
    imp.offsetYMm = c.dy;
    const Print moved = Print_Render(f, imp);
    int compared = 0;
    for (const TruthMinutia& t : moved.minutiae) {
      const auto it = before.find(t.id);
      if (it == before.end()) continue;
      // Counter-clockwise on the image, whose y axis points down.
      const Vec2 d = Vec2{it->second.x, it->second.y} - centre;
      const double cs = std::cos(imp.rotation), sn = std::sin(imp.rotation);
      const Vec2 expected = centre + Vec2{cs * d.x + sn * d.y, -sn * d.x + cs * d.y} + Vec2{c.dx, c.dy} * pxPerMm;
      EXPECT_NEAR(t.x, expected.x, 0.05) << c.degrees << " deg, minutia " << t.id;
      EXPECT_NEAR(t.y, expected.y, 0.05) << c.degrees << " deg, minutia " << t.id;
      EXPECT_LT(AngleGap(t.angle, it->second.angle + imp.rotation), 0.02) << c.degrees << " deg, minutia " << t.id;
      EXPECT_EQ(t.type, it->second.type);
      EXPECT_EQ(t.fingerXMm, it->second.fingerXMm);
      ++compared;
    }
    EXPECT_GT(compared, 25) << c.degrees;
  }
}

TEST(Impression, ResolutionScalesTheGeometry) {
  const Finger f = MakeFinger(12, FingerClass::Whorl);
  ImpressionParams imp = Impression_Draw(4);
  imp.noiseSigma = 0.0;
  const Print p500 = Print_Render(f, imp);
  for (double ppi : {569.0, 1000.0}) {
    imp.ppi = ppi;
    imp.width = int(std::lround(400 * ppi / 500.0));
    imp.height = int(std::lround(560 * ppi / 500.0));
    const Print p = Print_Render(f, imp);
    const double s = ppi / 500.0;
    const std::map<int, TruthMinutia> low = ById(p500);
    int compared = 0;
    for (const TruthMinutia& t : p.minutiae) {
      const auto it = low.find(t.id);
      if (it == low.end() || it->second.edgePx < 3.0) continue;
      // Measured from the frame centre; at 1000 ppi this is (2x + 0.5, 2y + 0.5).
      EXPECT_NEAR(t.x - (imp.width - 1) / 2.0, s * (it->second.x - 199.5), 0.05 * s) << ppi << " ppi";
      EXPECT_NEAR(t.y - (imp.height - 1) / 2.0, s * (it->second.y - 279.5), 0.05 * s) << ppi << " ppi";
      EXPECT_LT(AngleGap(t.angle, it->second.angle), 0.02);
      EXPECT_NEAR(t.xMm, it->second.xMm, 0.01);
      ++compared;
    }
    EXPECT_GT(compared, 20);
  }
  // The 1000 ppi image, averaged over 2 x 2 pixels, is the 500 ppi image.
  const Print p1000 = Print_Render(f, imp);
  double diff = 0.0;
  for (int y = 0; y < 560; ++y)
    for (int x = 0; x < 400; ++x) {
      const double mean = (p1000.image.At(2 * x, 2 * y) + p1000.image.At(2 * x + 1, 2 * y) +
                           p1000.image.At(2 * x, 2 * y + 1) + p1000.image.At(2 * x + 1, 2 * y + 1)) /
                          4.0;
      diff += std::abs(mean - p500.image.At(x, y));
    }
  EXPECT_LT(diff / (400.0 * 560.0), 4.0);
}

// The ridge direction the finger's phase gives at a pixel, carried through
// the impression's map: across the phase gradient, modulo pi.
double ModelRidgeAngle(const Finger& f, const ImpressionParams& imp, Vec2 pixel) {
  const ImpressionParams r = Impression_Resolve(imp);
  const RenderMap map = Map_Build(Placement_Of(r, r.width, r.height), f, r.width, r.height);
  const Vec2 g = Transposed(Map_Jacobian(map, pixel)) * Finger_SmoothGradient(f, Map_At(map, pixel), -1);
  return std::fmod(std::atan2(-g.x, -g.y) + 2.0 * param::kPi, param::kPi);  // ridge (-g.y, g.x), y flipped
}

TEST(Impression, RidgePeriodAndDirectionShowInThePrint) {
  for (uint64_t seed : {21, 22, 23, 24}) {
    const Finger f = MakeFinger(seed);
    ImpressionParams imp;
    imp.rotation = 20 * kDeg;
    imp.distortionMm = 0.3;
    imp.distortionSeed = seed;
    const Print p = Print_Render(f, imp);
    const double expected = f.periodMm * 500.0 / param::kMmPerInch;
    int blocks = 0, periodOk = 0, angleOk = 0;
    double sum = 0.0;
    for (int y = 40; y < p.image.height - 40; y += 30)
      for (int x = 40; x < p.image.width - 40; x += 30) {
        bool clear = true;
        for (const TruthMinutia& m : p.minutiae) clear = clear && std::hypot(m.x - x, m.y - y) > 16.0;
        for (const TruthSingular& s : p.singular) clear = clear && std::hypot(s.x - x, s.y - y) > 40.0;
        if (!clear || p.image.At(x, y) > 235 || p.image.At(x - 20, y) > 235 || p.image.At(x + 20, y) > 235 ||
            p.image.At(x, y - 20) > 235 || p.image.At(x, y + 20) > 235)
          continue;
        const probe::Wave wave = probe::FitWave(p.image, x, y, 12, 5.0, 16.0);
        const double model = ModelRidgeAngle(f, imp, Vec2{double(x), double(y)});
        ++blocks;
        sum += wave.period / expected;
        periodOk += std::abs(wave.period / expected - 1.0) < 0.15;
        const double gap = std::abs(std::remainder(wave.angle - model, param::kPi));
        angleOk += gap < 5.0 * kDeg;
      }
    EXPECT_GT(blocks, 25) << seed;
    EXPECT_GE(periodOk, 0.75 * blocks) << seed;
    EXPECT_NEAR(sum / blocks, 1.0, 0.06) << seed;
    EXPECT_GE(angleOk, 0.9 * blocks) << seed;
  }
}

TEST(Impression, VisibleAreaLimitsTheTruth) {
  const Finger f = MakeFinger(13, FingerClass::LeftLoop);
  const Print full = Print_Render(f, ImpressionParams{});
  ImpressionParams imp;
  imp.cut = true;
  imp.cutAngle = 0.3;
  imp.cutOffsetMm = 1.0;
  imp.contactScale = 0.9;
  imp.contactShiftXMm = -1.0;
  const Print part = Print_Render(f, imp);
  EXPECT_LT(part.minutiae.size() + 5, full.minutiae.size());
  const Vec2 n = FromAngle(imp.cutAngle);
  const std::map<int, TruthMinutia> all = ById(full);
  for (const TruthMinutia& t : part.minutiae) {
    const Vec2 q{t.fingerXMm, t.fingerYMm};
    EXPECT_LT(Dot(q, n), imp.cutOffsetMm);
    const Vec2 c = q - Vec2{imp.contactShiftXMm, 0.0};
    EXPECT_LT(std::pow(c.x / (0.9 * f.halfWidthMm), 2) + std::pow(c.y / (0.9 * f.halfHeightMm), 2), 1.0);
    EXPECT_EQ(all.count(t.id), 1u);
  }
  // What was cut off shows the background.
  for (const TruthMinutia& t : full.minutiae) {
    if (Dot(Vec2{t.fingerXMm, t.fingerYMm}, n) > imp.cutOffsetMm + 0.5) {
      EXPECT_EQ(part.image.At(int(std::lround(t.x)), int(std::lround(t.y))), 240) << t.id;
    }
  }
  for (const TruthMinutia& t : full.minutiae) EXPECT_GE(t.edgePx, 0.0);
}

TEST(Impression, DrawnParametersAreValidAndVaried) {
  double rotations = 0.0;
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    const ImpressionParams a = Impression_Draw(seed);
    EXPECT_NO_THROW(Impression_Resolve(a));
    EXPECT_LE(std::abs(a.rotation), param::kDrawRotationDeg * kDeg);
    rotations += std::abs(a.rotation - Impression_Draw(seed + 1).rotation);
  }
  EXPECT_GT(rotations, 50 * 2 * kDeg);
}

TEST(Impression, BadParametersAreRejected) {
  const Finger f = MakeFinger(1);
  auto bad = [&](auto change) {
    ImpressionParams imp;
    change(imp);
    EXPECT_THROW(Print_Render(f, imp), std::invalid_argument);
  };
  bad([](ImpressionParams& p) { p.ppi = 50; });
  bad([](ImpressionParams& p) { p.width = 9000; });
  bad([](ImpressionParams& p) { p.scale = 3.0; });
  bad([](ImpressionParams& p) { p.distortionMm = 0.8; });
  bad([](ImpressionParams& p) { p.pressure = 1.5; });
  bad([](ImpressionParams& p) { p.noiseSigma = -1.0; });
  bad([](ImpressionParams& p) { p.level = 300.0; });
  bad([](ImpressionParams& p) { p.rotation = std::nan(""); });
  GreyImage wrong(10, 10);
  EXPECT_THROW(Print_RenderOver(f, ImpressionParams{}, wrong), std::invalid_argument);
}

TEST(Slap, FourFingersSideBySide) {
  const Slap slap = Slap_Render(SlapParams{});
  ASSERT_EQ(slap.image.width, 1600);
  ASSERT_EQ(slap.image.height, 1500);
  ASSERT_EQ(slap.fingers.size(), 4u);
  double previousX = -1.0;
  for (const SlapFinger& f : slap.fingers) {
    ASSERT_GE(f.minutiae.size(), 20u);
    double meanX = 0.0;
    for (const TruthMinutia& m : f.minutiae) {
      meanX += m.x;
      EXPECT_LT(slap.image.At(int(m.x), int(m.y)), 235) << "a minutia lies on the finger";
    }
    meanX /= double(f.minutiae.size());
    EXPECT_GT(meanX, previousX + 200.0) << "index to little finger, left to right";
    previousX = meanX;
  }
  EXPECT_EQ(Slap_Render(SlapParams{}).image.pixels, slap.image.pixels);
}

TEST(TruthFile, ListsEveryItemReadably) {
  const Print p = Print_Render(MakeFinger(14, FingerClass::Whorl), ImpressionParams{});
  const auto path = std::filesystem::temp_directory_path() / ("tg_truth_" + std::to_string(::getpid()) + ".txt");
  ASSERT_TRUE(Truth_Write(path.string(), p.minutiae, p.singular, "seed 14\nwhorl"));
  std::ifstream in(path);
  std::string line;
  size_t minutiae = 0, singular = 0, comments = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "#") ++comments;
    if (kind == "core" || kind == "delta") ++singular;
    if (kind != "minutia") continue;
    int id;
    double x, y, deg;
    std::string type;
    fields >> id >> x >> y >> deg >> type;
    ASSERT_TRUE(fields) << line;
    const TruthMinutia& m = p.minutiae[minutiae++];
    EXPECT_EQ(id, m.id);
    EXPECT_NEAR(x, m.x, 0.001);
    EXPECT_NEAR(deg, m.angle * 180.0 / param::kPi, 0.001);
    EXPECT_EQ(type, m.type == MinutiaType::Ending ? "ending" : "bifurcation");
  }
  std::filesystem::remove(path);
  EXPECT_EQ(minutiae, p.minutiae.size());
  EXPECT_EQ(singular, p.singular.size());
  EXPECT_GE(comments, 2u);
  EXPECT_FALSE(Truth_Write("/nonexistent-folder/x.txt", p.minutiae, p.singular, ""));
}

}  // namespace
}  // namespace tg::sim
