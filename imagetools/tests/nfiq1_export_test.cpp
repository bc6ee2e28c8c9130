// NFIQ 1 through the export as users call it, against the classes NIST's own
// NFIQ 1 gives the shared test prints: the 320 prints of four sensors
// (confusion table printed) and the ten prints of the test data's list. A
// single print is rated on the whole image, so the export answers what the
// computation on the whole image answers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "print_files.hpp"
#include "tg/imagetools/nfiq1.hpp"

namespace tg::imagetools::test {
namespace {

const std::string kData = TG_TESTDATA_DIR;
constexpr int kPpi = 500;

struct Print {
  std::string file;
  int nistClass = 0;
};

std::vector<Print> FvcPrints() {
  std::vector<Print> prints;
  std::ifstream csv(kData + "/fvc-nfiq1/classes.csv");
  std::string line;
  std::getline(csv, line);  // set,image,class
  while (std::getline(csv, line)) {
    std::stringstream fields(line);
    std::string set, image, nistClass;
    std::getline(fields, set, ',');
    std::getline(fields, image, ',');
    std::getline(fields, nistClass, ',');
    prints.push_back({"fvc-nfiq1/" + set + "/" + image + ".png", std::atoi(nistClass.c_str())});
  }
  return prints;
}

// The export's answer and the whole image's class.
struct Rating {
  int status = -1, exported = -1, whole = -1;
};

Rating Rate(const GreyImage& image) {
  Rating r;
  GreyImage copy = image;  // the export takes a writable image
  r.status = Qorvi_ImageTool_EvaluateNISTQuality(copy.pixels.data(), copy.width, copy.height, kPpi, &r.exported);
  nfiq1::Result result;
  if (Nfiq1_Compute(image.pixels.data(), image.width, image.height, 8, kPpi, result)) r.whole = result.nfiqClass;
  return r;
}

TEST(Nfiq1Export, ClassesOfFourSensorsAreNists) {
  const std::vector<Print> prints = FvcPrints();
  if (prints.empty()) GTEST_SKIP() << "no test data in " << kData;
  // Rows: NIST's class 1-5; columns: ours 1-5, then no class.
  std::array<std::array<int, 6>, 5> table{};
  int equal = 0, withinOne = 0;
  for (const Print& p : prints) {
    GreyImage image;
    ASSERT_TRUE(ReadPrint(kData + "/" + p.file, image)) << p.file;
    const Rating r = Rate(image);
    EXPECT_EQ(r.status, QORVI_IT_OK) << p.file;
    EXPECT_EQ(r.exported, r.whole) << p.file << ": the export and the whole image differ";
    const bool rated = r.exported >= 1 && r.exported <= 5;
    ++table[size_t(p.nistClass - 1)][rated ? size_t(r.exported - 1) : 5];
    equal += r.exported == p.nistClass ? 1 : 0;
    withinOne += rated && std::abs(r.exported - p.nistClass) <= 1 ? 1 : 0;
  }
  std::printf("NIST \\ ours     1     2     3     4     5  none\n");
  for (int c = 0; c < 5; ++c) {
    std::printf("class %d     ", c + 1);
    for (int n : table[size_t(c)]) std::printf("%6d", n);
    std::printf("\n");
  }
  const double n = double(prints.size());
  std::printf("NIST's class %d of %zu (%.1f %%), within one %d (%.1f %%)\n", equal, prints.size(), 100 * equal / n,
              withinOne, 100 * withinOne / n);
  EXPECT_GE(equal, 0.90 * n);
  EXPECT_GE(withinOne, 0.99 * n);
}

// The single prints agree with NIST; the three cards of several fingers get
// the export's answers for them: several fingers, or none found on a card
// too large for one finger.
TEST(Nfiq1Export, TestDataPrints) {
  struct Case {
    const char* image;
    int nistClass;
    int status;  // the export's
  } cases[] = {
      {"wsq-reference/input/a001", 2, QORVI_IT_TOO_MANY_FINGERS},  // a four-finger slap card
      {"wsq-reference/input/b124", 3, QORVI_IT_NO_FINGER},         // a four-finger slap card
      {"wsq-reference/input/cmp00003", 1, QORVI_IT_OK},
      {"wsq-reference/input/cmp00009", 1, QORVI_IT_OK},
      {"wsq-reference/input/sample_01", 1, QORVI_IT_TOO_MANY_FINGERS},  // two fingers
      {"synthetic/SFinGe_Test01", 1, QORVI_IT_OK},
      {"synthetic/SFinGe_Test02", 1, QORVI_IT_OK},
      {"synthetic/SFinGe_Test03", 2, QORVI_IT_OK},
      {"synthetic/SFinGe_Test04", 2, QORVI_IT_OK},
      {"synthetic/SFinGe_Test05", 2, QORVI_IT_OK},
  };
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  int equal = 0;
  std::printf("%-30s %5s %7s %6s %6s\n", "image", "NIST", "status", "class", "whole");
  for (const Case& c : cases) {
    GreyImage image;
    ASSERT_TRUE(ReadPrint(kData + "/" + c.image + ".pgm", image)) << c.image;
    const Rating r = Rate(image);
    std::printf("%-30s %5d %7d %6d %6d\n", c.image, c.nistClass, r.status, r.exported, r.whole);
    EXPECT_EQ(r.status, c.status) << c.image;
    EXPECT_EQ(r.exported, c.status == QORVI_IT_OK ? c.nistClass : 0) << c.image;
    EXPECT_EQ(r.whole, c.nistClass) << c.image;
    equal += r.exported == c.nistClass ? 1 : 0;
  }
  std::printf("NIST's class through the export: %d of %zu\n", equal, std::size(cases));
}

}  // namespace
}  // namespace tg::imagetools::test
