#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_items.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/random.hpp"

namespace tg::sim {
namespace {

Finger MakeFinger(uint64_t seed) {
  FingerParams fp;
  fp.seed = seed;
  return Finger_Create(fp);
}

TEST(Random, StreamsMatchTheirReferenceOutputs) {
  // splitmix64 from 0 and xoshiro256** seeded through it from 42: the
  // published algorithms, so every machine draws the same numbers.
  uint64_t state = 0;
  EXPECT_EQ(SplitMix64(state), 0xE220A8397B1DCDAFull);
  EXPECT_EQ(SplitMix64(state), 0x6E789E6AA1B965F4ull);
  Rng rng(42);
  EXPECT_EQ(rng.Next(), 0x15780B2E0C2EC716ull);
  EXPECT_EQ(rng.Next(), 0x6104D9866D113A7Eull);
  EXPECT_EQ(rng.Next(), 0xAE17533239E499A1ull);
}

TEST(Random, NormalDrawsHaveUnitVariance) {
  Rng rng(7);
  double sum = 0.0, sq = 0.0, noiseSq = 0.0;
  constexpr int kN = 100000;
  for (int i = 0; i < kN; ++i) {
    const double v = rng.Normal();
    sum += v;
    sq += v * v;
    const double n = HashNoise(9, uint32_t(i % 317), uint32_t(i / 317));
    noiseSq += n * n;
  }
  EXPECT_NEAR(sum / kN, 0.0, 0.02);
  EXPECT_NEAR(sq / kN, 1.0, 0.03);
  EXPECT_NEAR(noiseSq / kN, 1.0, 0.03);
}

TEST(Determinism, SameSeedAndParametersGiveTheSameBytes) {
  const ImpressionParams imp = Impression_Draw(5);
  const Print a = Print_Render(MakeFinger(42), imp);
  const Print b = Print_Render(MakeFinger(42), imp);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  ASSERT_EQ(a.minutiae.size(), b.minutiae.size());
  for (size_t i = 0; i < a.minutiae.size(); ++i) {
    EXPECT_EQ(a.minutiae[i].x, b.minutiae[i].x);
    EXPECT_EQ(a.minutiae[i].angle, b.minutiae[i].angle);
  }
}

TEST(Determinism, SeedsAndNoiseSeedsChangeTheImage) {
  ImpressionParams imp = Impression_Draw(5);
  const Print base = Print_Render(MakeFinger(42), imp);
  EXPECT_NE(Print_Render(MakeFinger(43), imp).image.pixels, base.image.pixels);
  imp.noiseSeed += 1;
  const Print renoised = Print_Render(MakeFinger(42), imp);
  EXPECT_NE(renoised.image.pixels, base.image.pixels);
  ASSERT_EQ(renoised.minutiae.size(), base.minutiae.size()) << "noise does not move the truth";
  EXPECT_EQ(renoised.minutiae.front().x, base.minutiae.front().x);
}

TEST(Determinism, ImageIsPinned) {
  // The simulated scanners' captures are built from this image; its items
  // (the sums of every row and every column, the pixels of the 8 x 8 square
  // at the centre, the truth) change only when the generator's output is
  // changed on purpose: then TG_GOLDEN_UPDATE=1 writes them again.
  const Print p = Print_Render(MakeFinger(42), Impression_Draw(5));
  const GreyImage& image = p.image;
  tg::testing::GoldenItems items{std::to_string(image.width) + " x " + std::to_string(image.height)};
  std::vector<int64_t> rows(size_t(image.height)), cols(size_t(image.width));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) rows[size_t(y)] += image.At(x, y), cols[size_t(x)] += image.At(x, y);
  constexpr size_t kPerLine = 16;
  for (size_t y = 0; y < rows.size(); y += kPerLine)
    items.push_back(tg::testing::Golden_Row("sums of rows from " + std::to_string(y), rows.data() + y,
                                            std::min(kPerLine, rows.size() - y)));
  for (size_t x = 0; x < cols.size(); x += kPerLine)
    items.push_back(tg::testing::Golden_Row("sums of columns from " + std::to_string(x), cols.data() + x,
                                            std::min(kPerLine, cols.size() - x)));
  for (int y = image.height / 2 - 4; y < image.height / 2 + 4; ++y)
    items.push_back(
        tg::testing::Golden_Row("pixels " + std::to_string(image.width / 2 - 4) + ".. of row " + std::to_string(y),
                                image.Row(y) + image.width / 2 - 4, 8));
  for (const TruthMinutia& m : p.minutiae)
    items.push_back("minutia " + std::to_string(m.id) + ": " + tg::testing::Golden_Double(m.x) + " " +
                    tg::testing::Golden_Double(m.y) + " " + tg::testing::Golden_Double(m.angle));
  EXPECT_TRUE(tg::testing::GoldenItems_MatchFile(
      std::string(TG_SOURCE_DIR) + "/simulator/generator/tests/golden/finger42_impression5.txt", items,
      "The generator's print of finger 42, impression 5, written by determinism_test.cpp\n"
      "(TG_GOLDEN_UPDATE=1): its size, the sums of its rows and columns, the pixels at its centre,\n"
      "its truth (id: x y angle)."));
}

}  // namespace
}  // namespace tg::sim
