#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tg/analysis/exact_division.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/common/cubic_kernel.hpp"
#include "tg/common/grey_image.hpp"

namespace tg::analysis {
namespace {

GreyImage Noise(int w, int h, unsigned seed) {
  GreyImage img(w, h);
  std::mt19937 rng(seed);
  for (auto& p : img.pixels) p = uint8_t(rng());
  return img;
}

GreyImage Resample(const GreyImage& source, int w, int h) {
  GreyImage out(w, h);
  EXPECT_EQ(Img_ResampleBicubic(source.pixels.data(), source.width, source.height, out.pixels.data(), out.pixels.size(),
                                w, h),
            0);
  return out;
}

// The resampler divides its row sums by the kernel's normalisers as a
// multiply and a shift; it must give what integer division gives for every
// numerator it can meet (below 2^26 in size), at the multiples of the
// divisor and next to them above all.
TEST(ExactDivision, MatchesIntegerDivision) {
  std::vector<int32_t> divisors = {1, 2, 3, 7, 128, 129, 4095, 65537, 2147483647};
  const CubicKernelTable& kernel = Cubic_KernelTable();
  for (int e = kCubicFirstEntry; e <= kCubicLastEntry; ++e) {
    ASSERT_GE(kernel.normalisers[kCubicHorizontal][e], 1) << "entry " << e;
    divisors.push_back(kernel.normalisers[kCubicHorizontal][e]);
  }
  const int32_t limit = (1 << kExactNumeratorBits) - 1;
  std::mt19937 rng(5);
  for (const int32_t d : divisors) {
    const ExactDivisor v = ExactDivisor_For(d);
    std::vector<int32_t> numerators = {0, limit, -limit};
    for (int32_t n = -3000; n <= 3000; ++n) numerators.push_back(n);
    for (int64_t q : {int64_t(1), int64_t(2), int64_t(limit) / d - 1, int64_t(limit) / d})
      for (int64_t k = -1; k <= 1; ++k)
        for (int64_t n : {q * d + k, -q * d + k}) numerators.push_back(int32_t(std::clamp<int64_t>(n, -limit, limit)));
    for (int i = 0; i < 20000; ++i) numerators.push_back(int32_t(rng() % (2u * uint32_t(limit) + 1)) - limit);
    for (const int32_t n : numerators) ASSERT_EQ(ExactDivisor_Divide(n, v), n / d) << n << " / " << d;
  }
}

TEST(Resample, ConstantStaysConstant) {
  struct Case {
    int sw, sh, dw, dh;
  };
  for (const Case& c : {Case{500, 500, 568, 568}, Case{568, 568, 500, 500}, Case{40, 30, 97, 13},
                        Case{1000, 1000, 500, 500}, Case{3, 3, 10, 10}})
    for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(254), uint8_t(255)}) {
      const GreyImage out = Resample(GreyImage(c.sw, c.sh, v), c.dw, c.dh);
      ASSERT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [v](uint8_t p) { return p == v; }))
          << int(v) << " at " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    }
}

TEST(Resample, CornersAreKept) {
  const GreyImage source = Noise(500, 500, 3);
  GreyImage out(568, 568);
  int w = 0, h = 0;
  ASSERT_EQ(Img_Convert500To569(source.pixels.data(), 500, 500, out.pixels.data(), out.pixels.size(), &w, &h), 0);
  ASSERT_EQ(w, 568);
  ASSERT_EQ(h, 568);
  EXPECT_EQ(out.At(0, 0), source.At(0, 0));
  EXPECT_EQ(out.At(567, 0), source.At(499, 0));
  EXPECT_EQ(out.At(0, 567), source.At(0, 499));
  EXPECT_EQ(out.At(567, 567), source.At(499, 499));
}

// A linear ramp comes out as the ramp sampled at the new positions, within
// one grey level (the a = -0.6 kernel reproduces a slope only approximately,
// about 0.02 level per level of slope, and the weights are bytes).
TEST(Resample, RampWithinOneLevel) {
  struct Case {
    int sw, sh, dw, dh;
  };
  for (const Case& c : {Case{80, 60, 91, 68}, Case{80, 60, 70, 53}, Case{80, 60, 159, 119}}) {
    GreyImage ramp(c.sw, c.sh);
    for (int y = 0; y < c.sh; ++y)
      for (int x = 0; x < c.sw; ++x) ramp.At(x, y) = uint8_t(2 * x + y);
    const GreyImage out = Resample(ramp, c.dw, c.dh);
    const double sx = double(c.sw - 1) / (c.dw - 1), sy = double(c.sh - 1) / (c.dh - 1);
    int worst = 0;
    for (int i = 0; i < c.dh; ++i)
      for (int j = 0; j < c.dw; ++j) {
        const double x = j * sx, y = i * sy;
        const bool inside = int(x) > 0 && int(x) + 2 < c.sw && int(y) >= 1 && int(y) + 2 < c.sh;
        if (!inside) continue;  // the border is nearest-neighbour
        worst = std::max(worst, int(std::abs(out.At(j, i) - (2 * x + y))));
      }
    EXPECT_LE(worst, 1) << c.dw << "x" << c.dh;
  }
}

