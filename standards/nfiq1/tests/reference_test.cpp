// NFIQ 1 classes of the shared test prints against the classes NIST's own
// NFIQ 1 gives them (listed with the test data): each within one class, and
// at least seven of the ten equal. The agreement table is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

const std::string kData = TG_TESTDATA_DIR;

struct Reference {
  const char* image;
  int nistClass;
};

// NIST's classes at 500 ppi, from the test data's description.
constexpr Reference kReferences[] = {
    {"wsq-reference/input/a001", 2},     {"wsq-reference/input/b124", 3},      {"wsq-reference/input/cmp00003", 1},
    {"wsq-reference/input/cmp00009", 1}, {"wsq-reference/input/sample_01", 1}, {"synthetic/SFinGe_Test01", 1},
    {"synthetic/SFinGe_Test02", 1},      {"synthetic/SFinGe_Test03", 2},       {"synthetic/SFinGe_Test04", 2},
    {"synthetic/SFinGe_Test05", 2},
};

constexpr int kEqualAtLeast = 7;

TEST(Nfiq1Reference, ClassesAgreeWithNist) {
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  EnginePtr engine = Nfiq1_NewEngine();
  ASSERT_TRUE(engine);
  int equal = 0;
  std::printf("%-30s %5s %5s %5s   foreground minutiae  >0.5 >0.6 >0.75 >0.8 >0.9   zone1 zone2 zone3 zone4\n", "image",
              "NIST", "ours", "diff");
  for (const Reference& r : kReferences) {
    GreyImage image;
    ASSERT_TRUE(Pgm_Read(kData + "/" + r.image + ".pgm", image)) << r.image;
    Result result;
    ASSERT_EQ(Nfiq1_Compute(*engine, image.pixels.data(), image.width, image.height, 8, 500, result), kNfiq1Ok)
        << r.image;
    const int diff = result.nfiqClass - r.nistClass;
    const Features& f = result.features;
    std::printf("%-30s %5d %5d %+5d   %10.0f %8.0f  %4.0f %4.0f %5.0f %4.0f %4.0f   %5.2f %5.2f %5.2f %5.2f\n", r.image,
                r.nistClass, result.nfiqClass, diff, f.foregroundBlocks, f.minutiae, f.reliable[0], f.reliable[1],
                f.reliable[2], f.reliable[3], f.reliable[4], f.zoneShare[0], f.zoneShare[1], f.zoneShare[2],
                f.zoneShare[3]);
    EXPECT_LE(std::abs(diff), 1) << r.image << ": NIST " << r.nistClass << ", ours " << result.nfiqClass;
    equal += diff == 0 ? 1 : 0;
  }
  std::printf("equal on %d of %zu\n", equal, std::size(kReferences));
  EXPECT_GE(equal, kEqualAtLeast);
}

}  // namespace
}  // namespace tg::nfiq1
