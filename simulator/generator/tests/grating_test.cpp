#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "image_probe.hpp"
#include "tg/sim/grating.hpp"
#include "tg/sim/parameters.hpp"

namespace tg::sim {
namespace {

constexpr double kDeg = param::kPi / 180.0;

double AngleDifference(double a, double b) {  // of two ridge directions, modulo pi
  double d = std::fmod(std::abs(a - b), param::kPi);
  return std::min(d, param::kPi - d);
}

TEST(Grating, MeasuredOrientationAndPeriodMatch) {
  for (double period : {6.0, 9.0, 12.5}) {
    for (int k = 0; k < 8; ++k) {
      GratingParams g;
      g.ridgeAngle = k * param::kPi / 8.0 + 0.05;
      g.periodPx = period;
      g.noiseSigma = 8.0;
      g.noiseSeed = uint64_t(k);
      const GreyImage img = Grating_Render(g);
      const probe::Wave w = probe::FitWave(img, 128, 128, 30, 4.0, 16.0);
      EXPECT_LT(AngleDifference(w.angle, g.ridgeAngle), 0.2 * kDeg) << "period " << period << " k " << k;
      EXPECT_NEAR(w.period, period, 0.005 * period) << "k " << k;
    }
  }
}

TEST(Grating, RidgesAreDarkAtTheCentreAndTheMaskIsLight) {
  GratingParams g;  // ridge angle 0: horizontal ridges, a dark one through the centre
  g.width = 101;
  g.height = 81;
  g.edgePx = 0.0;
  const GreyImage img = Grating_Render(g);
  EXPECT_EQ(img.At(50, 40), 48) << "level - amplitude on the centre line";
  EXPECT_EQ(img.At(10, 40 + 4), std::lround(128.0 - 80.0 * std::cos(2.0 * param::kPi * 4.0 / 9.0)));
  EXPECT_EQ(img.At(0, 0), 240) << "outside the ellipse";
  EXPECT_EQ(img.At(100, 80), 240);
}

TEST(Grating, NoiseHasTheRequestedSpread) {
  const GreyImage flat = Blank_Render(300, 300, 128.0, 10.0, 3);
  double sum = 0.0, sq = 0.0;
  for (uint8_t v : flat.pixels) {
    sum += v;
    sq += double(v) * v;
  }
  const double n = double(flat.pixels.size());
  EXPECT_NEAR(sum / n, 128.0, 0.2);
  EXPECT_NEAR(std::sqrt(sq / n - (sum / n) * (sum / n)), 10.0, 0.2);
  const GreyImage plain = Blank_Render(20, 10, 77.0);
  for (uint8_t v : plain.pixels) ASSERT_EQ(v, 77);
}

TEST(Grating, NoiseImageUsesTheWholeRange) {
  const GreyImage img = Noise_Render(256, 256, 11);
  std::vector<int> histogram(256, 0);
  for (uint8_t v : img.pixels) ++histogram[v];
  for (int v = 0; v < 256; ++v) EXPECT_NEAR(histogram[v], 256, 80) << v;
  EXPECT_NE(Noise_Render(256, 256, 12).pixels, img.pixels);
}

TEST(Grating, BadParametersAreRejected) {
  GratingParams g;
  g.periodPx = 1.5;
  EXPECT_THROW(Grating_Render(g), std::invalid_argument);
  g = GratingParams{};
  g.width = 0;
  EXPECT_THROW(Grating_Render(g), std::invalid_argument);
  EXPECT_THROW(Blank_Render(10, 10, 0.0, -1.0), std::invalid_argument);
  EXPECT_THROW(Noise_Render(10, 9000, 1), std::invalid_argument);
}

}  // namespace
}  // namespace tg::sim