TEST(Resample, RotationTwiceIsIdentity) {
  GreyImage img = Noise(31, 17, 5);  // odd size: the middle pixel stays
  const GreyImage original = img;
  const uint8_t first = img.pixels.front(), last = img.pixels.back();
  ASSERT_EQ(Img_ApplyRotation(img.pixels.data(), 31, 17, kRotationNone), 0);
  EXPECT_EQ(img.pixels, original.pixels);
  ASSERT_EQ(Img_ApplyRotation(img.pixels.data(), 31, 17, kRotation180), 0);
  EXPECT_EQ(img.pixels.front(), last);
  EXPECT_EQ(img.pixels.back(), first);
  EXPECT_EQ(img.At(15, 8), original.At(15, 8));
  EXPECT_EQ(img.At(3, 2), original.At(31 - 1 - 3, 17 - 1 - 2));
  Img_Rotate180(img.pixels.data(), 31, 17);
  EXPECT_EQ(img.pixels, original.pixels);
}

TEST(Resample, ThousandDpiConversions) {
  const GreyImage source = Noise(1000, 1000, 9);
  GreyImage out(kMaxImageWidth, kMaxImageHeight);
  int w = 0, h = 0;
  ASSERT_EQ(Img_Convert1000To500(source.pixels.data(), 1000, 1000, out.pixels.data(), out.pixels.size(), &w, &h), 0);
  EXPECT_EQ(w, 500);
  EXPECT_EQ(h, 500);
  ASSERT_EQ(Img_Convert1000To569(nullptr, 1000, 1000, nullptr, 0, &w, &h), 0) << "size only";
  EXPECT_EQ(w, 568);
  EXPECT_EQ(h, 568);
  w = h = -1;
  EXPECT_EQ(Img_Convert1000To500(source.pixels.data(), 1000, 999, out.pixels.data(), out.pixels.size(), &w, &h),
            kResampleRefused);
  EXPECT_EQ(Img_Convert1000To569(nullptr, 999, 1000, nullptr, 0, &w, &h), kResampleRefused);
  EXPECT_EQ(w, -1) << "a refused conversion reports no size";
}

TEST(Resample, LargestImageFitsExactly) {
  // 1600 x 1500 at 500 dpi is the largest image at 569 dpi: 1824 x 1708,
  // written into a buffer of exactly that size.
  const GreyImage source = Noise(1600, 1500, 1);
  std::vector<uint8_t> out(kMaxImageBytes);
  int w = 0, h = 0;
  ASSERT_EQ(Img_Convert500To569(source.pixels.data(), 1600, 1500, out.data(), out.size(), &w, &h), 0);
  EXPECT_EQ(w, kMaxImageWidth);
  EXPECT_EQ(h, kMaxImageHeight);
  EXPECT_EQ(out.back(), source.pixels.back());
  GreyImage back(1600, 1500);
  ASSERT_EQ(Img_Convert569To500(out.data(), w, h, back.pixels.data(), back.pixels.size(), &w, &h), 0);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1500);
}

