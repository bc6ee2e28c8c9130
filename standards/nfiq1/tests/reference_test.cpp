// NFIQ 1 of the shared test prints against NIST's own NFIQ 1 (NBIS release
// 5.0, run outside this project on the same files): every feature, the
// quality zones' block counts, the winning output and the class. The table
// is printed; a failure names the print and its first differing item.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

const std::string kData = TG_TESTDATA_DIR;

// What NIST's tool reports for a print at 500 ppi.
struct Reference {
  const char* image;
  int foreground, minutiae;
  std::array<int, kReliabilityLevels> reliable;
  std::array<int, kQualityZones> zoneBlocks;  // quality map blocks of value 1 to 4
  double topOutput;                           // printed by NIST's tool to 4 decimals
  int nistClass;
};

constexpr Reference kReferences[] = {
    {"wsq-reference/input/a001", 11295, 478, {71, 71, 69, 56, 20}, {3262, 3315, 2207, 2511}, 0.4222, 2},
    {"wsq-reference/input/b124", 22464, 1404, {100, 98, 98, 72, 13}, {1751, 11504, 5029, 4180}, 0.3418, 3},
    {"wsq-reference/input/cmp00003", 4586, 195, {80, 70, 24, 0, 0}, {574, 1124, 827, 2061}, 0.7528, 1},
    {"wsq-reference/input/cmp00009", 3849, 183, {66, 66, 62, 34, 1}, {426, 603, 1103, 1717}, 0.3793, 1},
    {"wsq-reference/input/sample_01", 3349, 157, {90, 90, 77, 11, 0}, {99, 665, 377, 2208}, 0.6869, 1},
    {"synthetic/SFinGe_Test01", 2938, 72, {56, 56, 56, 20, 0}, {158, 288, 126, 2366}, 0.6926, 1},
    {"synthetic/SFinGe_Test02", 3044, 82, {66, 66, 66, 38, 0}, {162, 288, 109, 2485}, 0.8681, 1},
    {"synthetic/SFinGe_Test03", 3044, 78, {55, 55, 55, 55, 53}, {170, 274, 115, 2485}, 0.8309, 2},
    {"synthetic/SFinGe_Test04", 3169, 117, {68, 68, 68, 67, 65}, {194, 293, 293, 2389}, 0.9024, 2},
    {"synthetic/SFinGe_Test05", 3162, 63, {52, 52, 52, 52, 39}, {210, 257, 174, 2521}, 0.5676, 2},
};

// The first item where the result differs from NIST's, or empty.
std::string FirstDifference(const Reference& r, const Result& got) {
  const Features& f = got.features;
  char text[128];
  auto differs = [&](const char* item, double nist, double ours) {
    std::snprintf(text, sizeof text, "%s: NIST %g, ours %g", item, nist, ours);
    return std::string(text);
  };
  if (f.foregroundBlocks != float(r.foreground)) return differs("foreground", r.foreground, f.foregroundBlocks);
  if (f.minutiae != float(r.minutiae)) return differs("minutiae", r.minutiae, f.minutiae);
  for (int i = 0; i < kReliabilityLevels; ++i)
    if (f.reliable[size_t(i)] != float(r.reliable[size_t(i)]))
      return differs(("reliable > " + std::to_string(kReliabilityAbove[size_t(i)])).c_str(), r.reliable[size_t(i)],
                     f.reliable[size_t(i)]);
  for (int z = 0; z < kQualityZones; ++z) {
    const float share = float(r.zoneBlocks[size_t(z)]) / float(r.foreground);
    if (f.zoneShare[size_t(z)] != share)
      return differs(("zone " + std::to_string(z + 1) + " share").c_str(), share, f.zoneShare[size_t(z)]);
  }
  const float top = got.outputs[size_t(got.nfiqClass - 1)];
  if (std::fabs(top - r.topOutput) > 0.5e-4) return differs("top output", r.topOutput, top);
  if (got.nfiqClass != r.nistClass) return differs("class", r.nistClass, got.nfiqClass);
  return {};
}

TEST(Nfiq1Reference, FeaturesAndClassesAreNists) {
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  EnginePtr engine = Nfiq1_NewEngine();
  ASSERT_TRUE(engine);
  std::printf("%-30s %5s %5s   foreground minutiae  >0.5 >0.6 >0.7 >0.8 >0.9   zone1 zone2 zone3 zone4\n", "image",
              "NIST", "ours");
  for (const Reference& r : kReferences) {
    GreyImage image;
    ASSERT_TRUE(Pgm_Read(kData + "/" + r.image + ".pgm", image)) << r.image;
    Result result;
    ASSERT_EQ(Nfiq1_Compute(*engine, image.pixels.data(), image.width, image.height, 8, 500, result), kNfiq1Ok)
        << r.image;
    const Features& f = result.features;
    std::printf("%-30s %5d %5d   %10.0f %8.0f  %4.0f %4.0f %4.0f %4.0f %4.0f   %5.3f %5.3f %5.3f %5.3f\n", r.image,
                r.nistClass, result.nfiqClass, f.foregroundBlocks, f.minutiae, f.reliable[0], f.reliable[1],
                f.reliable[2], f.reliable[3], f.reliable[4], f.zoneShare[0], f.zoneShare[1], f.zoneShare[2],
                f.zoneShare[3]);
    EXPECT_EQ(FirstDifference(r, result), "") << r.image;
  }
}

}  // namespace
}  // namespace tg::nfiq1
