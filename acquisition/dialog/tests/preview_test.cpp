// The preview image stretched into its frame.
#include <gtest/gtest.h>

#include <vector>

#include "tg/acquisition/dialog/preview.hpp"

namespace tg::acquisition::dialog {
namespace {

constexpr ui::Rgb kBackground{9, 9, 9};

ui::Rgb Grey(uint8_t g) { return {g, g, g}; }

TEST(Preview, TheFirstStoredRowIsDrawnAtTheBottom) {
  const std::vector<uint8_t> image = {0, 0, 0, 0, 200, 200, 200, 200};  // 4 x 2
  ui::Canvas c(12, 12, kBackground);
  DrawPreview(c, {0, 0, 12, 12}, image.data(), 4, 2);
  EXPECT_EQ(c.At(2, 2), Grey(200));    // top of the area: the second row
  EXPECT_EQ(c.At(2, 9), Grey(0));      // bottom: the first row
  EXPECT_EQ(c.At(1, 1), kBackground);  // the frame's border is left alone
  EXPECT_EQ(c.At(10, 10), kBackground);
}

TEST(Preview, GreysGoThroughTheSixtyFourLevelPalette) {
  const std::vector<uint8_t> image(16, 203);
  ui::Canvas c(8, 8, kBackground);
  DrawPreview(c, {0, 0, 8, 8}, image.data(), 4, 4);
  EXPECT_EQ(c.At(4, 4), Grey(200));
  EXPECT_EQ(PaletteGrey(255), 252);
  EXPECT_EQ(PaletteGrey(3), 0);
}

TEST(Preview, AWidthNotAMultipleOfFourShowsItsFirstColumnsUnsheared) {
  // 6 x 2: columns 4 and 5 hold values that must never show; each row has
  // its own value, so a wrong row stride would mix them.
  const std::vector<uint8_t> image = {40, 40, 40, 40, 252, 252, 80, 80, 80, 80, 252, 252};
  ui::Canvas c(8, 8, kBackground);
  DrawPreview(c, {0, 0, 8, 8}, image.data(), 6, 2);
  for (int y = 2; y < 6; ++y) {
    for (int x = 2; x < 6; ++x) EXPECT_EQ(c.At(x, y), Grey(y < 4 ? 80 : 40)) << x << "," << y;
  }
}

TEST(Preview, NothingIsDrawnForAnImageNarrowerThanFour) {
  const std::vector<uint8_t> image(6, 100);
  ui::Canvas c(8, 8, kBackground);
  DrawPreview(c, {0, 0, 8, 8}, image.data(), 3, 2);
  DrawPreview(c, {0, 0, 8, 8}, nullptr, 4, 4);
  EXPECT_EQ(c.At(4, 4), kBackground);
}

}  // namespace
}  // namespace tg::acquisition::dialog
