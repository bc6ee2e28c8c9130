// The extraction on the real 500 ppi prints of the shared test data: counts
// in a plausible range, and the same minutiae when the print is shifted by a
// few pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extraction_test_support.hpp"

namespace tg::extraction {
namespace {

using testing::Rig;
using testing::TruthPoint;

const std::string kData = TG_TESTDATA_DIR;

// Single-finger prints, shifted in the stability check. a001 is a card with
// several fingers and printed text: which part the block analysis takes for
// the finger changes with a shift. sample_01 is the largest image there is
// (1824 x 1708 at 569 dpi), slow under the sanitizers. Both only take part in
// the count check.
const char* const kSingleFingers[] = {
    "wsq-reference/input/b124.pgm", "wsq-reference/input/cmp00003.pgm", "wsq-reference/input/cmp00009.pgm",
    "synthetic/SFinGe_Test01.pgm",  "synthetic/SFinGe_Test02.pgm",      "synthetic/SFinGe_Test03.pgm",
    "synthetic/SFinGe_Test04.pgm",  "synthetic/SFinGe_Test05.pgm",
};
const char* const kCountOnly[] = {"wsq-reference/input/a001.pgm", "wsq-reference/input/sample_01.pgm"};

GreyImage Load(const std::string& name) {
  GreyImage image;
  if (!Pgm_Read(kData + "/" + name, image)) ADD_FAILURE() << "cannot read " << name;
  return image;
}

// The print moved by (dx, dy) pixels (right, down), the edge rows and columns repeated.
GreyImage Shift(const GreyImage& in, int dx, int dy) {
  GreyImage out(in.width, in.height);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      out.At(x, y) = in.At(std::clamp(x - dx, 0, in.width - 1), std::clamp(y - dy, 0, in.height - 1));
  return out;
}

class Testdata : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  }
  std::vector<TruthPoint> Extract(const GreyImage& image) {
    rig->Load(image, 500);
    EXPECT_EQ(rig->Extract(), kExtractOk);
    return testing::AsPoints(rig->Minutiae());
  }
  std::unique_ptr<Rig> rig = std::make_unique<Rig>();
};

// Every print yields a full set of minutiae. Measured: a001 33, b124 80
// (capped), SFinGe 58-80, the other reference prints 80.
TEST_F(Testdata, CountsArePlausible) {
  std::vector<std::string> names(std::begin(kSingleFingers), std::end(kSingleFingers));
  names.insert(names.end(), std::begin(kCountOnly), std::end(kCountOnly));
  for (const std::string& name : names) {
    const size_t count = Extract(Load(name)).size();
    EXPECT_GE(count, 25u) << name;
    EXPECT_LE(count, 80u) << name;
  }
}

// Shifted by 5 pixels, a print gives the same minutiae moved by the
// shift: the share of the shifted extraction found again within 8 pixels and
// 30 degrees. Measured: 0.82-0.99 on all but b124 (a poor print, NFIQ 3),
// which keeps about half; 0.87 over all shifts and prints.
TEST_F(Testdata, MinutiaeStayWhenThePrintIsShifted) {
  int kept = 0, total = 0;
  for (const char* name : kSingleFingers) {
    const GreyImage image = Load(name);
    const std::vector<TruthPoint> base = Extract(image);
    const double sx = double(rig->current->width - 1) / (image.width - 1);
    const double sy = double(rig->current->height - 1) / (image.height - 1);
    for (const auto& [dx, dy] : {std::pair{4, -3}, std::pair{-2, 5}}) {
      std::vector<TruthPoint> moved = Extract(Shift(image, dx, dy));
      // Back to the unshifted frame (rows count from the bottom).
      for (TruthPoint& p : moved) p.x -= dx * sx, p.y += dy * sy;
      const int again = int(testing::PairUp(moved, base).size());
      EXPECT_GE(again, 0.4 * moved.size()) << name << " " << dx << "," << dy;
      kept += again;
      total += int(moved.size());
    }
  }
  std::printf("%d of %d minutiae of the shifted prints found again (%.2f)\n", kept, total, double(kept) / total);
  EXPECT_GE(kept, 0.8 * total);
}

}  // namespace
}  // namespace tg::extraction
