// The image quality on real fingerprints: every reference print must score
// above blank and noise images, at 500 and 1000 ppi.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "block_test_support.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/sim/grating.hpp"

namespace tg::analysis {
namespace {

using testing::DefaultParams;
using testing::ImageContext;

const std::string kData = TG_TESTDATA_DIR;

// The quality an acquisition or the image tools would report: 0 without a region.
int Quality(const GreyImage& image, int resolution) {
  ImageContext c(image, resolution);
  if (Img_Analyse(*c, DefaultParams(), kAnalysisModeGradient, MapSwitches{}, testing::TestScratch()) != kAnalyseOk)
    return 0;
  return c->imageQuality;
}

struct Reference {
  std::string path;
  int resolution;
};

bool Load(const Reference& r, GreyImage& image) {
  const std::string path = kData + "/" + r.path;
  return r.path.ends_with(".bmp") ? testing::ReadBmp8(path, image) : Pgm_Read(path, image);
}

const Reference kReferences[] = {
    {"wsq-reference/input/a001.pgm", 500},      {"wsq-reference/input/b124.pgm", 500},
    {"wsq-reference/input/cmp00003.pgm", 500},  {"wsq-reference/input/cmp00009.pgm", 500},
    {"wsq-reference/input/sample_01.pgm", 500}, {"synthetic/SFinGe_Test01.pgm", 500},
    {"synthetic/SFinGe_Test02.pgm", 500},       {"synthetic/SFinGe_Test03.pgm", 500},
    {"synthetic/SFinGe_Test04.pgm", 500},       {"synthetic/SFinGe_Test05.pgm", 500},
    {"prints-1000ppi/card0001_01.bmp", 1000},   {"prints-1000ppi/card0003_05.bmp", 1000},
    {"prints-1000ppi/card0004_02.bmp", 1000},
};

TEST(BlockTestdata, ReferencePrintsScoreAboveBlankAndNoise) {
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  int worstNonPrint = 0;
  for (const GreyImage& image : {sim::Blank_Render(416, 560, 200), sim::Blank_Render(416, 560, 128, 10, 1),
                                 sim::Noise_Render(416, 560, 1), sim::Noise_Render(832, 768, 2)}) {
    worstNonPrint = std::max({worstNonPrint, Quality(image, 500), Quality(image, 1000)});
  }
  EXPECT_LE(worstNonPrint, 2);
  int sum = 0;
  for (const Reference& r : kReferences) {
    GreyImage image;
    ASSERT_TRUE(Load(r, image)) << r.path;
    const int quality = Quality(image, r.resolution);
    EXPECT_GT(quality, worstNonPrint) << r.path;
    sum += quality;
  }
  EXPECT_GE(sum / int(std::size(kReferences)), 30);
}

TEST(BlockTestdata, NoiseLowersTheQualityOfARealPrint) {
  GreyImage image;
  if (!Pgm_Read(kData + "/synthetic/SFinGe_Test03.pgm", image)) GTEST_SKIP() << "no test data in " << kData;
  const int clean = Quality(image, 500);
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0.0, 60.0);
  for (uint8_t& p : image.pixels) p = uint8_t(std::clamp(p + noise(random), 0.0, 255.0));
  EXPECT_LT(Quality(image, 500), clean - 20);
}

}  // namespace
}  // namespace tg::analysis
