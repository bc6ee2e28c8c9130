// Pinned results of the ridge preparation and the resampling. Every output of
// Ext_Prepare (the prepared image, the scratch image it leaves, the grid,
// region and block maps, the direction histograms, the means and flags, the
// work copy's analysis and the filter-bank parameters) and every
// conversion between the working resolutions is written as readable items
// into the data files in golden/, on generator prints, noise and the shared
// test prints. The fast loops of these stages (local median, Gabor filters,
// direction responses, bicubic rows) may be reworked freely as long as these
// items stay as they are.
//
// The comparison is exact: these stages work in integers and fixed float
// operations, so one grey level anywhere is a change. Whole images would not
// fit the data files, so an image is pinned by the sums of its tiles and by
// one small region pixel for pixel; block maps by their row sums. A failure
// names the first item that differs ("cut500 gradient prepared tiles row 7:
// ...") and how many differ. TG_GOLDEN_UPDATE=1 writes the files again, for
// results that are meant to change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "enhance_test_support.hpp"
#include "golden_items.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/enhance_prepare.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/analysis/resolution.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::analysis {
namespace {

using testing::Contexts;
using testing::DefaultParams;
using tg::testing::Golden_Float;
using tg::testing::Golden_Row;
using tg::testing::GoldenItems;

const std::string kData = TG_TESTDATA_DIR;
const std::string kGoldenDir = std::string(TG_SOURCE_DIR) + "/analysis/tests/golden/";

::testing::AssertionResult MatchesFile(const std::string& name, const GoldenItems& items) {
  return tg::testing::GoldenItems_MatchFile(
      kGoldenDir + name, items,
      "Results of the ridge preparation and the resampling, written by enhance_golden_test.cpp\n"
      "(TG_GOLDEN_UPDATE=1). Images: sums of tiles by rows of tiles, and one region pixel for\n"
      "pixel; block maps: sums of block rows and of what lies past the grid.");
}

// ---- items ----

// Sums of tile x tile squares of an image (bottom row first, so tile row 0
// is at the bottom), a line per row of tiles.
void AddTiles(GoldenItems& items, const std::string& label, const uint8_t* image, int w, int h, int tile) {
  const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
  items.push_back(label + " " + std::to_string(w) + " x " + std::to_string(h) + " in tiles of " + std::to_string(tile));
  std::vector<int64_t> sums(static_cast<size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = r * tile; y < std::min(h, (r + 1) * tile); ++y)
      for (int x = 0; x < w; ++x) sums[size_t(x / tile)] += image[size_t(y) * size_t(w) + size_t(x)];
    items.push_back(Golden_Row(label + " tiles row " + std::to_string(r), sums.data(), sums.size()));
  }
}

// The pixels of the 8 x 8 square at the centre (or the whole image when it
// is smaller), a line per row.
void AddCentre(GoldenItems& items, const std::string& label, const uint8_t* image, int w, int h) {
  const int side = 8, x0 = std::max(0, w / 2 - side / 2), y0 = std::max(0, h / 2 - side / 2);
  for (int y = y0; y < std::min(h, y0 + side); ++y)
    items.push_back(Golden_Row(label + " pixels " + std::to_string(x0) + ".. row " + std::to_string(y),
                               image + size_t(y) * size_t(w) + size_t(x0), size_t(std::min(side, w - x0))));
}

