// The contrast analyser on the shared engine: blank and refused images give
// 0, a result never carries over from the image before, and measurements
// from two threads on one analyser give what each gives alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tg/enrollment/contrast_analyser.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::enrollment {
namespace {

GreyImage Finger(uint64_t seed) {
  sim::FingerParams fp;
  fp.seed = seed;
  sim::ImpressionParams imp;
  imp.width = 400;
  imp.height = 500;
  return sim::Print_Render(sim::Finger_Create(fp), imp).image;
}

TEST(ContrastAnalyser, BlankAndRefusedImagesGiveZero) {
  auto analyser = ContrastAnalyser::New();
  ASSERT_TRUE(analyser);
  const GreyImage finger = Finger(3);
  const int good = analyser->Measure(finger.pixels.data(), finger.width, finger.height);
  EXPECT_GT(good, 30);
  EXPECT_LE(good, 100);

  const std::vector<uint8_t> blank(500 * 500, 200), large(3000 * 3000, 90);
  const struct {
    const char* name;
    const uint8_t* image;
    int width, height;
  } cases[] = {
      {"blank", blank.data(), 500, 500},
      {"beyond the maps", large.data(), 3000, 3000},
      {"wider than a context holds", large.data(), 70000, 100},
      {"no image", nullptr, 500, 500},
      {"no size", blank.data(), 0, 500},
  };
  for (const auto& c : cases) {
    // Each after a good image: nothing of it may carry over.
    ASSERT_EQ(analyser->Measure(finger.pixels.data(), finger.width, finger.height), good);
    EXPECT_EQ(analyser->Measure(c.image, c.width, c.height), 0) << c.name;
  }
}

TEST(ContrastAnalyser, MeasurementsFromTwoThreadsTakeTurns) {
  auto analyser = ContrastAnalyser::New();
  ASSERT_TRUE(analyser);
  const GreyImage a = Finger(5), b = Finger(6);
  const int qa = analyser->Measure(a.pixels.data(), a.width, a.height);
  const int qb = analyser->Measure(b.pixels.data(), b.width, b.height);
  ASSERT_NE(qa, 0);
  std::vector<int> ra, rb;
  std::thread ta([&] {
    for (int i = 0; i < 20; ++i) ra.push_back(analyser->Measure(a.pixels.data(), a.width, a.height));
  });
  std::thread tb([&] {
    for (int i = 0; i < 20; ++i) rb.push_back(analyser->Measure(b.pixels.data(), b.width, b.height));
  });
  ta.join();
  tb.join();
  EXPECT_EQ(ra, std::vector<int>(20, qa));
  EXPECT_EQ(rb, std::vector<int>(20, qb));
}

}  // namespace
}  // namespace tg::enrollment
