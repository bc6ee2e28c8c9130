// The segmentation export on the real prints of the test data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "golden_items.hpp"
#include "print_files.hpp"
#include "tg/common/crc32.hpp"

namespace tg::imagetools::test {
namespace {

const std::string kData = TG_TESTDATA_DIR;

// What the segmentation answers for a print and what it leaves in the
// caller's buffer: the cut-out on success, else the whole image.
std::string SegmentationItem(const std::string& name, GreyImage img) {
  int w = 0, h = 0;
  const int status = Qorvi_ImageTool_Segmentation(img.pixels.data(), img.width, img.height, &w, &h);
  const size_t bytes = status == QORVI_IT_OK ? size_t(w) * size_t(h) : img.pixels.size();
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", unsigned(Crc32_Update(0, img.pixels.data(), bytes)));
  return name + ": status " + std::to_string(status) + ", " + std::to_string(w) + " x " + std::to_string(h) +
         ", buffer crc " + crc;
}

// Every single print of the test data (320 of four sensors, NIST's five
// synthetic ones and two single-finger cards) gives the answer and the
// cut-out pinned in golden/: images of one finger are cut out exactly as
// they always were.
TEST(PrintSets, SinglePrintsAreCutOutAsPinned) {
  std::vector<std::string> names = {"wsq-reference/input/cmp00003.pgm", "wsq-reference/input/cmp00009.pgm"};
  for (int i = 1; i <= 5; ++i) names.push_back("synthetic/SFinGe_Test0" + std::to_string(i) + ".pgm");
  for (const char* sensor : {"fvc2002-DB1_B", "fvc2002-DB3_B", "fvc2004-DB1_B", "fvc2004-DB4_B"})
    for (int finger = 101; finger <= 110; ++finger)
      for (int impression = 1; impression <= 8; ++impression)
        names.push_back("fvc-nfiq1/" + std::string(sensor) + "/" + std::to_string(finger) + "_" +
                        std::to_string(impression) + ".png");
  tg::testing::GoldenItems items;
  for (const std::string& name : names) {
    GreyImage img;
    if (!ReadPrint(kData + "/" + name, img)) GTEST_SKIP() << "no test data in " << kData;
    items.push_back(SegmentationItem(name, img));
  }
  EXPECT_TRUE(tg::testing::GoldenItems_MatchFile(
      std::string(TG_SOURCE_DIR) + "/imagetools/tests/golden/segmentation_single_prints.txt", items,
      "The segmentation export on every single print of the test data, written by print_sets_test.cpp\n"
      "(TG_GOLDEN_UPDATE=1): its status, the size it reports, and the CRC-32 of what it leaves in\n"
      "the buffer (the cut-out on success, else the whole cleaned image)."));
}

}  // namespace
}  // namespace tg::imagetools::test