// Grid, region, means and flags; then, in full, the six block maps by row
// sums (past the grid: the sum of the rest of the map), the row extents
// and the direction histograms by direction; otherwise their totals only.
void AddAnalysis(GoldenItems& items, const std::string& label, const FingerWorkContext& c, bool full) {
  const int scalars[] = {c.blockSize,       c.marginX,          c.marginY,
                         c.blockCols,       c.blockRows,        c.firstRow,
                         c.lastRow,         int(c.regionArea),  c.regionThreshold,
                         c.meanEnergy,      c.meanCoherence,    c.meanRidge,
                         c.imageQuality,    int(c.energyValid), int(c.coherenceValid),
                         int(c.ridgeValid), c.qualityValid,     int(c.orientationSmoothed)};
  items.push_back(Golden_Row(label + " grid, region, means, flags", scalars, std::size(scalars)));
  const std::pair<const char*, const uint8_t*> maps[] = {
      {"orientation", c.orientationMap}, {"energy", c.energyMap},
      {"coherence", c.coherenceMap},     {"ridge", c.ridgeMap},
      {"quality", c.qualityMap},         {"consistency", c.consistencyMap}};
  const size_t grid = size_t(c.blockCols) * c.blockRows;
  std::vector<int64_t> rows;
  for (const auto& [name, map] : maps) {
    rows.clear();
    for (int r = 0; r < c.blockRows; ++r) {
      int64_t sum = 0;
      for (int k = 0; k < c.blockCols; ++k) sum += map[size_t(r) * c.blockCols + size_t(k)];
      rows.push_back(sum);
    }
    int64_t past = 0, total = 0;
    for (size_t i = 0; i < kBlockMapBytes; ++i) (i < grid ? total : past) += map[i];
    if (full) {
      rows.push_back(past);
      items.push_back(Golden_Row(label + " " + name + " map rows, past", rows.data(), rows.size()));
    } else {
      const int64_t totals[] = {total, past};
      items.push_back(Golden_Row(label + " " + name + " map total, past", totals, 2));
    }
  }
  int64_t directions[kDirections] = {};
  for (size_t b = 0; b < kMaxBlocks; ++b)
    for (int d = 0; d < kDirections; ++d) directions[d] += c.directionHistograms[b][d];
  if (full) {
    // The extents of the region's rows, then the sum of the rest.
    std::vector<int64_t> extents;
    int64_t rest = 0;
    for (size_t i = 0; i < kRowExtentsBytes; ++i)
      if (int(i / 2) >= c.firstRow && int(i / 2) <= c.lastRow)
        extents.push_back(c.rowExtents[i]);
      else
        rest += c.rowExtents[i];
    extents.push_back(rest);
    items.push_back(Golden_Row(label + " row extents from row " + std::to_string(c.firstRow) + ", rest", extents.data(),
                               extents.size()));
    items.push_back(Golden_Row(label + " histograms by direction", directions, kDirections));
  } else {
    int64_t extents = 0, histograms = 0;
    for (size_t i = 0; i < kRowExtentsBytes; ++i) extents += c.rowExtents[i];
    for (int64_t d : directions) histograms += d;
    const int64_t totals[] = {extents, histograms};
    items.push_back(Golden_Row(label + " row extents, histograms total", totals, 2));
  }
}

// The filter-bank parameters, filterLowestFrequency to reserved124, by name.
void AddBankParams(GoldenItems& items, const std::string& label, const AnalysisParams& p) {
  int32_t reserved88[2];
  std::memcpy(reserved88, p.reserved88, sizeof reserved88);
  items.push_back(label + " bank: lowest " + Golden_Float(p.filterLowestFrequency) + " step " +
                  Golden_Float(p.filterFrequencyStep) + " r84 " + Golden_Float(p.reserved84) + " r88 " +
                  std::to_string(reserved88[0]) + " " + std::to_string(reserved88[1]) + " weightScale " +
                  Golden_Float(p.filterWeightScale) + " poor " + Golden_Float(p.poorBlockDivisor) + " good " +
                  Golden_Float(p.goodBlockDivisorAdd) + " gaussian " + Golden_Float(p.gaussianWidthNumerator) +
                  " r112 " + Golden_Float(p.reserved112) + " zeroMean " + std::to_string(p.zeroMeanEvenKernels) +
                  " sign " + std::to_string(p.filterSign) + " r124 " + Golden_Float(p.reserved124));
}

void AddPrepared(GoldenItems& items, const std::string& label, int status, const Contexts& c,
                 const AnalysisParams& params) {
  const FingerWorkContext& cur = *c.current;
  const FingerWorkContext& work = *c.work;
  items.push_back(label + ": status " + std::to_string(status));
  AddTiles(items, label + " prepared", cur.image, cur.width, cur.height, 32);
  AddCentre(items, label + " prepared", cur.image, cur.width, cur.height);
  AddAnalysis(items, label, cur, true);
  AddTiles(items, label + " work image", work.image, cur.width, cur.height, 128);
  AddAnalysis(items, label + " work", work, false);
  AddBankParams(items, label, params);
}

// ---- images ----

// A top-row-first image stored bottom row first, as the SDK holds it.
std::vector<uint8_t> Stored(const GreyImage& image) {
  std::vector<uint8_t> out(image.pixels.size());
  for (int y = 0; y < image.height; ++y)
    std::memcpy(out.data() + size_t(image.height - 1 - y) * image.width, image.Row(y), size_t(image.width));
  return out;
}

GreyImage Noise(int w, int h, unsigned seed) {
  GreyImage image(w, h);
  std::mt19937 rng(seed);
  for (auto& p : image.pixels) p = uint8_t(rng());
  return image;
}

struct PrintCase {
  const char* name;
  uint64_t seed;
  double ppi;
  double noise;
  double rotation;
  double offsetXMm;
  double contactScale;
  bool cut;
};

GreyImage RenderPrint(const PrintCase& p) {
  sim::ImpressionParams impression;
  impression.ppi = p.ppi;
  if (p.ppi == 1000.0) impression.width = impression.height = 1000;
  impression.noiseSigma = p.noise;
  impression.rotation = p.rotation;
  impression.offsetXMm = p.offsetXMm;
  impression.contactScale = p.contactScale;
  impression.cut = p.cut;
  impression.cutAngle = 0.7;
  impression.cutOffsetMm = 2.0;
  return sim::Print_Render(sim::Finger_Create({.seed = p.seed}), impression).image;
}

