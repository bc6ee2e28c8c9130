// NFIQ 1 through the export as users call it, against the classes NIST's own
// NFIQ 1 gives the shared test prints: each of the 320 prints of four
// sensors (confusion table printed) and the ten prints of the test data's
// list. A print is rated on the whole image, so the export answers what the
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
  ASSERT_EQ(prints.size(), 320u) << "classes.csv";
  // Rows: NIST's class 1-5; columns: ours 1-5, then no class.
  std::array<std::array<int, 6>, 5> table{};
  for (const Print& p : prints) {
    GreyImage image;
    ASSERT_TRUE(ReadPrint(kData + "/" + p.file, image)) << p.file;
    const Rating r = Rate(image);
    EXPECT_EQ(r.status, QORVI_IT_OK) << p.file;
    EXPECT_EQ(r.exported, p.nistClass) << p.file << ": not NIST's class";
    EXPECT_EQ(r.exported, r.whole) << p.file << ": the export and the whole image differ";
    const bool rated = r.exported >= 1 && r.exported <= 5;
    ++table[size_t(p.nistClass - 1)][rated ? size_t(r.exported - 1) : 5];
  }
  std::printf("NIST \\ ours     1     2     3     4     5  none\n");
  for (int c = 0; c < 5; ++c) {
    std::printf("class %d     ", c + 1);
    for (int n : table[size_t(c)]) std::printf("%6d", n);
    std::printf("\n");
  }
}

// What the export answers for the ten prints of the test data's list, whose
// whole images all get NIST's class: a print of one finger is rated whole;
// an image on which the finder finds several fingers answers 5, and a card
// too large for one finger on which it finds none 12, without a class.
TEST(Nfiq1Export, TestDataPrints) {
  struct Case {
    const char* image;
    int nistClass;  // of the whole image
    int status;     // the export's
    const char* why;
  } cases[] = {
      {"wsq-reference/input/a001", 2, QORVI_IT_TOO_MANY_FINGERS, "a four-finger slap card: several fingers found"},
      {"wsq-reference/input/b124", 3, QORVI_IT_NO_FINGER, "a four-finger slap card on which no finger is found"},
      {"wsq-reference/input/cmp00003", 1, QORVI_IT_OK, "one finger"},
      {"wsq-reference/input/cmp00009", 1, QORVI_IT_OK, "one finger"},
      {"wsq-reference/input/sample_01", 1, QORVI_IT_TOO_MANY_FINGERS, "two fingers found"},
      {"synthetic/SFinGe_Test01", 1, QORVI_IT_OK, "one finger"},
      {"synthetic/SFinGe_Test02", 1, QORVI_IT_OK, "one finger"},
      {"synthetic/SFinGe_Test03", 2, QORVI_IT_OK, "one finger"},
      {"synthetic/SFinGe_Test04", 2, QORVI_IT_OK, "one finger"},
      {"synthetic/SFinGe_Test05", 2, QORVI_IT_OK, "one finger"},
  };
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  for (const Case& c : cases) {
    GreyImage image;
    ASSERT_TRUE(ReadPrint(kData + "/" + c.image + ".pgm", image)) << c.image;
    const Rating r = Rate(image);
    EXPECT_EQ(r.status, c.status) << c.image << " (" << c.why << ")";
    EXPECT_EQ(r.exported, c.status == QORVI_IT_OK ? c.nistClass : 0) << c.image << " (" << c.why << ")";
    EXPECT_EQ(r.whole, c.nistClass) << c.image;
  }
}

}  // namespace
}  // namespace tg::imagetools::test
