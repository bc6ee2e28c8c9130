#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "template_fixtures.hpp"
#include "tg/analysis/angles.hpp"
#include "tg/templates/context_bridge.hpp"
#include "tg/templates/iso19794_2_2005_codec.hpp"

namespace tg::templates {
namespace {

using namespace testing;
using analysis::ExtractedMinutia;
using analysis::FingerWorkContext;
using analysis::kTwoPi;

void AddMinutia(FingerWorkContext& c, uint8_t kind, int x, int y, float angle, float quality) {
  ExtractedMinutia& m = c.minutiae[c.minutiaeCount++];
  m.kind = kind;
  m.x = int16_t(x);
  m.y = int16_t(y);
  m.angle = angle;
  m.quality = quality;
}

// A 569 x 683 context (500 x 600 at 500 dpi) with three minutiae.
ContextPtr ExtractedContext() {
  ContextPtr c = NewContext();
  c->width = 569;
  c->height = 683;
  c->imageQuality = 77;
  c->minutiaeValid = 1;
  AddMinutia(*c, 2, 100, 83, 1.5707963f, 255.0f);
  AddMinutia(*c, 1, 400, 600, -1.5707963f, 51.0f);
  AddMinutia(*c, 60, 0, 683, 6.2831f, 0.0f);
  return c;
}

TEST(ContextToView, FirstViewCreatesTheRecordAt500Dpi) {
  auto c = ExtractedContext();
  auto set = NewSet();
  TemplateSet_Reset(*set);
  ASSERT_EQ(TemplateSet_PutContext(*set, 0, *c), status::kOk);
  EXPECT_EQ(set->viewCount, 1);
  EXPECT_EQ(set->header.viewCount, 1);
  EXPECT_EQ(set->header.width, 500);
  EXPECT_EQ(set->header.height, 600);
  EXPECT_EQ(set->header.xResolution, 197);
  EXPECT_EQ(set->header.recordLength, 24u + 6 + 3 * 6);
  const ViewSlot& v = set->views[0];
  EXPECT_EQ(v.fingerPosition, 0);
  EXPECT_EQ(v.viewImpression, 0);
  EXPECT_EQ(v.fingerQuality, 77);
  ASSERT_EQ(v.minutiaeCount, 3);
  struct Expected {
    uint16_t type, x, y;
    uint8_t angle, quality;
  } expected[] = {
      {kTypeBifurcation, 88, 527, 64, 100},  // y flipped: (683 - 83) x 0.8787
      {kTypeEnding, 351, 73, 192, 20},       // -pi/2 is 3 pi / 2
      {kTypeOther, 0, 0, 0, 0},              // 256 units wrap to 0
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Minutia_Type(v.minutiae[i]), expected[i].type) << i;
    EXPECT_EQ(Minutia_X(v.minutiae[i]), expected[i].x) << i;
    EXPECT_EQ(Minutia_Y(v.minutiae[i]), expected[i].y) << i;
    EXPECT_EQ(v.minutiae[i].angle, expected[i].angle) << i;
    EXPECT_EQ(v.minutiae[i].quality, expected[i].quality) << i;
  }
}

TEST(ContextToView, LaterViewsAppendAndEnlargeTheImage) {
  auto set = NewSet();
  TemplateSet_Reset(*set);
  auto c = ExtractedContext();
  ASSERT_EQ(TemplateSet_PutContext(*set, 0, *c), status::kOk);
  c->width = 700;
  c->height = 400;
  c->minutiaeCount = 1;
  ASSERT_EQ(TemplateSet_PutContext(*set, 1, *c), status::kOk);
  EXPECT_EQ(set->viewCount, 2);
  EXPECT_EQ(set->header.width, 615);
  EXPECT_EQ(set->header.height, 600);
  EXPECT_EQ(set->header.recordLength, 24u + 24 + 12);
}

TEST(ContextToView, KeepsAtMostAHundredMinutiae) {
  auto c = NewContext();
  c->width = 569;
  c->height = 683;
  for (int i = 0; i < 150; ++i) AddMinutia(*c, 1, i, i, 0.0f, 100.0f);
  auto set = NewSet();
  TemplateSet_Reset(*set);
  ASSERT_EQ(TemplateSet_PutContext(*set, 0, *c), status::kOk);
  EXPECT_EQ(set->views[0].minutiaeCount, 100);
}

TEST(ContextToView, RefusesBadViewsAndMinutiaeAndLeavesTheSetAsItWas) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int view;
    int x, y;
    float angle, quality;
    int expected;
  } cases[] = {
      {"view past the next free one", 2, 10, 10, 0.0f, 10.0f, status::kBadArgument},
      {"view already used", 0, 10, 10, 0.0f, 10.0f, status::kBadArgument},
      {"x right of the image", 1, 570, 10, 0.0f, 10.0f, status::kOutOfRange},
      {"x left of the image", 1, -2, 10, 0.0f, 10.0f, status::kOutOfRange},
      {"y above the image", 1, 10, 690, 0.0f, 10.0f, status::kOutOfRange},
      {"quality above 255", 1, 10, 10, 0.0f, 256.0f, status::kBadArgument},
      {"quality not a number", 1, 10, 10, 0.0f, nan, status::kBadArgument},
      {"angle not a number", 1, 10, 10, nan, 10.0f, status::kBadArgument},
  };
  for (const Case& k : cases) {
    auto set = NewSet();
    TemplateSet_Reset(*set);
    auto good = ExtractedContext();
    ASSERT_EQ(TemplateSet_PutContext(*set, 0, *good), status::kOk);
    const TemplateSet before = *set;
    auto c = ExtractedContext();
    AddMinutia(*c, 1, k.x, k.y, k.angle, k.quality);
    EXPECT_EQ(TemplateSet_PutContext(*set, k.view, *c), k.expected) << k.name;
    EXPECT_EQ(set->viewCount, 1) << k.name;
    EXPECT_EQ(set->header.recordLength, before.header.recordLength) << k.name;
  }
}