// The SDK's conversion of a capture to 569 dpi: 1000 x 1000 by the 1000 dpi
// conversion, everything else by the 500 dpi one. Returns the status.
int To569(const GreyImage& image, int resolution, std::vector<uint8_t>& out, int& w, int& h) {
  const std::vector<uint8_t> stored = Stored(image);
  out.assign(kMaxImageBytes, 0);
  return resolution == kDpi1000
             ? Img_Convert1000To569(stored.data(), image.width, image.height, out.data(), out.size(), &w, &h)
             : Img_Convert500To569(stored.data(), image.width, image.height, out.data(), out.size(), &w, &h);
}

// ---- the preparation runner ----

// Prepares images in turn with one state and one parameter block, as the
// SDK does (so the bank is rebuilt when the width changes and reused when it
// does not), each in fresh contexts so that no case depends on the ones
// before it.
struct Preparer {
  std::unique_ptr<EnhanceState> state = std::make_unique<EnhanceState>();
  AnalysisParams params = DefaultParams();

  void Run(GoldenItems& items, const std::string& label, const uint8_t* image569, int w, int h, int mode) {
    Contexts c;
    std::memcpy(c.pixels.data(), image569, size_t(w) * size_t(h));
    c.current->width = uint16_t(w);
    c.current->height = uint16_t(h);
    c.current->resolution = kDpi569;
    c.current->imageValid = 1;
    const int status = Ext_Prepare(*state, *c.current, *c.work, params, mode);
    AddPrepared(items, label, status, c, params);
  }
};

// The input at 569 dpi (to tell a changed input from a changed result),
// then the preparation in the default and in the gradient analysis mode.
void Check(Preparer& prep, GoldenItems& items, const std::string& name, const uint8_t* image569, int w, int h) {
  AddTiles(items, name + " input", image569, w, h, 64);
  prep.Run(items, name + " iterative", image569, w, h, kAnalysisModeIterative);
  prep.Run(items, name + " gradient", image569, w, h, kAnalysisModeGradient);
}

// ---- generator prints ----

const PrintCase kPrints[] = {
    {"bench500", 3, 500.0, 8.0, 0.0, 0.0, 1.0, false},    {"turned500", 11, 500.0, 14.0, 0.35, 1.5, 1.0, false},
    {"cut500", 21, 500.0, 6.0, -0.2, -1.0, 1.0, true},    {"smallContact500", 34, 500.0, 10.0, 0.1, 0.0, 0.6, false},
    {"print1000", 5, 1000.0, 8.0, 0.15, 0.0, 1.0, false},
};

TEST(PrepareGolden, GeneratorPrints) {
  Preparer prep;
  GoldenItems items;
  for (const PrintCase& p : kPrints) {
    const GreyImage print = RenderPrint(p);
    std::vector<uint8_t> image;
    int w = 0, h = 0;
    ASSERT_EQ(To569(print, int(p.ppi), image, w, h), 0);
    Check(prep, items, p.name, image.data(), w, h);
  }
  EXPECT_TRUE(MatchesFile("prepare_generator_prints.txt", items));
}

// A flat image has no region: the analysis fails after the prefilter; noise
// gives the filters and the median their worst case.
TEST(PrepareGolden, FlatAndNoise) {
  Preparer prep;
  GoldenItems items;
  const std::pair<const char*, GreyImage> images[] = {{"flat", GreyImage(456, 640, 140)},
                                                      {"noise", Noise(456, 640, 7)}};
  for (const auto& [name, image] : images) {
    const std::vector<uint8_t> stored = Stored(image);
    Check(prep, items, name, stored.data(), image.width, image.height);
  }
  EXPECT_TRUE(MatchesFile("prepare_flat_and_noise.txt", items));
}

// Other bank parameters (set before the first build, so the bank keeps
// them): other frequencies, weight scale and variants, kernels without the
// mean taken out.
TEST(PrepareGolden, OtherBankParameters) {
  Preparer prep;
  prep.params.filterLowestFrequency = 0.1f;
  prep.params.filterFrequencyStep = 0.02f;
  prep.params.filterWeightScale = 1000.0f;
  prep.params.poorBlockDivisor = 0.9f;
  prep.params.goodBlockDivisorAdd = 0.3f;
  prep.params.gaussianWidthNumerator = 3.0f;
  prep.params.zeroMeanEvenKernels = 0;
  prep.params.filterSign = -1;
  const GreyImage print = RenderPrint(kPrints[1]);
  std::vector<uint8_t> image;
  int w = 0, h = 0;
  ASSERT_EQ(To569(print, 500, image, w, h), 0);
  GoldenItems items;
  Check(prep, items, "otherBank", image.data(), w, h);
  EXPECT_TRUE(MatchesFile("prepare_other_bank.txt", items));
}

