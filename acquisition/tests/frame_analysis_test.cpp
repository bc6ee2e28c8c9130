// The frame analysis: the shared engine's gradient path as the grab runs it,
// block sizes by resolution, the 2:1 halving and the latent measure.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fake_frames.hpp"
#include "tg/acquisition/frame_analysis.hpp"
#include "tg/acquisition/parameters.hpp"
#include "tg/analysis/analyse.hpp"

namespace tg::acquisition::testing {
namespace {

using analysis::FingerWorkContext;

// A context with maps over an image of its own.
struct Context {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(analysis::kMaxImageBytes, 255);
  analysis::WorkContextPtr c = analysis::WorkContext_New(pixels.data());
  std::unique_ptr<analysis::AnalysisScratch> scratch = analysis::AnalysisScratch_New();
  void Load(const GreyImage& image, int resolution) {
    std::memcpy(pixels.data(), image.pixels.data(), image.pixels.size());
    c->width = uint16_t(image.width);
    c->height = uint16_t(image.height);
    c->resolution = resolution;
  }
};

analysis::AnalysisParams Defaults() {
  analysis::AnalysisParams p{};
  analysis::Params_LoadDefaults(p);
  return p;
}

TEST(FrameAnalysis, IsTheSharedEnginesGradientPath) {
  // The quality map is the engine's own (smoothed as it smooths it): the grab
  // and the SDK's gradient mode judge an image alike.
  const analysis::AnalysisParams params = Defaults();
  Context grab, engine;
  grab.Load(Frame_GoodFinger(), 500);
  engine.Load(Frame_GoodFinger(), 500);
  ASSERT_EQ(AnalyzeImageBlocks(*grab.c, params, *grab.scratch, kEveryMap), kAnalysisOk);
  ASSERT_EQ(analysis::Img_Analyse(*engine.c, params, analysis::kAnalysisModeGradient, {}, *engine.scratch),
            analysis::kAnalyseOk);
  EXPECT_GT(grab.c->imageQuality, 50);
  EXPECT_EQ(grab.c->imageQuality, engine.c->imageQuality);
  EXPECT_EQ(grab.c->meanEnergy, engine.c->meanEnergy);
  EXPECT_EQ(grab.c->regionArea, engine.c->regionArea);
  const size_t blocks = size_t(grab.c->blockCols) * grab.c->blockRows;
  EXPECT_EQ(std::memcmp(grab.c->qualityMap, engine.c->qualityMap, blocks), 0);
  EXPECT_EQ(std::memcmp(grab.c->ridgeMap, engine.c->ridgeMap, blocks), 0);
}

TEST(FrameAnalysis, ABlankFrameHasNoRegionAndNoMeans) {
  const analysis::AnalysisParams params = Defaults();
  Context ctx;
  ctx.Load(Frame_GoodFinger(), 500);
  ASSERT_EQ(AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap), kAnalysisOk);
  ctx.Load(Frame_Blank(), 500);
  EXPECT_EQ(AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap), kAnalysisNoRegion);
  EXPECT_EQ(ctx.c->meanEnergy, 0);
  EXPECT_EQ(ctx.c->meanCoherence, 0);
  EXPECT_EQ(ctx.c->regionArea, 0u);
  // Too small for any grid: refused before the segmentation, still no means.
  ctx.Load(Frame_GoodFinger(), 500);
  ASSERT_EQ(AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap), kAnalysisOk);
  ctx.c->width = 20;
  ctx.c->height = 20;
  EXPECT_EQ(AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap), kAnalysisNoRegion);
  EXPECT_EQ(ctx.c->meanEnergy, 0);
}

TEST(FrameAnalysis, BlockSizeFollowsTheResolution) {
  const analysis::AnalysisParams params = Defaults();  // 10 at 569 dpi
  Context ctx;
  for (auto [resolution, size] : {std::pair{500, 8}, std::pair{1000, 17}, std::pair{250, 5}, std::pair{569, 10}}) {
    ctx.Load(Frame_GoodFinger(), resolution);
    AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap);
    EXPECT_EQ(ctx.c->blockSize, size) << resolution;
  }
}

