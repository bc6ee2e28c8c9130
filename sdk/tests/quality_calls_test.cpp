// The SDK's own presentation-attack measures, and both quality calls
// without the image tools (none lies beside the test program).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/sdk/quality/quality_calls.hpp"

namespace tg::sdk::test {
namespace {

using analysis::FingerWorkContext;

// A context of cols x rows blocks of 8 pixels (block centres from 4) whose
// blocks have the given energies and grey levels.
struct BlockContext {
  std::vector<uint8_t> energy, image;
  // The context is large: it lives on the heap.
  std::unique_ptr<FingerWorkContext> owned = std::make_unique<FingerWorkContext>();
  FingerWorkContext& c = *owned;
  BlockContext(int cols, int rows, std::vector<uint8_t> energies, std::vector<uint8_t> greys)
      : energy(std::move(energies)), image(size_t(cols) * 8 * rows * 8) {
    c.blockCols = uint16_t(cols);
    c.blockRows = uint16_t(rows);
    c.blockSize = 8;
    c.marginX = 4;
    c.marginY = 4;
    c.width = uint16_t(cols * 8);
    c.height = uint16_t(rows * 8);
    c.meanEnergy = 50;
    // The square from a block's centre is filled with the block's grey.
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k)
        for (int y = 4 + r * 8; y < std::min(4 + r * 8 + 8, rows * 8); ++y)
          for (int x = 4 + k * 8; x < std::min(4 + k * 8 + 8, cols * 8); ++x)
            image[size_t(y) * cols * 8 + x] = greys[size_t(r) * cols + k];
    c.energyMap = energy.data();
    c.image = image.data();
  }
};

// 6 x 6 blocks (16 interior ones, so the low and high levels each take one
// block): one low-energy block, one high-energy block, the rest between.
BlockContext OneLowOneHigh(uint8_t lowGrey, uint8_t highGrey, uint8_t rest = 120) {
  std::vector<uint8_t> energies(36, 100), greys(36, rest);
  energies[1 * 6 + 1] = 10;  // the low-energy block
  greys[1 * 6 + 1] = lowGrey;
  energies[2 * 6 + 2] = 200;  // the high-energy block
  greys[2 * 6 + 2] = highGrey;
  return BlockContext(6, 6, energies, greys);
}

TEST(PadContrast, MeasureFromLowAndHighBlocks) {
  struct Case {
    uint8_t lowGrey, highGrey;
    float x;
  } cases[] = {
      // The high block's pixels are all 100: a = 101, i = 100 lowered to
      // the empty bin 99, A = (101 + 99 - 1) / 2 = 99.
      {150, 100, (150.0f - 99) / 99},
      {100, 100, 1.0f / 99},
      {90, 100, -9.0f / 99},
      {60, 200, (60.0f - 199) / 199},
  };
  for (const Case& t : cases) {
    BlockContext b = OneLowOneHigh(t.lowGrey, t.highGrey);
    float x = 1.0f;
    ASSERT_EQ(Pad_ContrastMeasure(b.c, x), 0);
    EXPECT_NEAR(x, t.x, 1e-6) << int(t.lowGrey) << " against " << int(t.highGrey);
  }
}

TEST(PadContrast, FailsWithoutLowBlocks) {
  // One interior block: the level takes none (fewer than 15 interior blocks).
  BlockContext small(3, 3, std::vector<uint8_t>(9, 80), std::vector<uint8_t>(9, 120));
  float x = 1.0f;
  EXPECT_EQ(Pad_ContrastMeasure(small.c, x), 1);
  EXPECT_EQ(x, 1.0f);
  const auto empty = std::make_unique<FingerWorkContext>();
  EXPECT_EQ(Pad_ContrastMeasure(*empty, x), 1);
}

TEST(PadScore, LargestOfTheThreeParts) {
  struct Case {
    const char* name;
    uint8_t meanEnergy, lowGrey;
    int external, exactly;
  } cases[] = {
      {"good contrast, good energy", 50, 150, 0, 0},
      {"mean energy 5", 5, 150, 0, 95},
      {"low contrast x = -9/99", 50, 90, 0, 26},
      {"external wins", 50, 150, 64, 64},
  };
  for (const Case& t : cases) {
    BlockContext b = OneLowOneHigh(t.lowGrey, 100);
    b.c.meanEnergy = t.meanEnergy;
    EXPECT_EQ(Pad_Score(b.c, t.external), t.exactly) << t.name;
  }
  // A failed contrast measure counts as x = 0: at least 17.
  BlockContext small(3, 3, std::vector<uint8_t>(9, 80), std::vector<uint8_t>(9, 120));
  EXPECT_EQ(Pad_Score(small.c, 0), 17);
}

class QualityWithoutTools : public SdkSession {};

TEST_F(QualityWithoutTools, StatusesAndZeroedOutputs) {
  int score = -1, version = -1;
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(nullptr, &version), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, &version), QORVI_IMAGE_TOOLS_UNAVAILABLE);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(Qorvi_Fing_GetNFIQ(&score, nullptr), QORVI_IMAGE_TOOLS_UNAVAILABLE);
  score = -1;
  EXPECT_EQ(Qorvi_Fing_GetPAD(nullptr), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Fing_GetPAD(&score), QORVI_IMAGE_TOOLS_UNAVAILABLE);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(Qual_Level(), 0);
}

}  // namespace
}  // namespace tg::sdk::test
