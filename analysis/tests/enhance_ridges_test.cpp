// The enhancement passes: which pixels a pass covers and whitens, how many
// passes each analysis mode runs, that a noisy grating comes out cleaner,
// the blank start image of the SDK, and the largest image under the
// sanitizers (taps that reach past the image read the guard bands).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "enhance_test_support.hpp"
#include "region_tiling.hpp"
#include "tg/analysis/analyse.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/analysis/directional_orientation.hpp"
#include "tg/analysis/enhance_prepare.hpp"
#include "tg/analysis/enhance_ridges.hpp"
#include "tg/analysis/gabor_bank.hpp"
#include "tg/analysis/resample.hpp"
#include "tg/sim/grating.hpp"

namespace tg::analysis {
namespace {

using testing::Contexts;
using testing::Correlation;
using testing::DefaultParams;
using testing::SetGrid;
using testing::SetRegion;

using Extents = std::vector<std::pair<int, int>>;

// The covered rectangles of a region, as [x0, x1) x [y0, y1) per block row,
// written out from the footprint rules for a few hand-made regions.
struct TilingCase {
  const char* name;
  int blockSize, firstRow;
  Extents extents;
  std::vector<std::array<int, 4>> bands;  // x0, x1, y0, y1
};

class RegionTiling : public ::testing::TestWithParam<TilingCase> {};

TEST_P(RegionTiling, CoversFromCentreToCentre) {
  const TilingCase& t = GetParam();
  Contexts c;
  c.current->width = 200;
  c.current->height = 200;
  SetGrid(*c.current, t.blockSize, 12, 10, 10);
  SetRegion(*c.current, t.firstRow, t.extents);
  std::set<std::pair<int, int>> covered, expected;
  ForEachRegionTile(*c.current, [&](const RegionTile& tile) {
    for (int y = tile.y0; y < tile.y1; ++y)
      for (int x = tile.x0; x < tile.x1; ++x) EXPECT_TRUE(covered.insert({x, y}).second) << "twice: " << x << "," << y;
  });
  for (const auto& b : t.bands)
    for (int y = b[2]; y < b[3]; ++y)
      for (int x = b[0]; x < b[1]; ++x) expected.insert({x, y});
  EXPECT_EQ(covered, expected);
  // The runs give the same pixels.
  std::set<std::pair<int, int>> runs;
  ForEachRegionRun(*c.current, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) runs.insert({x, y});
  });
  EXPECT_EQ(runs, expected);
}

