// The segmentation export on the real prints of the test data: four prints
// of one sensor laid side by side on one platen, their edges from 8 mm apart
// down to touching, and every single print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "golden_items.hpp"
#include "print_files.hpp"
#include "tg/common/crc32.hpp"

namespace tg::imagetools::test {
namespace {

const std::string kData = TG_TESTDATA_DIR;
constexpr int kPpi = 500;
constexpr double kMmPerInch = 25.4;
constexpr int kWhite = 255;

// ---- one print: its level and where its ridges lie ----

// The grey of the print's background: the level that nine pixels in ten
// do not pass.
int BackgroundLevel(const GreyImage& p) {
  std::vector<uint8_t> v = p.pixels;
  const size_t k = v.size() * 9 / 10;
  std::nth_element(v.begin(), v.begin() + ptrdiff_t(k), v.end());
  return std::max<int>(1, v[k]);
}

// The print as it shows on a white platen: every grey scaled so that the
// background level becomes white, and the image's outer pixels fading into
// white, so that no edge of the image shows.
GreyImage OnWhite(const GreyImage& p) {
  constexpr int kFade = 16;  // pixels
  const int bg = BackgroundLevel(p);
  GreyImage out(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const int grey = std::min(kWhite, p.At(x, y) * kWhite / bg);
      const int weight = std::min({x, y, p.width - 1 - x, p.height - 1 - y, kFade});
      out.At(x, y) = uint8_t((grey * weight + kWhite * (kFade - weight)) / kFade);
    }
  return out;
}

// Columns of the print's ridges, first and last: a column holds ridge when
// enough of its pixels differ strongly from the pixel half a ridge period
// away (across or along the column), which the smooth background never
// does; specks away from the print (a run of ridge columns broken by a wide
// blank) are left out: the widest run wins.
struct Span {
  int first = 0, last = -1;
  int Width() const { return last - first + 1; }
};

Span RidgeColumns(const GreyImage& img) {
  constexpr int kHalfPeriod = 4;      // pixels: ridges lie about 9 apart at 500 ppi
  constexpr int kRidgeContrast = 64;  // grey levels
  constexpr int kMinRidgePixels = 8;  // in one column; fewer are specks
  constexpr int kMaxBlank = 20;       // columns a print's run may skip
  std::vector<bool> ridge(size_t(img.width), false);
  for (int x = 0; x + kHalfPeriod < img.width; ++x) {
    int n = 0;
    for (int y = 0; y + kHalfPeriod < img.height; ++y) {
      const int g = img.At(x, y);
      n +=
          std::max(std::abs(g - img.At(x + kHalfPeriod, y)), std::abs(g - img.At(x, y + kHalfPeriod))) > kRidgeContrast;
    }
    ridge[size_t(x)] = n >= kMinRidgePixels;
  }
  Span best, run;
  int blank = kMaxBlank + 1;
  for (int x = 0; x < img.width; ++x) {
    if (!ridge[size_t(x)]) {
      ++blank;
      continue;
    }
    if (blank > kMaxBlank) run = Span{x, x};
    run.last = x;
    blank = 0;
    if (run.Width() > best.Width()) best = run;
  }
  return best;
}

// ---- several prints on one platen ----

int MmToPixels(double mm) { return int(mm * kPpi / kMmPerInch + 0.5); }

// The prints side by side on a white platen, gapMm between the ridges of
// neighbours (0: touching), their tops aligned. Where two images overlap the
// darker pixel shows, as where two fingers press one platen.
GreyImage LaidSideBySide(const std::vector<GreyImage>& prints, double gapMm) {
  std::vector<GreyImage> shown;
  std::vector<Span> spans;
  int height = 0;
  for (const GreyImage& p : prints) {
    shown.push_back(OnWhite(p));
    spans.push_back(RidgeColumns(shown.back()));
    height = std::max(height, p.height);
  }
  // Left edge of each image on the platen: each image's ridges start gap
  // pixels after its left neighbour's end, and the leftmost image at 0.
  const int gap = MmToPixels(gapMm);
  std::vector<int> left(prints.size(), 0);
  for (size_t i = 1; i < prints.size(); ++i) left[i] = left[i - 1] + spans[i - 1].last + 1 + gap - spans[i].first;
  const int shift = *std::min_element(left.begin(), left.end());
  int width = 0;
  for (size_t i = 0; i < prints.size(); ++i) {
    left[i] -= shift;
    width = std::max(width, left[i] + prints[i].width);
  }
  GreyImage platen(width, height, kWhite);
  for (size_t i = 0; i < shown.size(); ++i) {
    const GreyImage& p = shown[i];
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        uint8_t& dst = platen.At(left[i] + x, y);
        dst = std::min(dst, p.At(x, y));
      }
  }
  return platen;
}

std::string PrintFile(const std::string& set, int finger, int impression) {
  return kData + "/fvc-nfiq1/" + set + "/" + std::to_string(finger) + "_" + std::to_string(impression) + ".png";
}

// Four prints of four fingers of one sensor, one impression each.
struct PrintSet {
  const char* sensor;
  int firstFinger;
  int impression;
};

const PrintSet kSets[] = {
    {"fvc2002-DB1_B", 101, 1}, {"fvc2002-DB1_B", 105, 2}, {"fvc2002-DB1_B", 107, 3},
    {"fvc2002-DB3_B", 101, 1}, {"fvc2002-DB3_B", 105, 2}, {"fvc2004-DB1_B", 101, 1},
    {"fvc2004-DB1_B", 105, 2}, {"fvc2004-DB4_B", 101, 1}, {"fvc2004-DB4_B", 105, 2},
};
const double kGapsMm[] = {8, 5, 3, 2, 1, 0};

bool ReadSet(const PrintSet& s, std::vector<GreyImage>& prints) {
  prints.assign(4, GreyImage());
  for (int i = 0; i < 4; ++i)
    if (!ReadPrint(PrintFile(s.sensor, s.firstFinger + i, s.impression), prints[size_t(i)])) return false;
  return true;
}

// Four prints of one sensor side by side, from 8 mm apart to touching: the
// segmentation answers more than one finger for every image (the cleaning
// keeps one finger's outline, so the fingers must be counted before it),
// leaves the sizes alone, and leaves the cleaned image in the buffer, as it
// does for an image without a finger.
TEST(PrintSets, FourPrintsSideBySideAreMoreThanOneFinger) {
  for (const PrintSet& s : kSets) {
    std::vector<GreyImage> prints;
    if (!ReadSet(s, prints)) GTEST_SKIP() << "no test data in " << kData;
    for (double gap : kGapsMm) {
      const std::string name = std::string(s.sensor) + " from " + std::to_string(s.firstFinger) + ", " +
                               std::to_string(int(gap)) + " mm apart";
      const GreyImage platen = LaidSideBySide(prints, gap);
      GreyImage cleaned = platen;
      ASSERT_EQ(Qorvi_ImageTool_Clean(cleaned.pixels.data(), cleaned.width, cleaned.height), QORVI_IT_OK) << name;
      GreyImage work = platen;
      int w = -7, h = -7;
      EXPECT_EQ(Qorvi_ImageTool_Segmentation(work.pixels.data(), work.width, work.height, &w, &h),
                QORVI_IT_TOO_MANY_FINGERS)
          << name;
      EXPECT_EQ(w, -7) << name;
      EXPECT_EQ(h, -7) << name;
      EXPECT_TRUE(work.pixels == cleaned.pixels) << name << ": the buffer does not hold the cleaned image";
    }
  }
}

// ---- single prints ----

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