// ---- shared test prints ----

struct Reference {
  const char* path;
  int resolution;
};

// The 1000 ppi prints are not of the 1000 x 1000 capture size: they are
// brought to 569 dpi by the general resampling.
bool Load569(const Reference& r, std::vector<uint8_t>& out, int& w, int& h) {
  GreyImage image;
  const std::string path = kData + "/" + r.path;
  const bool read = std::string(r.path).ends_with(".bmp") ? testing::ReadBmp8(path, image) : Pgm_Read(path, image);
  if (!read) return false;
  if (r.resolution == kDpi500) return To569(image, kDpi500, out, w, h) == 0;
  w = image.width * kDpi569 / kDpi1000;
  h = image.height * kDpi569 / kDpi1000;
  const std::vector<uint8_t> stored = Stored(image);
  out.assign(kMaxImageBytes, 0);
  return Img_ResampleBicubic(stored.data(), image.width, image.height, out.data(), out.size(), w, h) == 0;
}

const Reference kReferences[] = {
    {"synthetic/SFinGe_Test01.pgm", 500},      {"synthetic/SFinGe_Test04.pgm", 500},
    {"wsq-reference/input/cmp00009.pgm", 500}, {"wsq-reference/input/sample_01.pgm", 500},
    {"prints-1000ppi/card0003_05.bmp", 1000},
};

TEST(PrepareGolden, SharedTestPrints) {
  if (!std::filesystem::exists(kData + "/synthetic")) GTEST_SKIP() << "no test data in " << kData;
  Preparer prep;
  GoldenItems items;
  for (const Reference& r : kReferences) {
    std::vector<uint8_t> image;
    int w = 0, h = 0;
    ASSERT_TRUE(Load569(r, image, w, h)) << r.path;
    Check(prep, items, std::filesystem::path(r.path).stem().string(), image.data(), w, h);
  }
  EXPECT_TRUE(MatchesFile("prepare_shared_prints.txt", items));
}

// ---- resampling ----

struct ResampleCase {
  const char* name;
  int sw, sh, dw, dh;
  unsigned seed;  // noise image; 0: a generator print of the source size at 500 ppi
};

// The output by tiles of an eighth of its sides and its centre pixels, the
// status, and whether the byte past the output was left alone.
void AddResampled(GoldenItems& items, const ResampleCase& c) {
  GreyImage source;
  if (c.seed != 0) {
    source = Noise(c.sw, c.sh, c.seed);
  } else {
    sim::ImpressionParams impression;
    impression.width = c.sw;
    impression.height = c.sh;
    impression.noiseSigma = 8.0;
    source = sim::Print_Render(sim::Finger_Create({.seed = 9}), impression).image;
  }
  std::vector<uint8_t> out(size_t(c.dw) * size_t(c.dh) + 1, 0xA5);
  const int status = Img_ResampleBicubic(source.pixels.data(), c.sw, c.sh, out.data(), out.size() - 1, c.dw, c.dh);
  items.push_back(std::string(c.name) + ": status " + std::to_string(status) + ", byte past the output " +
                  (out.back() == 0xA5 ? "untouched" : "written"));
  AddTiles(items, c.name, out.data(), c.dw, c.dh, std::max(1, (std::max(c.dw, c.dh) + 7) / 8));
  AddCentre(items, c.name, out.data(), c.dw, c.dh);
}

// Sizes of the four conversions, sizes where every pixel is a border pixel,
// and odd ratios both ways.
const ResampleCase kResampleCases[] = {
    {"print500To569", 400, 560, 456, 640, 0},
    {"print569To500", 456, 640, 400, 560, 0},
    {"noise500To569", 400, 560, 456, 640, 1},
    {"square500To568", 500, 500, 568, 568, 2},
    {"noise1000To569", 1000, 1000, 568, 568, 3},
    {"noise1000To500", 1000, 1000, 500, 500, 4},
    {"largest500To569", 1600, 1500, 1824, 1708, 5},
    {"double", 160, 150, 320, 300, 6},
    {"oddRatios", 97, 61, 45, 130, 7},
    {"onePixel", 1, 1, 2, 2, 8},
    {"thinSource", 3, 5, 7, 4, 9},
    {"fourSquare", 4, 4, 4, 4, 10},
    {"flatOut", 5, 3, 2, 9, 11},
    {"wideToNarrow", 300, 7, 13, 20, 12},
};

TEST(ResampleGolden, EveryCase) {
  GoldenItems items;
  for (const ResampleCase& c : kResampleCases) AddResampled(items, c);
  EXPECT_TRUE(MatchesFile("resample.txt", items));
}

}  // namespace
}  // namespace tg::analysis