// Block size 10, margin 12: block i is centred at 12 + 10 i, its footprint
// starts 5 before. Block size 17: centred at 12 + 17 i, starting 8 before.
INSTANTIATE_TEST_SUITE_P(
    Regions, RegionTiling,
    ::testing::Values(
        TilingCase{
            "threeRows", 10, 2, {{1, 3}, {0, 4}, {2, 2}}, {{22, 42, 32, 37}, {12, 52, 37, 47}, {32, 37, 47, 52}}},
        TilingCase{"twoRows", 10, 0, {{0, 1}, {1, 3}}, {{12, 22, 12, 17}, {22, 42, 17, 22}}},
        TilingCase{"oneRow", 10, 4, {{2, 5}}, {{32, 62, 52, 57}}},
        TilingCase{"oddBlocks", 17, 1, {{0, 2}, {1, 2}}, {{12, 46, 29, 38}, {29, 46, 38, 46}}},
        TilingCase{"emptyRowSkipped", 10, 1, {{2, 3}, {3, 2}, {1, 2}}, {{32, 42, 22, 27}, {22, 32, 37, 42}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnhanceRidges, WhiteningLeavesOnlyTheCoveredPixels) {
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  for (Uncovered uncovered : {Uncovered::kWhiten, Uncovered::kKeep}) {
    Contexts c;
    c.Load(GreyImage(120, 100, 90));
    SetGrid(*c.current, 10, 12, 10, 8);
    SetRegion(*c.current, 1, {{2, 6}, {1, 7}, {3, 5}});
    std::set<std::pair<int, int>> covered;
    ForEachRegionTile(*c.current, [&](const RegionTile& t) {
      for (int y = t.y0; y < t.y1; ++y)
        for (int x = t.x0; x < t.x1; ++x) covered.insert({x, y});
    });
    Img_EnhanceRidges(state, *c.current, c.work->image, params, uncovered);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 120; ++x) {
        const uint8_t v = c.pixels[size_t(y) * 120 + x];
        if (covered.count({x, y})) {
          // A flat image filters to itself.
          ASSERT_EQ(v, 90) << x << "," << y;
          ASSERT_EQ(c.workPixels[size_t(y) * 120 + x], 90);
        } else {
          ASSERT_EQ(v, uncovered == Uncovered::kWhiten ? 255 : 90) << x << "," << y;
          ASSERT_EQ(c.workPixels[size_t(y) * 120 + x], 0);  // the scratch image is cleared first
        }
      }
    }
  }
}

// The SDK's start: one pass without whitening on a blank 296 x 1708 image
// with an empty region builds the bank for width 296 and changes nothing.
TEST(EnhanceRidges, BlankStartImageOnlyBuildsTheBank) {
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  Contexts c;
  c.Load(GreyImage(296, 1708, 128));
  c.current->firstRow = 1;
  c.current->lastRow = 0;
  c.current->rowExtents[0] = c.current->rowExtents[1] = 0;
  Img_EnhanceRidges(state, *c.current, c.work->image, params, Uncovered::kKeep);
  EXPECT_EQ(state.bank->width, 296);
  EXPECT_EQ(params.filterLowestFrequency, 0.08f);
  EXPECT_TRUE(std::all_of(c.pixels.begin(), c.pixels.begin() + 296 * 1708, [](uint8_t v) { return v == 128; }));
}

sim::GratingParams NoisyGrating(double angle) {
  sim::GratingParams g = testing::Grating(360, 400, angle, 9.5, 60.0, 17);
  g.amplitude = 60.0;
  return g;
}

// Pixels well inside the grating's ellipse.
bool InsideEllipse(const sim::GratingParams& g, int x, int y, double share) {
  const double dx = (x - 0.5 * (g.width - 1)) / (0.45 * g.width * share);
  const double dy = (y - 0.5 * (g.height - 1)) / (0.45 * g.height * share);
  return dx * dx + dy * dy < 1.0;
}

// A grating buried in noise comes out close to the clean grating, in both
// analysis modes.
TEST(EnhanceRidges, NoisyGratingComesOutCleaner) {
  EnhanceState state;
  for (int mode : {kAnalysisModeGradient, kAnalysisModeIterative}) {
    for (double angle : {0.2, 1.1, 2.5}) {
      const sim::GratingParams noisy = NoisyGrating(angle);
      sim::GratingParams clean = noisy;
      clean.noiseSigma = 0.0;
      const GreyImage truth = sim::Grating_Render(clean);
      Contexts c;
      c.Load(sim::Grating_Render(noisy));
      auto inside = [&](int x, int y) { return InsideEllipse(noisy, x, y, 0.8); };
      const double before = Correlation(c.Image(), truth, inside);
      AnalysisParams params = DefaultParams();
      ASSERT_EQ(Ext_Prepare(state, *c.current, *c.work, params, mode), kPrepareOk);
      const double after = Correlation(c.Image(), truth, inside);
      EXPECT_LT(before, 0.6) << "mode " << mode << " angle " << angle;
      EXPECT_GT(after, 0.85) << "mode " << mode << " angle " << angle;
    }
  }
}

// The gradient mode runs one whitening pass, every other mode two with the
// same maps.
TEST(EnhanceRidges, PassesPerMode) {
  EnhanceState state;
  const sim::GratingParams g = NoisyGrating(0.7);
  Contexts base;
  base.Load(sim::Grating_Render(g));
  AnalysisParams params = DefaultParams();
  ASSERT_EQ(Img_Analyse(*base.current, params, kAnalysisModeGradient, MapSwitches{}, *state.analysis, base.work.get()),
            kAnalyseOk);
  const size_t bytes = size_t(g.width) * g.height;
  auto run = [&](int passes, int mode) {
    Contexts c;
    WorkContext_CopyAnalysis(*c.current, *base.current);
    std::memcpy(c.current->consistencyMap, base.current->consistencyMap, kBlockMapBytes);
    c.Load(base.Image());
    if (mode < 0) {
      for (int p = 0; p < passes; ++p) Img_EnhanceRidges(state, *c.current, c.work->image, params, Uncovered::kWhiten);
    } else {
      Img_EnhancePasses(state, *c.current, c.work->image, params, mode);
    }
    return std::vector<uint8_t>(c.pixels.begin(), c.pixels.begin() + std::ptrdiff_t(bytes));
  };
  const auto one = run(1, -1), two = run(2, -1);
  EXPECT_NE(one, two);
  EXPECT_EQ(run(0, kAnalysisModeGradient), one);
  EXPECT_EQ(run(0, kAnalysisModeIterative), two);
}

TEST(ExtPrepare, RefusesWhatItCannotHold) {
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  Contexts c;
  c.Load(GreyImage(100, 100, 128));
  c.current->width = uint16_t(kMaxImageWidth + 1);
  EXPECT_EQ(Ext_Prepare(state, *c.current, *c.work, params, kAnalysisModeIterative), kPrepareAnalysisFailed);
  c.current->width = 100;
  uint8_t* scratch = c.work->image;
  c.work->image = nullptr;
  EXPECT_EQ(Ext_Prepare(state, *c.current, *c.work, params, kAnalysisModeIterative), kPrepareAnalysisFailed);
  c.work->image = scratch;
  // A uniform image has no finger region: the analysis fails after the prefilter.
  EXPECT_EQ(Ext_Prepare(state, *c.current, *c.work, params, kAnalysisModeIterative), kPrepareAnalysisFailed);
}

// Ridges up to every edge of the largest image, and of a slightly smaller one
// whose sides put the last block centres 10 pixels from the far edges, so
// that the taps of the last covered rows and columns reach past the image.
// The caller's buffers hold exactly the image, so the sanitizers see any read
// outside; the taps past the image read the guard bands.
TEST(ExtPrepare, LargestImagesReadNothingOutside) {
  EnhanceState state;
  const std::pair<int, int> sizes[] = {{kMaxImageWidth, kMaxImageHeight}, {kMaxImageWidth - 2, kMaxImageHeight - 6}};
  for (const auto& [w, h] : sizes) {
    sim::GratingParams g = testing::Grating(w, h, 0.4, 9.0, 10.0);
    g.halfAxisX = g.halfAxisY = 4000;
    const GreyImage image = sim::Grating_Render(g);
    for (int mode : {kAnalysisModeIterative, kAnalysisModeGradient}) {
      Contexts c;
      c.Load(image);
      std::vector<uint8_t> exact(c.pixels.begin(), c.pixels.begin() + ptrdiff_t(w) * h), scratch(exact.size());
      c.current->image = exact.data();
      c.work->image = scratch.data();
      AnalysisParams params = DefaultParams();
      ASSERT_EQ(Ext_Prepare(state, *c.current, *c.work, params, mode), kPrepareOk) << w << " x " << h;
      const FingerWorkContext& k = *c.current;
      ASSERT_EQ(k.lastRow, k.blockRows - 1);
      const int lastCovered = k.marginY + k.lastRow * k.blockSize - 1;
      if (h % 10 == 2) {
        EXPECT_GE(lastCovered + 11, h) << "the taps should reach past the last row";
      }
    }
  }
}

// The widest filters (class 0, 25 x 25) on a grid whose last block centres
// lie 10 pixels from the far edges: the taps of the last covered rows reach
// past the image, which the caller's buffer holds exactly. They read white,
// as an image followed by white rows would give.
TEST(EnhanceRidges, TapsPastTheImageReadWhite) {
  const int w = kMaxImageWidth - 2, h = kMaxImageHeight - 6;
  const GreyImage grating = sim::Grating_Render(testing::Grating(w, h, 1.0, 12.0, 15.0));
  Contexts c;
  c.Load(grating);
  FingerWorkContext& k = *c.current;
  AnalysisParams params = DefaultParams();
  ASSERT_TRUE(Img_BlockGrid(k, params));
  SetRegion(k, 0, Extents(k.blockRows, {0, k.blockCols - 1}));
  for (int i = 0; i < BlockCount(k); ++i) {
    k.orientationMap[i] = uint8_t(i * 37);
    k.ridgeMap[i] = 0;
  }
  const int lastCovered = k.marginY + k.lastRow * k.blockSize - 1;
  ASSERT_GE(lastCovered + 11, h);
  std::vector<uint8_t> image(c.pixels.begin(), c.pixels.begin() + ptrdiff_t(w) * h), scratch(image.size());
  const std::vector<uint8_t> before = image;
  k.image = image.data();
  EnhanceState state;
  Img_EnhanceRidges(state, k, scratch.data(), params, Uncovered::kWhiten);
  // One pixel of the last covered row, by the definition with white past the end.
  const int x = w / 2, y = lastCovered;
  const size_t b = BlockIndex(k, (x - k.marginX + k.blockSize / 2) / k.blockSize, k.lastRow);
  const GaborFilter& f = state.bank->filters[kGaborVariantLong][0][Gabor_Slot(k.orientationMap[b])];
  int64_t sum = 0;
  for (int t = 0; t < f.tapCount; ++t) {
    const int64_t at = int64_t(y) * w + x + f.offset[t];
    sum += f.weight[t] * (at < int64_t(before.size()) ? before[size_t(at)] : 255);
  }
  EXPECT_EQ(image[size_t(y) * w + x], std::clamp<int64_t>(sum / f.weightSum, 0, 255));
}

// Every covered pixel of a pass is its block's filter by the tap-list
// definition (taps past either end of the image read white): tiles of odd
// and even widths, at every image edge, with blocks that pick all 128
// filters of the bank.
struct EveryPixelCase {
  const char* name;
  int w, h, blockSize;
};
// Named by its name: the default printer would read the padding bytes.
void PrintTo(const EveryPixelCase& c, std::ostream* os) { *os << c.name; }

class EnhanceEveryPixel : public ::testing::TestWithParam<EveryPixelCase> {};

TEST_P(EnhanceEveryPixel, IsItsBlockFilterByTheTaps) {
  const EveryPixelCase& e = GetParam();
  std::mt19937 rng(uint32_t(e.w * 1000 + e.h));
  GreyImage print(e.w, e.h);
  for (int y = 0; y < e.h; ++y)
    for (int x = 0; x < e.w; ++x)
      print.At(x, y) =
          uint8_t(std::clamp(128.0 + 90.0 * std::sin(0.7 * x + 0.3 * y) + double(rng() % 41) - 20.0, 0.0, 255.0));
  Contexts c;
  c.Load(print);
  FingerWorkContext& k = *c.current;
  const int margin = 12;
  const int cols = (e.w - 1 - margin) / e.blockSize + 1, rows = (e.h - 1 - margin) / e.blockSize + 1;
  SetGrid(k, e.blockSize, margin, cols, rows);
  Extents extents;
  for (int r = 0; r < rows; ++r) extents.push_back({r % 3, cols - 1 - r % 2});
  SetRegion(k, 0, extents);
  // Region block n takes filter n mod 128: slot, then class, then variant.
  int regionBlocks = 0;
  ForEachRegionBlock(k, [&](int, int, size_t i) {
    const int n = regionBlocks++ % (kGaborVariants * kGaborClasses * kGaborSlots);
    k.orientationMap[i] = uint8_t(16 * ((n % kGaborSlots + 8) % kGaborSlots));
    k.ridgeMap[i] = uint8_t(64 * (n / kGaborSlots % kGaborClasses));
    k.qualityMap[i] = n / (kGaborSlots * kGaborClasses) == kGaborVariantShort ? 255 : 0;
    k.consistencyMap[i] = 255;
  });
  const std::vector<uint8_t> before(c.pixels.begin(), c.pixels.begin() + ptrdiff_t(e.w) * e.h);
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  Img_EnhanceRidges(state, k, c.work->image, params, Uncovered::kWhiten);
  std::set<const GaborFilter*> used;
  ForEachRegionTile(k, [&](const RegionTile& t) {
    const size_t b = BlockIndex(k, t.col, t.row);
    const GaborFilter& f = state.bank->filters[Gabor_Variant(k.qualityMap[b], k.consistencyMap[b])]
                                              [Gabor_Class(k.ridgeMap[b])][Gabor_Slot(k.orientationMap[b])];
    used.insert(&f);
    for (int y = t.y0; y < t.y1; ++y) {
      for (int x = t.x0; x < t.x1; ++x) {
        int64_t sum = 0;
        for (int i = 0; i < f.tapCount; ++i) {
          const int64_t at = int64_t(y) * e.w + x + f.offset[i];
          sum += f.weight[i] * (at >= 0 && at < int64_t(before.size()) ? before[size_t(at)] : 255);
        }
        ASSERT_EQ(c.pixels[size_t(y) * e.w + x], std::clamp<int64_t>(sum / f.weightSum, 0, 255))
            << e.name << " at " << x << "," << y;
      }
    }
  });
  EXPECT_EQ(used.size(), size_t(std::min(regionBlocks, kGaborVariants * kGaborClasses * kGaborSlots))) << e.name;
}

INSTANTIATE_TEST_SUITE_P(Tiles, EnhanceEveryPixel,
                         ::testing::Values(EveryPixelCase{"blocks10", 197, 183, 10},
                                           EveryPixelCase{"blocks17", 301, 262, 17},
                                           EveryPixelCase{"narrow", 35, 240, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExtPrepare, RealPrintAtTheLargestSize) {
  GreyImage capture;
  const std::string path = std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/sample_01.pgm";
  if (!Pgm_Read(path, capture)) GTEST_SKIP() << "test data missing: " << path;
  Contexts c;
  GreyImage converted(kMaxImageWidth, kMaxImageHeight);
  int w = 0, h = 0;
  ASSERT_EQ(Img_Convert500To569(capture.pixels.data(), capture.width, capture.height, converted.pixels.data(),
                                converted.pixels.size(), &w, &h),
            0);
  ASSERT_EQ(w, kMaxImageWidth);
  ASSERT_EQ(h, kMaxImageHeight);
  c.Load(converted);
  EnhanceState state;
  AnalysisParams params = DefaultParams();
  ASSERT_EQ(Ext_Prepare(state, *c.current, *c.work, params, kAnalysisModeIterative), kPrepareOk);
  EXPECT_GT(c.current->regionArea, 200000u);
}

// Images of every size from 1 x 1 up, in buffers that hold exactly the
// image, in both modes: the preparation either finds no region or filters
// it, and reads nothing outside (the sanitizers watch).
TEST(ExtPrepare, AnySizeAndContentStaysInside) {
  EnhanceState state;
  std::mt19937 rng(5);
  const int sides[] = {1, 2, 13, 14, 22, 23, 40, 97, 255};
  int prepared = 0;
  for (int w : sides) {
    for (int h : sides) {
      const int kind = int(rng() % 3);
      const sim::GratingParams g = testing::Grating(w, h, double(rng() % 314) / 100, 8.0 + double(rng() % 4), 20.0);
      const GreyImage image = kind == 0 ? sim::Noise_Render(w, h, rng()) : sim::Grating_Render(g);
      for (int mode : {kAnalysisModeIterative, kAnalysisModeGradient}) {
        Contexts c;
        std::vector<uint8_t> exact(image.pixels), scratch(image.pixels.size());
        c.current->image = exact.data();
        c.current->width = uint16_t(w);
        c.current->height = uint16_t(h);
        c.current->resolution = 569;
        c.work->image = scratch.data();
        AnalysisParams params = DefaultParams();
        const int status = Ext_Prepare(state, *c.current, *c.work, params, mode);
        ASSERT_TRUE(status == kPrepareOk || status == kPrepareAnalysisFailed) << w << " x " << h;
        prepared += status == kPrepareOk;
      }
    }
  }
  EXPECT_GT(prepared, 10);
}

// Grids and regions a context may carry that no analysis of this image
// made: blocks past the image, odd block sizes, margins of 0. The filter
// cuts its tiles to the image and reads through the guard bands: the image
// and the scratch sit between guard bytes that must come out as they went
// in (the sanitizer builds catch the reads past them).
TEST(EnhanceRidges, ForeignGridsStayInsideTheImage) {
  EnhanceState state;
  std::mt19937 rng(8);
  constexpr size_t kGuard = 4096;
  constexpr uint8_t kMark = 0xA5;
  const auto guardsIntact = [&](const std::vector<uint8_t>& buffer) {
    const auto intact = [&](size_t from, size_t to) {
      return std::all_of(buffer.begin() + std::ptrdiff_t(from), buffer.begin() + std::ptrdiff_t(to),
                         [&](uint8_t b) { return b == kMark; });
    };
    return intact(0, kGuard) && intact(buffer.size() - kGuard, buffer.size());
  };
  int changed = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const int w = 1 + int(rng() % 120), h = 1 + int(rng() % 120);
    std::vector<uint8_t> image(size_t(w) * h + 2 * kGuard, kMark), scratch(image.size(), kMark);
    for (size_t i = kGuard; i < image.size() - kGuard; ++i) image[i] = uint8_t(rng());
    const std::vector<uint8_t> before = image;
    Contexts c;
    FingerWorkContext& k = *c.current;
    k.image = image.data() + kGuard;
    k.width = uint16_t(w);
    k.height = uint16_t(h);
    const int cols = 1 + int(rng() % 30), rows = 1 + int(rng() % 30);
    SetGrid(k, 1 + int(rng() % 40), int(rng() % 30), cols, rows);
    const int first = int(rng() % rows);
    const int last = first + int(rng() % (rows - first));
    Extents extents;
    for (int r = first; r <= last; ++r) extents.push_back({int(rng() % cols), int(rng() % (cols + 2))});
    SetRegion(k, first, extents);
    for (size_t i = 0; i < size_t(cols) * rows; ++i) {
      k.orientationMap[i] = uint8_t(rng());
      k.ridgeMap[i] = uint8_t(rng());
      k.qualityMap[i] = uint8_t(rng());
      k.consistencyMap[i] = uint8_t(rng());
    }
    AnalysisParams params = DefaultParams();
    Img_EnhanceRidges(state, k, scratch.data() + kGuard, params,
                      trial % 2 == 0 ? Uncovered::kWhiten : Uncovered::kKeep);
    EXPECT_TRUE(guardsIntact(image)) << w << " x " << h;
    EXPECT_TRUE(guardsIntact(scratch)) << w << " x " << h;
    changed += image != before;
    // The orientation field on the same grid, with the extents kept on it
    // (the block analysis never leaves them past the grid).
    for (int r = first; r <= last; ++r) {
      k.rowExtents[2 * r] = uint8_t(std::min<int>(k.rowExtents[2 * r], cols - 1));
      k.rowExtents[2 * r + 1] = uint8_t(std::min<int>(k.rowExtents[2 * r + 1], cols - 1));
    }
    Img_IterativeOrientation(state, state.analysis->vectors, k, params, c.work.get());
    EXPECT_TRUE(guardsIntact(image)) << w << " x " << h;
  }
  // The region covers blocks of the image in most trials (35 of the 60
  // here): the filter did run.
  EXPECT_GE(changed, 20);
}

}  // namespace
}  // namespace tg::analysis