TEST(ContextToView, SetHoldsAtMostThirtyViews) {
  auto set = NewSet();
  TemplateSet_Reset(*set);
  auto c = ExtractedContext();
  for (int v = 0; v < kMaxViews; ++v) ASSERT_EQ(TemplateSet_PutContext(*set, v, *c), status::kOk);
  EXPECT_EQ(TemplateSet_PutContext(*set, kMaxViews, *c), status::kBadArgument);
  EXPECT_EQ(set->viewCount, kMaxViews);
}

TEST(ContextToView, ValidQualityMapAddsTheMaskBlock) {
  auto c = ExtractedContext();
  c->marginX = c->marginY = 12;
  c->blockSize = 10;
  c->blockCols = 55;
  c->blockRows = 66;
  for (int b = 0; b < 55 * 66; ++b) c->qualityMap[b] = (b / 55 > 20 && b / 55 < 50) ? 220 : 0;
  c->qualityValid = 1;
  c->meanRidge = 33;
  auto set = NewSet();
  TemplateSet_Reset(*set);
  ASSERT_EQ(TemplateSet_PutContext(*set, 0, *c), status::kOk);
  const ExtendedBlock& block = set->blocks[0];
  ASSERT_NE(block.blockLength, 0);
  EXPECT_EQ(block.type, kRunLengthMaskType);
  EXPECT_EQ(set->header.recordLength, 24u + 6 + 18 + block.blockLength);

  auto back = NewContext();
  ASSERT_EQ(TemplateSet_UnpackView(*set, 0, *back), status::kOk);
  EXPECT_EQ(back->qualityValid, 1);
  EXPECT_EQ(back->meanRidge, 33);
  EXPECT_EQ(back->blockCols, 55);
  for (int b = 0; b < 55 * 66; ++b) ASSERT_EQ(back->qualityMap[b], c->qualityMap[b] ? 255 : 0) << b;
}

TEST(ViewToContext, UnpacksTo569DpiBottomUp) {
  auto c = ExtractedContext();
  auto set = NewSet();
  TemplateSet_Reset(*set);
  ASSERT_EQ(TemplateSet_PutContext(*set, 0, *c), status::kOk);
  auto back = NewContext();
  back->minutiae[5].kind = 2;
  back->qualityValid = 1;
  back->meanRidge = 9;
  ASSERT_EQ(TemplateSet_UnpackView(*set, 0, *back), status::kOk);
  EXPECT_EQ(back->width, 569);
  EXPECT_EQ(back->height, 682);
  EXPECT_EQ(back->imageQuality, 77);
  EXPECT_EQ(back->meanEnergy, 77);
  EXPECT_EQ(back->meanCoherence, 77);
  EXPECT_EQ(back->minutiaeValid, 1);
  EXPECT_EQ(back->fromTemplate, 1u);
  EXPECT_EQ(back->qualityValid, 0);
  EXPECT_EQ(back->meanRidge, 0);
  ASSERT_EQ(back->minutiaeCount, 3);
  EXPECT_EQ(back->minutiae[5].kind, analysis::minutia_kind::kUnclassified);
  const uint8_t kinds[] = {2, 1, 1};
  const float qualities[] = {255.0f, 60.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    const ExtractedMinutia& a = c->minutiae[i];
    const ExtractedMinutia& b = back->minutiae[i];
    EXPECT_EQ(b.kind, kinds[i]) << i;
    EXPECT_NEAR(b.x, a.x, 1) << i;
    EXPECT_NEAR(b.y, a.y, 1) << i;
    EXPECT_EQ(b.quality, qualities[i]) << i;
  }
  EXPECT_FLOAT_EQ(back->minutiae[0].angle, 64 * kTwoPi / 256);
  EXPECT_FLOAT_EQ(back->minutiae[1].angle, 192 * kTwoPi / 256);
}

