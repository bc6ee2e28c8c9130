// The steps of NIST's minutiae detector on small hand-made inputs, where a
// fault in a convention (rounding, direction steps, block alignment, the
// contour rules NIST's results depend on) shows directly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contour.hpp"
#include "features.hpp"
#include "lfs_math.hpp"
#include "minutiae.hpp"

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
// row of blocks end at the image's edges, and win where they overlap.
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
  const int blockOf[20] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int x = 0; x < 20; ++x) EXPECT_EQ(Minutiae_PixelBlock(x, 20, 3), blockOf[x]) << x;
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
        EXPECT_EQ(maps.direction[size_t(maps.Index(bx, by))], margin ? kInvalidDirection : c.direction)
            << c.name << " block " << bx << "," << by;
      }
  }
}

// A binary image drawn from text rows: '#' is ridge (1).
BinaryImage Draw(const std::vector<std::string>& rows) {
  BinaryImage b;
  b.width = int(rows[0].size());
  b.height = int(rows.size());
  for (const std::string& row : rows)
    for (char c : row) b.pixels.push_back(c == '#' ? 1 : 0);
  return b;
}

TEST(Nfiq1Binary, FillHolesOfOnePixel) {
  BinaryImage b = Draw({
      "########",
      "#.##..##",  // one valley pixel in a ridge row; a gap of two
      "####..##",
      "########",
      "########",
      "........",
      "..#.....",  // one ridge pixel alone
      "........",
  });
  Bin_FillHoles(b);
  const BinaryImage expected = Draw({
      "########",
      "####..##",
      "####..##",
      "########",
      "########",
      "........",
      "........",
      "........",
  });
  EXPECT_EQ(b.pixels, expected.pixels);
}

// An island of ridge: traced from its end it comes back within its
// perimeter; a longer trace is needed than the perimeter's to say so.
TEST(Nfiq1Contour, TracesAroundAnIsland) {
  const BinaryImage b = Draw({
      "..........",
      "..#####...",
      "..#####...",
      "..........",
  });
  const ContourPoint end{2, 1, 1, 1};  // the island's left end, its edge to the left
  Contour c;
  EXPECT_EQ(Contour_Trace(b, 30, end.x, end.y, end, Turn::kClockwise, c), Trace::kLoop);
  EXPECT_EQ(c.size(), 9u);  // the other nine pixels of the island's rim
  EXPECT_EQ(Contour_Trace(b, 5, end.x, end.y, end, Turn::kClockwise, c), Trace::kDone);
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].x, 3);  // clockwise: along the top to the right
  EXPECT_EQ(c[0].y, 1);
  EXPECT_EQ(Contour_Trace(b, 5, end.x, end.y, {2, 1, 3, 1}, Turn::kClockwise, c), Trace::kIgnore);
  EXPECT_TRUE(Contour_Search(b, 6, 2, 10, end, Turn::kCounterClockwise));
  EXPECT_FALSE(Contour_Search(b, 6, 2, 3, end, Turn::kCounterClockwise));
}

// NIST's high-curvature contour: a loop closed by the clockwise half is a
// loop; one closed by the counter-clockwise half is a plain contour of what
// was traced, where the centred contour reports the loop.
TEST(Nfiq1Contour, HighCurvatureLoops) {
  const BinaryImage island = Draw({
      "............",
      "..#######...",  // a rim of 14 pixels
      "..#######...",
      "............",
  });
  const ContourPoint end{2, 1, 1, 1};
  Contour c;
  EXPECT_EQ(Contour_HighCurvature(island, 14, end, c), Trace::kLoop);
  ASSERT_EQ(c.size(), 14u);  // the point, then the rim counter-clockwise
  EXPECT_EQ(c[1].x, 2);
  EXPECT_EQ(c[1].y, 2);
  EXPECT_EQ(Contour_HighCurvature(island, 7, end, c), Trace::kDone);
  EXPECT_EQ(c.size(), 14u);  // seven, the point, six (the seventh closes the loop)
  EXPECT_EQ(Contour_Centred(island, 7, end, c), Trace::kLoop);
  EXPECT_EQ(Contour_Centred(island, 6, end, c), Trace::kDone);
  EXPECT_EQ(c.size(), 13u);
}

TEST(Nfiq1Quality, MapLevels) {
  // A 9 x 9 map, every block valid, with one block of low flow and one
  // without direction.
  BlockMaps maps;
  maps.width = maps.height = 9;
  maps.direction.assign(81, 3);
  maps.lowContrast.assign(81, 0);
  maps.lowFlow.assign(81, 0);
  maps.highCurve.assign(81, 0);
  maps.lowFlow[size_t(maps.Index(2, 2))] = 1;
  maps.direction[size_t(maps.Index(6, 6))] = kInvalidDirection;
  std::vector<int> q;
  Quality_Map(maps, q);
  struct Case {
    int bx, by, level;
  } cases[] = {
      {0, 4, 1}, {8, 8, 1}, {1, 1, 1},  // within two blocks of the edge
      {2, 2, 2},                        // low flow itself: 3, less 1
      {4, 2, 3}, {4, 4, 2},             // near low flow; near both
      {6, 6, 0},                        // no direction
      {4, 5, 2}, {6, 2, 4},             // near the invalid block only; near neither
  };
  for (const Case& c : cases) EXPECT_EQ(q[size_t(maps.Index(c.bx, c.by))], c.level) << c.bx << "," << c.by;
}

TEST(Nfiq1Features, ReliabilityLevelsAreStrict) {
  MinutiaList minutiae(7);
  const double reliabilities[7] = {0.5, 0.55, 0.6, 0.75, 0.8, 0.95, 0.99};
  for (size_t i = 0; i < minutiae.size(); ++i) minutiae[i].reliability = reliabilities[i];
  const std::vector<int> quality = {0, 1, 2, 3, 4, 4, 4, 4, 0, 0};
  const Features f = Nfiq1_Features(minutiae, quality);
  EXPECT_EQ(f.foregroundBlocks, 7);
  EXPECT_EQ(f.minutiae, 7);
  const std::array<float, kReliabilityLevels> reliable = {6, 4, 4, 2, 2};
  EXPECT_EQ(f.reliable, reliable);
  const std::array<float, kQualityZones> shares = {1 / 7.0f, 1 / 7.0f, 1 / 7.0f, 4 / 7.0f};
  EXPECT_EQ(f.zoneShare, shares);
}

// NIST's ridge counting leaves one minutia per pixel, in its column-major
// order x * width + y.
TEST(Nfiq1Minutiae, DuplicatesRemovedInColumnOrder) {
  auto at = [](int x, int y, int direction) {
    Minutia m;
    m.x = x;
    m.y = y;
    m.direction = direction;
    return m;
  };
  MinutiaList m = {at(5, 1, 0), at(2, 9, 1), at(5, 1, 2), at(2, 3, 3), at(3, 0, 4)};
  Minutiae_RemoveDuplicates(10, m);
  ASSERT_EQ(m.size(), 4u);
  const int directions[4] = {3, 1, 4, 2};  // (2,3) (2,9) (3,0) (5,1): the later of the pair kept
  for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].direction, directions[i]) << i;
}

}  // namespace
}  // namespace tg::nfiq1
