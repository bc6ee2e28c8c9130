// Block maps, row-edge trace and crop of the finger finder, on small images
// and maps whose values are worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "tg/finder/block_maps.hpp"
#include "tg/finder/finger_finder.hpp"
#include "tg/finder/row_edges.hpp"

namespace tg::finder {
namespace {

TEST(BlockGrid, CountsWholeBlocksInsideTheBorder) {
  struct Case {
    int64_t w, h;
    int cols, rows;
  } cases[] = {{1, 1, 0, 0},       {31, 31, 0, 0},         {32, 32, 1, 1},
               {500, 500, 59, 59}, {1600, 1500, 197, 184}, {20000, 20000, 2497, 2497},
               {-5, 40, 0, 2}};
  for (const Case& c : cases) {
    const BlockGrid g = Seg_BlockGrid(c.w, c.h);
    EXPECT_EQ(g.cols, c.cols) << c.w << " x " << c.h;
    EXPECT_EQ(g.rows, c.rows) << c.w << " x " << c.h;
  }
}

// An image of width w and height h whose pixel (x, y) is f(x, y).
template <class F>
std::vector<uint8_t> Image(int w, int h, F f) {
  std::vector<uint8_t> img(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img[size_t(y) * w + x] = uint8_t(f(x, y));
  return img;
}

TEST(BlockEnergyMap, SumsSquaredCrossGradients) {
  // A ramp of k per column: g1 = -4k and g2 = 0 at every sample, so the
  // sum is 49 * 16 k^2 (k = 4: 12,544, energy 4).
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int energy;
  } cases[] = {
      {"flat", Image(60, 60, [](int, int) { return 90; }), 0},
      {"ramp k=1", Image(60, 60, [](int x, int) { return x; }), 0},
      {"ramp k=3", Image(60, 60, [](int x, int) { return 3 * x; }), 2},
      {"ramp k=4", Image(60, 60, [](int x, int) { return 4 * x; }), 4},
      {"stripes", Image(60, 60, [](int x, int) { return x % 4 < 2 ? 0 : 200; }), 255},
  };
  for (const Case& c : cases) {
    BlockMaps maps;
    ASSERT_TRUE(Seg_BuildBlockMaps(c.image.data(), 60, 60, maps));
    ASSERT_EQ(maps.grid.cols, 4);
    for (uint8_t e : maps.energy) EXPECT_EQ(e, c.energy) << c.name;
  }
}

TEST(BlockEnergyMap, MeanIsTheCentralFourPixels) {
  const std::vector<uint8_t> ramp = Image(60, 60, [](int x, int y) { return 4 * x + y; });
  BlockMaps maps;
  ASSERT_TRUE(Seg_BuildBlockMaps(ramp.data(), 60, 60, maps));
  // Block (0, 0): columns 19, 20 and rows 17, 18: (4 * 39 * 2 + 35 * 2) / 4.
  EXPECT_EQ(maps.mean[0], (4 * 19 + 17 + 4 * 20 + 17 + 4 * 19 + 18 + 4 * 20 + 18) / 4);
  // Block (1, 2): columns 35, 36 and rows 25, 26.
  EXPECT_EQ(maps.mean[1 * 4 + 2], (4 * 35 * 2 + 4 * 36 * 2 + 25 * 2 + 26 * 2) / 4);
}

TEST(BlockEnergyMap, RefusesGridsAboveTheLimit) {
  BlockMaps maps;
  std::vector<uint8_t> row(8 * 4700 + 24);
  // 4,700 x 8 blocks = 37,600 pass; one block column more does not.
  EXPECT_EQ(Seg_BlockGrid(8 * 4700 + 24, 8 * 8 + 24).Blocks(), 37600);
  EXPECT_EQ(Seg_BlockGrid(8 * 4701 + 24, 8 * 8 + 24).Blocks(), 37608);
  EXPECT_FALSE(Seg_BuildBlockMaps(row.data(), 8 * 4701 + 24, 8 * 8 + 24, maps));
  EXPECT_EQ(maps.grid.Blocks(), 0);
}

// A 40 x 50 map, energy 100 in columns 8-32 and rows 10-39, 0 elsewhere.
std::vector<uint8_t> RectangleMap(int cols, int rows) {
  std::vector<uint8_t> m(size_t(cols) * rows, 0);
  for (int r = 10; r <= 39; ++r)
    for (int c = 8; c <= 32; ++c) m[size_t(r) * cols + c] = 100;
  return m;
}

TEST(RowEdges, TraceARectangleAndRunPastItsEnds) {
  const int cols = 40, rows = 50;
  const std::vector<uint8_t> map = RectangleMap(cols, rows);
  std::vector<RowEdge> edges(rows);
  int bottom = -1, top = -1;
  Seg_TraceRowEdges(map.data(), cols, rows, edges.data(), bottom, top);
  // Inside, refinement settles one column in from each side; past the ends
  // the edges close in by eight columns a row.
  EXPECT_EQ(top, 8);
  EXPECT_EQ(bottom, 41);
  struct Row {
    int row, left, right;
  } expected[] = {{8, 16, 24}, {9, 9, 31}, {10, 9, 31}, {25, 9, 31}, {39, 9, 31}, {40, 9, 31}, {41, 16, 24}};
  for (const Row& r : expected) {
    EXPECT_EQ(edges[r.row].left, r.left) << "row " << r.row;
    EXPECT_EQ(edges[r.row].right, r.right) << "row " << r.row;
  }
}

TEST(RowEdges, WideGridsKeepTheirColumns) {
  // 300 block columns: edges beyond 255 must not wrap.
  const int cols = 300, rows = 20;
  std::vector<uint8_t> map(size_t(cols) * rows, 0);
  for (int r = 2; r < 18; ++r)
    for (int c = 100; c <= 280; ++c) map[size_t(r) * cols + c] = 200;
  std::vector<RowEdge> edges(rows);
  int bottom = 0, top = 0;
  Seg_TraceRowEdges(map.data(), cols, rows, edges.data(), bottom, top);
  EXPECT_LT(top, bottom);
  EXPECT_EQ(edges[10].left, 101);
  EXPECT_EQ(edges[10].right, 279);
}

TEST(RowEdges, EmptyAndTinyMapsTraceNothing) {
  const uint8_t quiet[6] = {};
  std::vector<RowEdge> edges(6);
  struct Case {
    int cols, rows;
  } cases[] = {{0, 0}, {1, 1}, {6, 1}, {1, 6}, {3, 2}};
  for (const Case& c : cases) {
    int bottom = -1, top = -1;
    Seg_TraceRowEdges(quiet, c.cols, c.rows, edges.data(), bottom, top);
    EXPECT_EQ(bottom, 0) << c.cols << " x " << c.rows;
    EXPECT_EQ(top, 0) << c.cols << " x " << c.rows;
  }
}

TEST(CropFinger, FitsTheBoxIntoTheImageAndTheBuffer) {
  auto finder = FingerFinder_New();
  ASSERT_TRUE(finder);
  const int w = 1200, h = 1100;
  std::vector<uint8_t> img(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img[size_t(y) * w + x] = uint8_t((x + 3 * y) & 0xFF);
  struct Case {
    const char* name;
    FingerBox box;
    int left, top, width, height;
  } cases[] = {
      {"inside", {.x = 300, .y = 400, .width = 100, .height = 60}, 250, 370, 100, 60},
      {"odd sizes lose a pixel", {.x = 300, .y = 400, .width = 101, .height = 61}, 250, 370, 100, 60},
      {"over the left and top", {.x = 20, .y = 10, .width = 100, .height = 60}, 0, 0, 100, 60},
      {"over the right and bottom", {.x = 1190, .y = 1090, .width = 100, .height = 60}, 1100, 1040, 100, 60},
      {"1000 x 1000 is cut to 810 rows", {.x = 600, .y = 550, .width = 1000, .height = 1000}, 100, 145, 1000, 810},
      {"wider than the image", {.x = 600, .y = 550, .width = 1203, .height = 100}, 0, 500, 1200, 100},
  };
  for (const Case& c : cases) {
    int cw = 0, ch = 0;
    Seg_CropFinger(*finder, img.data(), w, h, c.box, cw, ch);
    ASSERT_EQ(cw, c.width) << c.name;
    ASSERT_EQ(ch, c.height) << c.name;
    for (int y = 0; y < ch; y += 7)
      for (int x = 0; x < cw; x += 5)
        ASSERT_EQ(finder->crop[size_t(y) * cw + x], img[size_t(c.top + y) * w + c.left + x])
            << c.name << " at (" << x << ", " << y << ")";
  }
}

TEST(CropFinger, EmptyBoxesCutNothing) {
  auto finder = FingerFinder_New();
  ASSERT_TRUE(finder);
  const uint8_t img[3 * 3] = {};
  int cw = -1, ch = -1;
  Seg_CropFinger(*finder, img, 3, 3, FingerBox{.x = 1, .y = 1, .width = 40, .height = 40}, cw, ch);
  EXPECT_EQ(cw, 0);  // 3 rounds down to a width of 0
  EXPECT_EQ(ch, 0);
}

}  // namespace
}  // namespace tg::finder