TEST(ViewToContext, ImageSizeRules) {
  struct Case {
    uint16_t resolution;
    uint16_t width;
    int contextWidth;
  } cases[] = {
      {197, 351, 400},                                    // 399 becomes 400
      {197, 352, 400}, {197, 500, 569}, {500, 500, 569},  // 433 and above are pixels per inch
      {433, 433, 569}, {432, 433, 225},                   // below, pixels per centimetre
  };
  for (const Case& k : cases) {
    auto set = NewSet();
    RecordHeader_New(set->header, k.width, 300);
    set->header.xResolution = set->header.yResolution = k.resolution;
    AddView(*set, 0, 0, 50, {});
    auto c = NewContext();
    ASSERT_EQ(TemplateSet_UnpackView(*set, 0, *c), status::kOk);
    EXPECT_EQ(c->width, k.contextWidth) << k.resolution << " " << k.width;
  }
}

TEST(ViewToContext, RefusesMissingViewsAndViewsTooLargeForAContext) {
  auto set = SetWithMinutiae(5);
  auto c = NewContext();
  c->minutiaeCount = 7;
  EXPECT_EQ(TemplateSet_UnpackView(*set, 1, *c), status::kBadArgument);
  EXPECT_EQ(TemplateSet_UnpackView(*set, -1, *c), status::kBadArgument);
  set->header.width = 30000;
  EXPECT_EQ(TemplateSet_UnpackView(*set, 0, *c), status::kBadArgument);
  set->header.width = 300;
  set->header.xResolution = 100;  // 14-bit x would not fit 16 bits at 569 dpi
  EXPECT_EQ(TemplateSet_UnpackView(*set, 0, *c), status::kBadArgument);
  EXPECT_EQ(c->minutiaeCount, 7);
}

TEST(ViewToContext, CorruptMaskLeavesTheMinutiaeWithoutQualityMap) {
  auto set = SetWithMinutiae(5);
  SetBlock(*set, 0, kRunLengthMaskType, Hex("0C0C0A0302 86 00 00 00"));
  auto c = NewContext();
  EXPECT_EQ(TemplateSet_UnpackView(*set, 0, *c), status::kBadArgument);
  EXPECT_EQ(c->minutiaeCount, 5);
  EXPECT_EQ(c->qualityValid, 0);
}

TEST(TemplateSet, DeletingAViewMovesTheLaterOnesDown) {
  auto set = SetWithMinutiae(2);
  SetBlock(*set, 0, 9, Hex("01"));
  AddView(*set, 2, 0, 50, {Slot(1, 1, 1, 1, 1)});
  SetBlock(*set, 1, 9, Hex("0203"));
  AddView(*set, 3, 0, 50, {});
  SetBlock(*set, 2, 9, Hex("040506"));
  const uint32_t length = set->header.recordLength;
  ASSERT_EQ(TemplateSet_DeleteView(*set, 1), status::kOk);
  EXPECT_EQ(set->viewCount, 2);
  EXPECT_EQ(set->header.viewCount, 2);
  EXPECT_EQ(set->header.recordLength, length - (6 + 6 + 6));
  EXPECT_EQ(set->views[1].fingerPosition, 3);
  EXPECT_EQ(set->blocks[1].dataLength, 3);
  EXPECT_EQ(set->blocks[0].dataLength, 1);
  EXPECT_EQ(set->header.recordLength, Iso19794p2v2005Codec(RecordFormat::Record).Size(*set, true));
  EXPECT_EQ(TemplateSet_DeleteView(*set, 2), status::kBadArgument);
}

TEST(TemplateSet, ResetLeavesNoViews) {
  auto set = SetWithMinutiae(2);
  TemplateSet_Reset(*set);
  EXPECT_EQ(set->viewCount, 0);
  EXPECT_EQ(Iso19794p2v2005Codec(RecordFormat::Record).Size(*set, true), 24u);
}

}  // namespace
}  // namespace tg::templates
