// The dialog's pictures: building from pixels and PNG, see-through bright
// pixels, drawing with opacity and stretching, polylines, and the pictures
// the library carries.
#include <gtest/gtest.h>

#include <vector>

#include "tg/enrollment/picture_resources.hpp"
#include "tg/enrollment/rgba_image.hpp"
#include "tg/ui/png_file.hpp"

namespace tg::enrollment {
namespace {

// A 2 x 2 picture read both ways: top-down, grey 10 lands at (0, 0) as 0xFF0A0A0A and grey 40 at
// (1, 1).
TEST(RgbaImage, FromPixelsKeepsRowOrderAndChannelOrder) {
  const uint8_t grey[] = {10, 20, 30, 40};                        // 2 x 2
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, blue first
  RgbaImage img;
  ASSERT_EQ(Bitmap_FromPixels(grey, 2, 2, true, true, img), 0);
  EXPECT_EQ(img.At(0, 0), 0xFF0A0A0Au);
  EXPECT_EQ(img.At(1, 1), 0xFF282828u);
  // Bottom-first, source row {30, 40} becomes y = 0, so (0, 0) holds 30 (0x1E) and (1, 1) holds 20
  // (0x14).
  ASSERT_EQ(Bitmap_FromPixels(grey, 2, 2, true, false, img), 0);  // bottom row first
  EXPECT_EQ(img.At(0, 0), 0xFF1E1E1Eu);
  EXPECT_EQ(img.At(1, 1), 0xFF141414u);
  // Bytes {1, 2, 3} are blue, green and red, giving 0xFF030201; the last pixel {10, 11, 12} gives
  // 0xFF0C0B0A.
  ASSERT_EQ(Bitmap_FromPixels(bgr, 2, 2, false, true, img), 0);
  EXPECT_EQ(img.At(0, 0), 0xFF030201u);
  EXPECT_EQ(img.At(1, 1), 0xFF0C0B0Au);
}

TEST(RgbaImage, FromPixelsRefusesWhatItCannotHold) {
  const uint8_t pixel[3] = {};
  const struct {
    const char* name;
    const uint8_t* pixels;
    int width, height;
  } cases[] = {{"no pixels", nullptr, 1, 1},
               {"no width", pixel, 0, 1},
               {"negative height", pixel, 1, -1},
               {"too wide", pixel, kMaxBitmapSide + 1, 1}};
  for (const auto& c : cases) {
    // Each image starts 3 x 3 and white, so finding it empty shows the failure released it.
    RgbaImage img(3, 3, 0xFFFFFFFF);
    EXPECT_EQ(Bitmap_FromPixels(c.pixels, c.width, c.height, true, true, img), -1) << c.name;
    EXPECT_TRUE(img.empty()) << c.name;
  }
}

TEST(RgbaImage, BrightPixelsBecomeSeeThrough) {
  const struct {
    const char* name;
    Argb in;
    int threshold, wR, wG, wB;
    Argb out;
  } cases[] = {
      {"luminance 215 over 200: alpha 40", 0xFFFFD2DC, 200, 0, 1, 1, 0x28FFD2DC},
      {"luminance 185 stays opaque", 0xFFFFB4BE, 200, 0, 1, 1, 0xFFFFB4BE},
      {"luminance equal to the threshold stays", 0xFFC8C8C8, 200, 1, 1, 1, 0xFFC8C8C8},
      {"white above 250", 0xFFFFFFFF, 250, 1, 1, 1, 0x00FFFFFF},
      {"weights of sum 0 change nothing", 0xFFFFFFFF, 10, 0, 0, 0, 0xFFFFFFFF},
      {"green marker with weights (1, 0, 1)", 0xFF00A000, 180, 1, 0, 1, 0xFF00A000},
  };
  // Both pixels hold the input colour; white with weights (1, 1, 1) has luminance 255, above 250,
  // hence alpha 0, while the green marker's (0 + 0) / 2 = 0 stays opaque.
  for (const auto& c : cases) {
    RgbaImage img(2, 1, c.in);
    Bitmap_MakeBrightTransparent(img, c.threshold, c.wR, c.wG, c.wB);
    EXPECT_EQ(img.At(1, 0), c.out) << c.name;
  }
}

TEST(RgbaImage, DrawsWithOpacity) {
  RgbaImage red(2, 2, 0xFFFF0000);
  ui::Canvas canvas(4, 4, {255, 255, 255});
  Bitmap_DrawWithOpacity(red, canvas, 1, 1, 0.4f);  // alpha 102
  EXPECT_EQ(canvas.At(0, 0), (ui::Rgb{255, 255, 255}));
  // Red at alpha 102 over white leaves green and blue at (255 * 153 + 127) / 255 = 153; (0, 0) and
  // (3, 3) lie outside the 2 x 2 picture placed at (1, 1).
  EXPECT_EQ(canvas.At(1, 1), (ui::Rgb{255, 153, 153}));
  EXPECT_EQ(canvas.At(2, 2), (ui::Rgb{255, 153, 153}));
  EXPECT_EQ(canvas.At(3, 3), (ui::Rgb{255, 255, 255}));

  RgbaImage target(3, 3);  // transparent
  // At (-1, -1) only the picture's pixel (1, 1) lands on the target, at (0, 0); over transparency
  // it keeps alpha 102 (0x66).
  Bitmap_DrawWithOpacity(red, target, -1, -1, 0.4f);
  EXPECT_EQ(target.At(0, 0), 0x66FF0000u);
  EXPECT_EQ(target.At(1, 1), 0u);
  // An opaque source leaves ta = 0, so it replaces the translucent red entirely; below, opacity 0
  // gives alpha 0, which Blend skips.
  Bitmap_DrawWithOpacity(RgbaImage(1, 1, 0xFF0000FF), target, 0, 0, 1.0f);
  EXPECT_EQ(target.At(0, 0), 0xFF0000FFu);
  Bitmap_DrawWithOpacity(RgbaImage(1, 1, 0xFF00FF00), target, 2, 2, 0.0f);
  EXPECT_EQ(target.At(2, 2), 0u);
}

TEST(RgbaImage, DrawToStretchesOnlyWhenBothSizesAreGiven) {
  RgbaImage two(2, 1);
  two.Set(0, 0, 0xFF000000);
  two.Set(1, 0, 0xFFFFFFFF);
  const struct {
    int w, h;
    std::vector<int> firstRow;  // grey of the canvas's top row, 5 pixels
    int rows;                   // rows touched
  } cases[] = {
      {4, 2, {0, 0, 255, 255, 128}, 2}, {0, 2, {0, 255, 128, 128, 128}, 1}, {4, 0, {0, 255, 128, 128, 128}, 1}};
  for (const auto& c : cases) {
    ui::Canvas canvas(5, 3, {128, 128, 128});
    Bitmap_DrawTo(two, canvas, 0, 0, c.w, c.h);
    std::vector<int> row;
    for (int x = 0; x < 5; ++x) row.push_back(canvas.At(x, 0).r);
    EXPECT_EQ(row, c.firstRow) << c.w << " x " << c.h;
    EXPECT_EQ(canvas.At(0, 1).r, c.rows > 1 ? 0 : 128) << c.w << " x " << c.h;
  }
}

TEST(RgbaImage, PolylinesCoverEachPixelOnce) {
  RgbaImage img(6, 6);
  const Point path[] = {{0, 0}, {3, 0}, {3, 3}};
  // The segments (0, 0)-(3, 0) and (3, 0)-(3, 3) have four pixels each and share the corner, hence
  // 7; a second blend there would have raised its alpha to 128 + 64 = 192.
  Bitmap_DrawPolyline(img, path, 0x80FF0000, 1);
  int drawn = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      if (img.At(x, y)) {
        ++drawn;
        EXPECT_EQ(img.At(x, y), 0x80FF0000u) << "(" << x << ", " << y << ")";
      }
  EXPECT_EQ(drawn, 7);

  RgbaImage wide(6, 6);
  const Point line[] = {{1, 1}, {4, 1}};
  // A pen of 2 extends right and down from each line pixel, so x 1 to 4 widens to 1 to 5 and row 1
  // to rows 1 and 2.
  Bitmap_DrawPolyline(wide, line, 0xFF00FF00, 2);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(wide.At(x, 1) != 0, x >= 1 && x <= 5) << x;
    EXPECT_EQ(wide.At(x, 2) != 0, x >= 1 && x <= 5) << x;
    EXPECT_EQ(wide.At(x, 3), 0u) << x;
  }
}

TEST(RgbaImage, PngRoundTripAndBadBytes) {
  RgbaImage img(3, 2, 0x80102030);
  img.Set(2, 1, 0xFFFFFFFF);
  std::vector<uint8_t> png;
  // The half-transparent colour must come back unchanged, since the image stores non-premultiplied
  // bytes.
  ASSERT_TRUE(ui::EncodePngRgba(img.data(), img.Width(), img.Height(), png));
  RgbaImage back;
  ASSERT_EQ(Bitmap_FromPng(png, back), 0);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.At(x, y), img.At(x, y)) << x << ", " << y;

