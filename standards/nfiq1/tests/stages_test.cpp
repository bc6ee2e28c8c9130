// The steps of NIST's minutiae detector on small hand-made inputs, where a
// fault in a convention (rounding, direction steps, block alignment, the
// contour rules NIST's results depend on) shows directly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tg/nfiq1/block_maps.hpp"
#include "tg/nfiq1/lfs_math.hpp"

namespace tg::nfiq1 {
namespace {

TEST(Nfiq1Math, RoundingAndDirections) {
  EXPECT_EQ(Lfs_Round(2.5), 3);
  EXPECT_EQ(Lfs_Round(-2.5), -3);
  EXPECT_EQ(Lfs_Round(2.49), 2);
  EXPECT_EQ(Lfs_Trunc(0.1), 1638 / 16384.0);
  EXPECT_EQ(Lfs_Trunc(-0.1), -1638 / 16384.0);
  // Full-circle directions: 0 up, clockwise in 32 steps.
  struct Case {
    int tx, ty, direction;
  } cases[] = {{10, 0, 0}, {20, 0, 4}, {20, 10, 8}, {20, 20, 12}, {10, 20, 16}, {0, 10, 24}, {0, 0, 28}, {10, 10, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Lfs_LineToDirection(10, 10, c.tx, c.ty, kDirections), c.direction) << c.tx << "," << c.ty;
}

TEST(Nfiq1Math, LinePoints) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> points;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {3, 3, 3, 0, {{3, 3}, {3, 2}, {3, 1}, {3, 0}}},
      {0, 0, -2, 2, {{0, 0}, {-1, 1}, {-2, 2}}},
      {5, 5, 5, 5, {{5, 5}}},
  };
  for (const Case& c : cases) {
    std::vector<PixelPoint> line;
    Lfs_LinePoints(c.x1, c.y1, c.x2, c.y2, line);
    std::vector<std::pair<int, int>> got;
    for (const PixelPoint& p : line) got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, c.points) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

// Blocks of an image whose sides are no multiple of 8: the last column and
// row of blocks end at the image's edges.
TEST(Nfiq1Maps, BlocksAlignToTheFarEdges) {
  std::vector<int> origins;
  int w = 0, h = 0;
  constexpr int kPad = 2, kPaddedWidth = 20 + 2 * kPad;
  Maps_BlockOrigins(20, 17, kPad, kPaddedWidth, origins, w, h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 3);
  const int xs[3] = {0, 8, 12}, ys[3] = {0, 8, 9};
  for (int by = 0; by < 3; ++by)
    for (int bx = 0; bx < 3; ++bx)
      EXPECT_EQ(origins[size_t(by * 3 + bx)], (ys[by] + kPad) * kPaddedWidth + xs[bx] + kPad) << bx << "," << by;
}

// Stripes give the direction of their ridges: 0 vertical, 4 rising to the
// right, 8 horizontal; the map's margin has none.
TEST(Nfiq1Maps, DirectionsOfStripes) {
  constexpr int kSide = 96;
  struct Case {
    const char* name;
    int fx, fy;  // the grey varies along fx * x + fy * y
    int direction;
  } cases[] = {{"vertical", 1, 0, 0}, {"rising", 1, 1, 4}, {"horizontal", 0, 1, 8}, {"falling", 1, -1, 12}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        image[size_t(y * kSide + x)] = uint8_t(128 + 100 * std::cos(2 * M_PI * (c.fx * x + c.fy * y) / 9.0));
    PaddedImage padded;
    BlockMaps maps;
    Maps_PadImage(image.data(), kSide, kSide, padded);
    Maps_Compute(padded, kSide, kSide, maps);
    for (int by = 0; by < maps.height; ++by)
      for (int bx = 0; bx < maps.width; ++bx) {
        const bool margin = bx == 0 || by == 0 || bx == maps.width - 1 || by == maps.height - 1;
        EXPECT_EQ(maps.direction[size_t(maps.index(bx, by))], margin ? kInvalidDirection : c.direction)
            << c.name << " block " << bx << "," << by;
      }
  }
}

}  // namespace
}  // namespace tg::nfiq1
