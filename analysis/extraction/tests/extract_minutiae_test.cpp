// The extraction entry: conversion to 569 dpi, statuses of the count and
// area checks, refusals, and what it leaves in the context.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "extraction_test_support.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/analysis/point_queries.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/grating.hpp"
#include "tg/sim/impression.hpp"

namespace tg::extraction {
namespace {

using testing::Rig;
namespace kind = analysis::minutia_kind;

GreyImage Print(uint64_t seed, const sim::FingerParams& base = {}, double ppi = 500.0) {
  sim::FingerParams fp = base;
  fp.seed = seed;
  sim::ImpressionParams imp;
  imp.ppi = ppi;
  if (ppi == 1000.0) imp.width = imp.height = 1000;
  imp.noiseSigma = 6.0;
  imp.noiseSeed = seed;
  return sim::Print_Render(sim::Finger_Create(fp), imp).image;
}

class ExtractMinutiae : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { rig = new Rig(); }
  static void TearDownTestSuite() { delete rig; }
  void SetUp() override { analysis::Params_LoadDefaults(rig->params); }
  static Rig* rig;
};
Rig* ExtractMinutiae::rig = nullptr;

// A 500 ppi capture becomes the 569 dpi image of the context; the accepted
// records come first, sorted, in good blocks; the rejected ones follow.
TEST_F(ExtractMinutiae, PrintAt500ConvertedAndExtracted) {
  rig->Load(Print(3), 500);
  ASSERT_EQ(rig->Extract(), kExtractOk);
  const analysis::FingerWorkContext& c = *rig->current;
  EXPECT_EQ(c.width, 456);
  EXPECT_EQ(c.height, 640);
  EXPECT_EQ(c.resolution, 569);
  EXPECT_EQ(c.minutiaeValid, 1);
  ASSERT_GE(c.minutiaeCount, 30);
  ASSERT_LE(c.minutiaeCount, 80);
  const int threshold = analysis::Img_AdaptiveQualityThreshold(c);
  for (int k = 0; k < c.minutiaeCount; ++k) {
    const analysis::ExtractedMinutia& m = c.minutiae[k];
    EXPECT_TRUE(m.kind == kind::kEnding || m.kind == kind::kBifurcation) << k;
    EXPECT_GE(m.quality, threshold) << k;
    EXPECT_EQ(m.quality, analysis::Img_QualityAt(m.x, m.y, c)) << k;
    EXPECT_GE(m.angle, 0.0f);
    EXPECT_LE(m.angle, 2 * analysis::kPi);
    if (k > 0) {
      EXPECT_LE(m.quality, c.minutiae[k - 1].quality) << k;
    }
  }
  EXPECT_GE(c.minutiae[c.minutiaeCount].kind, kind::kRejectedFirst);
}

// A 1000 x 1000 capture at 1000 ppi becomes 568 x 568.
TEST_F(ExtractMinutiae, PrintAt1000) {
  rig->Load(Print(4, {}, 1000.0), 1000);
  ASSERT_EQ(rig->Extract(), kExtractOk);
  EXPECT_EQ(rig->current->width, 568);
  EXPECT_EQ(rig->current->height, 568);
  EXPECT_GE(rig->current->minutiaeCount, 30);
}

// Too few minutiae gives kExtractTooFewMinutiae and too little good area
// kExtractRejected, the minutiae found staying in the context; the count check comes first.
TEST_F(ExtractMinutiae, CountAndAreaChecks) {
  rig->Load(Print(5), 500);
  ASSERT_EQ(rig->Extract(), kExtractOk);
  const int count = rig->current->minutiaeCount;
  const int64_t area = analysis::Img_GoodArea(*rig->current).goodArea;
  const struct {
    int minCount;
    int64_t minArea;
    int status;
  } cases[] = {
      {count, area, kExtractOk},
      {count + 1, area, kExtractTooFewMinutiae},
      {count, area + 1, kExtractRejected},
      {count + 1, area + 1, kExtractTooFewMinutiae},
  };
  for (const auto& c : cases) {
    rig->Load(Print(5), 500);
    rig->params.minExtractedMinutiae = uint16_t(c.minCount);
    rig->params.minGoodArea = int32_t(c.minArea);
    EXPECT_EQ(rig->Extract(), c.status) << c.minCount << " " << c.minArea;
    EXPECT_EQ(rig->current->minutiaeCount, count);
    EXPECT_EQ(rig->current->minutiaeValid, 1);
  }
}

// A small finger has plenty of minutiae but less than 35000 pixels of good
// blocks; a print with few minutiae has too few.
TEST_F(ExtractMinutiae, SmallFingerAndSparseFinger) {
  sim::FingerParams small;
  small.widthMm = 7.0, small.heightMm = 9.0, small.minutiaDensity = 0.8, small.minutiaSpacingMm = 0.8;
  rig->Load(Print(11, small), 500);
  EXPECT_EQ(rig->Extract(), kExtractRejected);
  EXPECT_LT(analysis::Img_GoodArea(*rig->current).goodArea, 35000);
  EXPECT_GE(rig->current->minutiaeCount, 16);
  sim::FingerParams sparse;
  sparse.minutiaDensity = 0.01;
  rig->Load(Print(7, sparse), 500);
  EXPECT_EQ(rig->Extract(), kExtractTooFewMinutiae);
  EXPECT_LT(rig->current->minutiaeCount, 16);
}

// Blank, noise, tiny and empty images are refused without a region.
TEST_F(ExtractMinutiae, ImagesWithoutAFingerAreRefused) {
  const struct {
    GreyImage image;
    int resolution;
  } cases[] = {
      {sim::Blank_Render(400, 560, 200), 500}, {sim::Blank_Render(456, 640, 90, 4.0, 1), 569},
      {sim::Noise_Render(456, 640, 2), 569},   {sim::Blank_Render(30, 30, 128, 30.0, 3), 569},
      {sim::Blank_Render(1, 1, 0), 569},       {GreyImage(), 569},
  };
  for (const auto& c : cases) {
    rig->Load(c.image, c.resolution);
    const int status = rig->Extract();
    EXPECT_TRUE(status == kExtractRejected || status == kExtractTooFewMinutiae)
        << c.image.width << "x" << c.image.height << ": " << status;
  }
}

int FailingFetch(void* user, uint8_t*, size_t, int&, int&) { return *static_cast<int*>(user); }
int OversizedFetch(void*, uint8_t*, size_t, int& width, int& height) {
  width = 1825, height = 600;
  return 0;
}

// A failed conversion returns its own status and changes nothing; without a
// source, or with a size no context holds, the conversion counts as failed.
TEST_F(ExtractMinutiae, ConversionFailures) {
  const GreyImage print = Print(8);
  int status = 121;
  const struct {
    ImageAt569 source;
    int expected;
  } cases[] = {
      {{FailingFetch, &status}, 121},
      {{}, kExtractConversionFailed},
      {{OversizedFetch, nullptr}, kExtractConversionFailed},
  };
  for (const auto& c : cases) {
    rig->Load(print, 500);
    const std::vector<uint8_t> before(rig->pixels.begin(), rig->pixels.begin() + 400 * 560);
    const ExtractionEngine engine{*rig->enhance, *rig->work, rig->params, rig->mode};
    EXPECT_EQ(Ext_ExtractMinutiae(*rig->state, *rig->current, engine, c.source), c.expected);
    EXPECT_EQ(rig->current->width, 400);
    EXPECT_EQ(rig->current->resolution, 500);
    EXPECT_EQ(rig->current->minutiaeValid, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), rig->pixels.begin()));
  }
}

// A context without an image of its own (the probe context) is refused, as
// is a work copy without one.
TEST_F(ExtractMinutiae, ContextsWithoutImages) {
  rig->Load(Print(9), 569);
  testing::ContextPtr probe = testing::NewContext(nullptr);
  probe->width = 456, probe->height = 640, probe->resolution = 569;
  const ExtractionEngine engine{*rig->enhance, *rig->work, rig->params, rig->mode};
  EXPECT_EQ(Ext_ExtractMinutiae(*rig->state, *probe, engine), kExtractRejected);
  const ExtractionEngine noScratch{*rig->enhance, *probe, rig->params, rig->mode};
  EXPECT_EQ(Ext_ExtractMinutiae(*rig->state, *rig->current, noScratch), kExtractRejected);
}

// The gradient analysis mode extracts too.
TEST_F(ExtractMinutiae, GradientMode) {
  rig->mode = analysis::kAnalysisModeGradient;
  rig->Load(Print(3), 500);
  EXPECT_EQ(rig->Extract(), kExtractOk);
  EXPECT_GE(rig->current->minutiaeCount, 30);
  rig->mode = analysis::kAnalysisModeIterative;
}

}  // namespace
}  // namespace tg::extraction