TEST(Resample, RefusesSizesItCannotHold) {
  std::vector<uint8_t> source(size_t(1604) * 1502, 100);
  std::vector<uint8_t> out(kMaxImageBytes, 7);
  int w = -1, h = -1;
  struct Case {
    int w, h;
  };
  // Wider than 1602 or taller than 1500 at 500 dpi outgrows 1824 x 1708.
  for (const Case& c : {Case{1604, 1500}, Case{1600, 1502}, Case{0, 100}, Case{100, -5}}) {
    EXPECT_EQ(Img_Convert500To569(source.data(), c.w, c.h, out.data(), out.size(), &w, &h), kResampleRefused)
        << c.w << "x" << c.h;
    EXPECT_EQ(Img_Convert500To569(nullptr, c.w, c.h, nullptr, 0, &w, &h), kResampleRefused) << "size only";
  }
  // 569 -> 500 of a side below 5 would give a side of 0.
  EXPECT_EQ(Img_Convert569To500(source.data(), 4, 300, out.data(), out.size(), &w, &h), kResampleRefused);
  // A destination one byte short.
  EXPECT_EQ(Img_Convert500To569(source.data(), 1600, 1500, out.data(), kMaxImageBytes - 1, &w, &h), kResampleRefused);
  EXPECT_EQ(w, -1);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t p) { return p == 7; })) << "nothing written";

  const uint8_t pixel[4] = {1, 2, 3, 4};
  uint8_t small[64] = {};
  struct Resize {
    int sw, sh, dw, dh;
    size_t capacity;
  };
  for (const Resize& r : {Resize{2, 2, 1, 5, 64}, Resize{2, 2, 5, 1, 64}, Resize{2, 2, 0, 0, 64},
                          Resize{2, 2, -3, 4, 64}, Resize{0, 2, 4, 4, 64}, Resize{2, 2, 8, 8, 63}})
    EXPECT_EQ(Img_ResampleBicubic(pixel, r.sw, r.sh, small, r.capacity, r.dw, r.dh), kResampleRefused)
        << r.sw << "x" << r.sh << " -> " << r.dw << "x" << r.dh;
  EXPECT_EQ(Img_ResampleBicubic(nullptr, 2, 2, small, 64, 4, 4), kResampleRefused);
  EXPECT_EQ(Img_ResampleBicubic(pixel, 2, 2, nullptr, 64, 4, 4), kResampleRefused);
  EXPECT_EQ(Img_ResampleBicubic(pixel, 1, 1, small, 64, 8, 8), 0) << "a one-pixel source is fine";
  EXPECT_EQ(small[63], 1);
}

// Round trips of real fingerprints stay close to the original.
class RealImages : public ::testing::Test {
 protected:
  static std::vector<std::pair<std::string, GreyImage>> Load() {
    std::vector<std::pair<std::string, GreyImage>> images;
    const std::filesystem::path folder = std::filesystem::path(TG_TESTDATA_DIR) / "wsq-reference" / "input";
    for (const char* name : {"a001", "b124", "cmp00003", "cmp00009", "sample_01"}) {
      GreyImage img;
      if (Pgm_Read((folder / (std::string(name) + ".pgm")).string(), img)) images.emplace_back(name, std::move(img));
    }
    return images;
  }
};

TEST_F(RealImages, RoundTrip500To1000To500) {
  const auto images = Load();
  if (images.empty()) GTEST_SKIP() << "no test images in " << TG_TESTDATA_DIR << "/wsq-reference/input";
  double worst = 1e9;
  for (const auto& [name, img] : images) {
    const GreyImage doubled = Resample(img, 2 * img.width, 2 * img.height);
    const double psnr = Image_Psnr(img, Resample(doubled, img.width, img.height));
    worst = std::min(worst, psnr);
    // Measured 53.1 dB (sample_01) to 64.0 dB (cmp00003); holds >= 52.
    EXPECT_GE(psnr, 52.0) << name;
  }
  RecordProperty("worst_psnr_db", std::to_string(worst));
}

TEST_F(RealImages, RoundTrip500To569To500) {
  const auto images = Load();
  if (images.empty()) GTEST_SKIP() << "no test images in " << TG_TESTDATA_DIR << "/wsq-reference/input";
  std::vector<uint8_t> at569(kMaxImageBytes);
  double worst = 1e9;
  for (const auto& [name, img] : images) {
    int w = 0, h = 0;
    ASSERT_EQ(Img_Convert500To569(img.pixels.data(), img.width, img.height, at569.data(), at569.size(), &w, &h), 0);
    // Back to the original size: the 569 -> 500 size rule rounds down to a
    // multiple of 4, which some originals are not.
    GreyImage back(img.width, img.height);
    ASSERT_EQ(Img_ResampleBicubic(at569.data(), w, h, back.pixels.data(), back.pixels.size(), img.width, img.height),
              0);
    const double psnr = Image_Psnr(img, back);
    worst = std::min(worst, psnr);
    // Measured 40.4 dB (a001) to 55.2 dB (cmp00003); holds >= 40.
    EXPECT_GE(psnr, 40.0) << name;
  }
  RecordProperty("worst_psnr_db", std::to_string(worst));
}

}  // namespace
}  // namespace tg::analysis