  // Half a PNG and no bytes at all must both fail with -10 and empty a 2 x 2 image.
  std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
  std::vector<uint8_t> none;
  for (const std::vector<uint8_t>* bytes : {&cut, &none}) {
    RgbaImage out(2, 2);
    EXPECT_EQ(Bitmap_FromPng(*bytes, out), -10);
    EXPECT_TRUE(out.empty());
  }
}

TEST(PictureResources, EveryPictureOfTheDialogLoads) {
  // Each id must be found in the table and decode to a picture with at least one pixel.
  const int ids[] = {2016, 2017, 2018, 2019, 2022, 2023, 2024, 2025, 2026, 2027, 2028, 2032, 2033,
                     2034, 2035, 2036, 2037, 2047, 2049, 2050, 2051, 2052, 2055, 2056, 2057, 2059};
  for (int id : ids) {
    RgbaImage img;
    EXPECT_EQ(Bitmap_LoadResource(id, img), 0) << id;
    EXPECT_FALSE(img.empty()) << id;
  }
  RgbaImage hands;
  ASSERT_EQ(Bitmap_LoadResource(2016, hands), 0);
  // The map's rightmost finger (anchor 458 + 40 pixels wide) and lowest palm
  // (227 + 140) lie on the picture, which starts at dialog pixel 12.
  EXPECT_GE(hands.Width(), 458 + 40 - 12);
  // That is at least 486 columns and 355 rows.
  EXPECT_GE(hands.Height(), 227 + 140 - 12);
}

TEST(PictureResources, MissingPictureLeavesTheImageEmpty) {
  // Ids the table lacks, including one just below 2016 and one above 2059, report -1 and still
  // empty the white 4 x 4 image.
  for (int id : {2000, 2015, 2060, -1}) {
    RgbaImage img(4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Bitmap_LoadResource(id, img), -1) << id;
    EXPECT_TRUE(img.empty()) << id;
  }
}

}  // namespace
}  // namespace tg::enrollment