TEST(FrameAnalysis, HalvingKeepsEverySecondPixelOfEverySecondRow) {
  Context source, half;
  GreyImage image(501, 7);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.At(x, y) = uint8_t(x * 3 + y * 17);
  }
  source.Load(image, 500);
  half.c->imageValid = 1;
  ASSERT_TRUE(HalveImage(*source.c, *half.c, kHalfImageCapacity));
  EXPECT_EQ(half.c->width, 250);
  EXPECT_EQ(half.c->height, 3);
  EXPECT_EQ(half.c->resolution, 250);
  EXPECT_EQ(half.c->imageValid, 0u);  // reset
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 250; ++x) ASSERT_EQ(half.pixels[size_t(y) * 250 + x], image.At(2 * x, 2 * y));
  }
  source.Load(Frame_GoodFinger(), 500);
  ASSERT_TRUE(HalveImage(*source.c, *half.c, kHalfImageCapacity));
  EXPECT_EQ(half.c->width, 250);
  EXPECT_EQ(half.c->height, 250);
  EXPECT_FALSE(HalveImage(*source.c, *half.c, 250 * 250 - 1));
  EXPECT_EQ(half.c->width, 250);
}

// A hand-made grid of 7 x 7 blocks of 5 pixels: interior 5 x 5, so each
// level walk takes 25 / 15 = 1 block.
struct LatentGrid {
  Context ctx;
  LatentGrid(int cols = 7, int rows = 7) {
    FingerWorkContext& c = *ctx.c;
    c.width = 60;
    c.height = 60;
    c.blockSize = 5;
    c.marginX = c.marginY = 8;
    c.blockCols = uint16_t(cols);
    c.blockRows = uint16_t(rows);
    std::memset(c.energyMap, 100, size_t(cols) * rows);
  }
  void Block(int col, int row, uint8_t energy) { ctx.c->energyMap[row * ctx.c->blockCols + col] = energy; }
  // Fills the pixel square of a block, which starts at its grid position.
  void Pixels(int col, int row, int count, uint8_t value, uint8_t rest) {
    FingerWorkContext& c = *ctx.c;
    int n = 0;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        ctx.pixels[size_t(c.marginY + row * 5 + y) * c.width + c.marginX + col * 5 + x] = n++ < count ? value : rest;
      }
    }
  }
};

TEST(LatentMeasure, ComparesTheBackgroundWithTheRidgeMiddle) {
  LatentGrid grid;
  grid.Block(2, 3, 0);  // the darkest-energy block: background grey 180
  grid.Pixels(2, 3, 25, 180, 180);
  grid.Block(4, 2, 250);  // the brightest-energy block: 10 ridge pixels at 40
  grid.Pixels(4, 2, 10, 40, 200);
  grid.Block(0, 0, 0);  // the outer ring does not count
  grid.Pixels(0, 0, 25, 0, 0);
  float measure = -5.0f;
  ASSERT_EQ(ComputeLatentMeasure(*grid.ctx.c, measure), kLatentMeasured);
  // A fifth of 25 pixels is passed at level 40; the nearest empty level
  // below is 39: middle (40 + 39) / 2 = 39.
  EXPECT_FLOAT_EQ(measure, float(180 - 39) / 39.0f);
}

TEST(LatentMeasure, AGridTooSmallForTheWalksHasNoDarkBlock) {
  LatentGrid grid(4, 4);  // 2 x 2 interior blocks: 4 / 15 = 0
  float measure = 1.0f;
  EXPECT_EQ(ComputeLatentMeasure(*grid.ctx.c, measure), kLatentNoDarkBlock);
  EXPECT_EQ(measure, 1.0f);
}

TEST(LatentMeasure, APrintOnAWhitePlatenIsNoLatentAndADarkPlatenIs) {
  const analysis::AnalysisParams params = Defaults();
  Context ctx;
  float measure = 0.0f;
  ctx.Load(Frame_GoodFinger(), 500);
  ASSERT_EQ(AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap), kAnalysisOk);
  ASSERT_EQ(ComputeLatentMeasure(*ctx.c, measure), kLatentMeasured);
  EXPECT_GT(measure, 0.17f);
  ctx.Load(Frame_DarkPlatenFinger(), 500);
  ASSERT_EQ(AnalyzeImageBlocks(*ctx.c, params, *ctx.scratch, kEveryMap), kAnalysisOk);
  ASSERT_EQ(ComputeLatentMeasure(*ctx.c, measure), kLatentMeasured);
  EXPECT_LT(measure, 0.17f);
}

}  // namespace
}  // namespace tg::acquisition::testing
