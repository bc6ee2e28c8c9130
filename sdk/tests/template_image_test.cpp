// Templates made from images: rendered impressions of synthetic fingers
// loaded as the current image, extracted, and compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "template_test_support.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk::test {
namespace {

constexpr float kThreshold = 0.4f;

class TemplateFromImage : public SdkSession {
 protected:
  // Makes the template of an impression; the status of the creation.
  static int Create(uint64_t finger, uint64_t impression) {
    EXPECT_EQ(LoadImage(Impress(finger, impression).image), QORVI_OK);
    return Qorvi_SM_CreateFromFing();
  }
};

TEST_F(TemplateFromImage, CreationMakesTheImageATemplate) {
  ASSERT_EQ(Create(1, 100), QORVI_OK);
  const analysis::FingerWorkContext& c = Sdk_State().current;
  EXPECT_EQ(c.imageValid, 0u) << "no current image afterwards";
  EXPECT_EQ(c.resolution, 569);
  int count = 0, number = 0;
  ASSERT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_OK);
  EXPECT_GE(count, 16);
  EXPECT_LE(count, 80);
  ASSERT_EQ(Qorvi_H_GetMinutiaeNumber(&number), QORVI_OK);
  EXPECT_EQ(number, count);
  // It saves and joins the multi-template like any other template.
  NewBuffer out;
  EXPECT_EQ(Qorvi_SM_SaveToMemory(&out, QORVI_FORMAT_RECORD, 1), QORVI_OK);
  EXPECT_EQ(Qorvi_MM_Add_SM(-1), QORVI_OK);
  EXPECT_EQ(Qorvi_SM_CreateFromFing(), QORVI_NO_IMAGE) << "the image was used up";
}

TEST_F(TemplateFromImage, BlockOrientationModeMakesTemplatesToo) {
  ASSERT_EQ(Create(1, 100), QORVI_OK);
  ASSERT_EQ(Qorvi_MM_Add_SM(-1), QORVI_OK);
  ASSERT_EQ(Qorvi_SM_SetCreationMode(2), QORVI_OK);
  ASSERT_EQ(Create(1, 101), QORVI_OK);
  float score = 0;
  ASSERT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_OK);
  EXPECT_GE(score, kThreshold);
}

TEST_F(TemplateFromImage, BlockMapOfTheExtraction) {
  std::vector<uint8_t> map(QORVI_MAX_IDX_INFO_BYTES, 0xEE);
  EXPECT_EQ(Qorvi_H_GetIdxInfo(map.data()), QORVI_NO_IMAGE) << "nothing extracted yet";
  EXPECT_EQ(Qorvi_H_GetIdxInfo(nullptr), QORVI_INVALID_PARAMETER);
  ASSERT_EQ(Create(2, 200), QORVI_OK);
  ASSERT_EQ(Qorvi_H_GetIdxInfo(map.data()), QORVI_OK);
  const analysis::FingerWorkContext& c = Sdk_State().current;
  EXPECT_EQ(map[0], c.blockCols);
  EXPECT_EQ(map[1], c.blockRows);
  EXPECT_EQ(map[2], c.marginX & 0xFF);
  EXPECT_EQ(map[3], c.blockSize);
  const size_t blocks = size_t(c.blockCols) * c.blockRows;
  for (size_t b = 0; b < blocks; b += 37) {
    EXPECT_EQ(map[4 + 2 * b], c.orientationMap[b]) << b;
    EXPECT_EQ(map[5 + 2 * b], c.coherenceMap[b]) << b;
  }
  EXPECT_EQ(map[4 + 2 * blocks], 0xEE) << "nothing written past the map";
}

// Six fingers: the template of one impression against another impression
// of the same finger and against one of a different finger. Measured:
// genuine scores 0.875 at the least, impostor scores 0.093 at the most.
TEST_F(TemplateFromImage, OneImpressionMatchesAnotherOfTheSameFingerOnly) {
  float leastGenuine = 1.0f, mostImpostor = 0.0f;
  for (uint64_t f = 1; f <= 6; ++f) {
    ASSERT_EQ(Qorvi_MM_DeleteAll(), QORVI_OK);
    ASSERT_EQ(Create(f, f * 100), QORVI_OK) << "finger " << f;
    ASSERT_EQ(Qorvi_MM_Add_SM(-1), QORVI_OK);
    // The matching call extracts the loaded image itself.
    float score = -1;
    ASSERT_EQ(LoadImage(Impress(f, f * 100 + 1).image), QORVI_OK);
    ASSERT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_OK);
    EXPECT_GE(score, kThreshold) << "finger " << f;
    leastGenuine = std::min(leastGenuine, score);
    EXPECT_EQ(Sdk_State().current.imageValid, 0u) << "the image was used up";
    EXPECT_EQ(Sdk_State().current.minutiaeValid, 1) << "its minutiae are there";
    ASSERT_EQ(LoadImage(Impress(f + 10, f * 100 + 1).image), QORVI_OK);
    ASSERT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_OK);
    EXPECT_LT(score, kThreshold) << "finger " << f << " against " << f + 10;
    mostImpostor = std::max(mostImpostor, score);
  }
  std::printf("genuine scores from %.3f, impostor scores up to %.3f\n", double(leastGenuine), double(mostImpostor));
}

TEST_F(TemplateFromImage, ImagesThatGiveNoTemplate) {
  // The blank image of a new session has no known resolution.
  EXPECT_EQ(Qorvi_SM_CreateFromFing(), QORVI_PROCESSING_FAILED);
  // A featureless 500 dpi image: its analysis finds no finger; the image
  // stays the current image but there is no template.
  const GreyImage flat(500, 500, 128);
  EXPECT_EQ(LoadImage(flat), QORVI_IMAGE_REJECTED);
  EXPECT_EQ(Qorvi_SM_CreateFromFing(), QORVI_PROCESSING_FAILED);
  EXPECT_EQ(Sdk_State().current.imageValid, 1u);
  int count = 0;
  EXPECT_EQ(Qorvi_SM_GetNumMinutiae(&count), QORVI_NO_TEMPLATE);
  // Without a current image at all.
  ASSERT_EQ(LoadSingle(IsoRecord(300, 400, {SpreadView(20)})), QORVI_OK);
  EXPECT_EQ(Qorvi_SM_CreateFromFing(), QORVI_NO_IMAGE);
}

TEST_F(TemplateFromImage, MatchingAnImageThatGivesNoMinutiaeFails) {
  ASSERT_EQ(LoadMulti(IsoRecord(400, 560, {Impress(1, 100).view})), QORVI_OK);
  EXPECT_EQ(LoadImage(GreyImage(500, 500, 128)), QORVI_IMAGE_REJECTED);
  float score = -1;
  EXPECT_EQ(Qorvi_Eng_Matching(kThreshold, &score), QORVI_PROCESSING_FAILED);
}

}  // namespace
}  // namespace tg::sdk::test
