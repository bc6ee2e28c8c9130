// NFIQ 1 through the export as users call it, against the classes NIST's own
// NFIQ 1 gives the shared test prints: each of the 320 prints of four
// sensors (confusion table printed), the ten prints of the test data's list
// and a light print on canvases of several sizes. A print is rated on the
// whole image, so the export answers what the computation on the whole image
// answers.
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
  if (Nfiq1_Compute(image.pixels.data(), image.width, image.height, 8, kPpi, result) == nfiq1::kNfiq1Ok)
    r.whole = result.nfiqClass;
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
// whole images all get NIST's class: a print of one finger is rated whole,
// and so is a card on which the finder finds no finger; an image on which it
// finds several fingers answers 5 without a class.
TEST(Nfiq1Export, TestDataPrints) {
  struct Case {
    const char* image;
    int nistClass;  // of the whole image
    int status;     // the export's
    const char* why;
  } cases[] = {
      {"wsq-reference/input/a001", 2, QORVI_IT_TOO_MANY_FINGERS, "a four-finger slap card: several fingers found"},
      {"wsq-reference/input/b124", 3, QORVI_IT_OK, "a four-finger slap card on which no finger is found: rated whole"},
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

// The print lightened, its darkness (255 - grey) kept at (100 - light) %
// and rounded (as ImageMagick's "+level light%,100%" lightens), and centred
// on a white canvas of width x height.
GreyImage LightOnCanvas(const GreyImage& print, int light, int width, int height) {
  constexpr int kWhite = 255, kPercent = 100;
  GreyImage canvas(width, height, kWhite);
  const int left = (width - print.width) / 2, top = (height - print.height) / 2;
  for (int y = 0; y < print.height; ++y)
    for (int x = 0; x < print.width; ++x) {
      const int darkness = kWhite - print.At(x, y);
      canvas.At(left + x, top + y) = uint8_t(kWhite - (darkness * (kPercent - light) + kPercent / 2) / kPercent);
    }
  return canvas;
}

// One print, lighter and lighter, on canvases from its own size to a slap
// card's. The finder misses the lighter prints on the larger canvases; the
// export rates the whole image all the same and gets NIST's class. It
// answers no finger only when NFIQ 1 finds no foreground: NIST's NFIQ 1
// (NBIS) gives these images the classes below, and at 94 % its quality map
// is empty and it finds no minutia (class 5 by rule). The images are made by
// LightOnCanvas from fvc2002-DB1_B/101_1.
TEST(Nfiq1Export, LightPrintOnACanvas) {
  const std::array<std::pair<int, int>, 5> canvases = {
      {{388, 374}, {640, 640}, {832, 768}, {1024, 1024}, {1600, 1500}}};
  struct Case {
    int light;                     // per cent
    std::array<int, 5> nistClass;  // on each canvas
    bool foreground;               // NIST's quality map has some
  } cases[] = {
      {0, {2, 2, 2, 2, 2}, true},    // the print as it is
      {75, {2, 2, 2, 2, 2}, true},   // on 832 x 768 it answered 12
      {88, {2, 2, 2, 2, 1}, true},   // lighter still
      {90, {1, 1, 1, 1, 1}, true},   // lighter still
      {94, {5, 5, 5, 5, 5}, false},  // too light for any foreground
  };
  GreyImage print;
  if (!ReadPrint(kData + "/fvc-nfiq1/fvc2002-DB1_B/101_1.png", print)) GTEST_SKIP() << "no test data in " << kData;
  for (const Case& c : cases)
    for (size_t k = 0; k < canvases.size(); ++k) {
      const auto [width, height] = canvases[k];
      const Rating r = Rate(LightOnCanvas(print, c.light, width, height));
      const std::string name =
          std::to_string(c.light) + " % on " + std::to_string(width) + " x " + std::to_string(height);
      EXPECT_EQ(r.status, c.foreground ? QORVI_IT_OK : QORVI_IT_NO_FINGER) << name;
      EXPECT_EQ(r.exported, c.foreground ? c.nistClass[k] : 0) << name;
      EXPECT_EQ(r.whole, c.nistClass[k]) << name;
    }
  // The canvas alone: no foreground, no finger.
  for (const auto& [width, height] : canvases) {
    const Rating r = Rate(GreyImage(width, height, 255));
    EXPECT_EQ(r.status, QORVI_IT_NO_FINGER) << width << " x " << height;
    EXPECT_EQ(r.exported, 0) << width << " x " << height;
  }
}

}  // namespace
}  // namespace tg::imagetools::test
