#include "tg/ui/canvas.hpp"

#include <gtest/gtest.h>

namespace tg::ui {
namespace {

// A 4 x 3 source whose pixels name their place: (10 x + y, 0, 0).
Canvas Numbered() {
  Canvas c(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) c.Set(x, y, {uint8_t(10 * x + y), 0, 0});
  return c;
}

// Each case copies a block of the numbered source into a 5 x 4 canvas of
// 200s, partly outside one or the other; every target pixel is checked
// against the pixel copy's rule.
TEST(Canvas, CopyLeavesOutWhatLiesOutsideEitherCanvas) {
  struct Case {
    const char* name;
    int srcX, srcY, dstX, dstY, w, h;
  };
  const Case cases[] = {
      {"inside", 1, 1, 2, 1, 2, 2},       {"source left and top", -1, -1, 0, 0, 3, 3},
      {"target right", 0, 0, 3, 2, 4, 3}, {"target left and top", 1, 0, -2, -1, 4, 3},
      {"source right", 2, 0, 0, 0, 4, 3}, {"all outside", 0, 0, 6, 0, 2, 2},
      {"empty", 0, 0, 0, 0, 0, 3},
  };
  const Canvas src = Numbered();
  for (const Case& c : cases) {
    Canvas target(5, 4, {200, 200, 200});
    target.CopyFrom(src, c.srcX, c.srcY, c.dstX, c.dstY, c.w, c.h);
    for (int ty = 0; ty < 4; ++ty)
      for (int tx = 0; tx < 5; ++tx) {
        const int sx = tx - c.dstX + c.srcX, sy = ty - c.dstY + c.srcY;
        const bool copied = tx >= c.dstX && tx < c.dstX + c.w && ty >= c.dstY && ty < c.dstY + c.h && sx >= 0 &&
                            sx < 4 && sy >= 0 && sy < 3;
        const Rgb want = copied ? src.At(sx, sy) : Rgb{200, 200, 200};
        ASSERT_EQ(target.At(tx, ty), want) << c.name << " at " << tx << "," << ty;
      }
  }
}

TEST(Canvas, FillClipsToTheCanvas) {
  Canvas c(4, 3, {1, 2, 3});
  c.Fill({-2, 1, 4, 5}, {9, 8, 7});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const Rgb want = x < 2 && y >= 1 ? Rgb{9, 8, 7} : Rgb{1, 2, 3};
      ASSERT_EQ(c.At(x, y), want) << x << "," << y;
    }
  c.Fill({5, 0, 2, 2}, {0, 0, 0});  // outside: nothing
  EXPECT_EQ(c.At(3, 0), (Rgb{1, 2, 3}));
}

}  // namespace
}  // namespace tg::ui
