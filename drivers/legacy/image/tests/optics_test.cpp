#include <gtest/gtest.h>

#include <vector>

#include "tg/legacy/warp.hpp"

namespace tg::legacy {
namespace {

ScannerIdentity IdentityOf(int family) {
  ScannerIdentity id;
  id.family = family;
  id.valid = 1;
  return id;
}

OpticsParams ModelOptics(int elementType, int w, int h, int family) {
  OpticsParams optics;
  EXPECT_EQ(Optics_FromModelTable(elementType, w, h, family, &optics), 0)
      << "element " << elementType << " " << w << "x" << h << " family " << family;
  return optics;
}

// Every row of the model table with a family whose first resolution is the
// row's output (element 16 left out: its prism index is out of range).
struct ModelCase {
  int row;
  int elementType;
  int width;
  int height;
  int family;
};

const ModelCase kModelCases[] = {
    {1, 1, 296, 360, 0},   {2, 2, 312, 372, 0},    {3, 9, 312, 372, 0},        {4, 15, 312, 372, 0},
    {5, 4, 316, 376, 0},   {6, 12, 428, 376, 2},   {7, 7, 428, 376, 2},        {8, 11, 872, 560, 3},
    {8, 11, 872, 560, 4},  {8, 11, 872, 560, 8},   {9, 14, 1188, 780, 3},      {9, 14, 1188, 780, 8},
    {10, 8, 424, 508, 0},  {11, 19, 1188, 780, 4}, {12, 20, 2048, 1328, 8},    {14, 14, 640, 560, 2},
    {15, 14, 472, 560, 0}, {16, 14, 472, 560, 6},  {17, 11, 472, 560, 9},      {18, 14, 640, 560, 7},
    {19, 19, 640, 560, 1}, {20, 19, 472, 560, 0},  {21, 19, 472, 560, 6},      {22, 19, 640, 560, 7},
    {23, 19, 608, 720, 0}, {24, 19, 608, 720, 9},  {25, 442, 3000, 1860, 442}, {26, 442, 1480, 912, 443},
};

TEST(OpticsWarps, EveryModelRowBuildsItsFamilysWarpsAtTheTargetSizes) {
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(testing::Message() << "model row " << c.row << " family " << c.family);
    const OpticsParams optics = ModelOptics(c.elementType, c.width, c.height, c.family);
    OpticsState state;
    ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(c.family)), 0);
    ASSERT_GE(state.slotCount, 2);
    for (int s = 0; s < state.slotCount; ++s) {
      const WarpSlot& slot = state.slots[size_t(s)];
      const RowWarpTable& t = (*state.tables)[size_t(slot.table)];
      SCOPED_TRACE(testing::Message() << "slot " << s << " at " << slot.ppi << " ppi, " << slot.width << "x"
                                      << slot.height << " from " << t.sensorWidth << "x" << t.sensorHeight);
      EXPECT_EQ(t.outWidth + std::max(0, t.padWidth), slot.width);
      EXPECT_EQ(t.outHeight + t.padHeight, slot.height);
      // A flat raw frame comes out flat, margins included, with either interpolation.
      std::vector<uint8_t> raw(size_t(t.sensorWidth) * size_t(t.sensorHeight), 137);
      std::vector<uint8_t> out(size_t(slot.width) * size_t(slot.height), 0);
      for (int cubic : {0, 1}) {
        int ow = 0, oh = 0;
        ASSERT_EQ(Warp_Correct(state, raw.data(), out.data(), t.sensorWidth, t.sensorHeight, &ow, &oh, cubic, slot.ppi),
                  0);
        EXPECT_EQ(ow, slot.width);
        EXPECT_EQ(oh, slot.height);
        const auto off = std::find_if(out.begin(), out.end(), [](uint8_t v) { return v != 137; });
        EXPECT_EQ(off, out.end()) << "first pixel not 137 at " << (off - out.begin());
      }
    }
  }
}

// The correction keeps the order of the platen: a raw frame that brightens
// downwards and rightwards does so in every written row and column.
TEST(OpticsWarps, CorrectionKeepsRowAndColumnOrder) {
  for (const ModelCase& c : {kModelCases[0], kModelCases[7], kModelCases[22]}) {
    SCOPED_TRACE(testing::Message() << "model row " << c.row);
    OpticsState state;
    ASSERT_EQ(Optics_EnsureWarps(state, ModelOptics(c.elementType, c.width, c.height, c.family), IdentityOf(c.family)),
              0);
    const RowWarpTable& t = (*state.tables)[0];
    const WarpSlot& slot = state.slots[0];
    std::vector<uint8_t> down(size_t(c.width) * c.height), across(down.size());
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        down[size_t(y) * c.width + x] = uint8_t(y * 255 / (c.height - 1));
        across[size_t(y) * c.width + x] = uint8_t(x * 255 / (c.width - 1));
      }
    std::vector<uint8_t> outDown(size_t(slot.width) * slot.height), outAcross(outDown.size());
    int w = 0, h = 0;
    ASSERT_EQ(Warp_Correct(state, down.data(), outDown.data(), c.width, c.height, &w, &h, 0, slot.ppi), 0);
    ASSERT_EQ(Warp_Correct(state, across.data(), outAcross.data(), c.width, c.height, &w, &h, 0, slot.ppi), 0);
    for (int y = 1; y < h; ++y)
      ASSERT_GE(outDown[size_t(y) * w + w / 2], outDown[size_t(y - 1) * w + w / 2]) << "row " << y;
    for (int x = 1; x < w; ++x)
      ASSERT_GE(outAcross[size_t(h / 2) * w + x], outAcross[size_t(h / 2) * w + x - 1]) << "column " << x;
    // The written rows span most of the sensor height.
    EXPECT_GT(t.sourceRow[t.skipTop + t.outHeight - 1] - t.sourceRow[t.skipTop], c.height / 2);
  }
}

TEST(OpticsWarps, SizesOnlyWithoutBuffersAndMissingSlots) {
  OpticsState state;
  const OpticsParams optics = ModelOptics(11, 872, 560, 8);
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(8)), 0);
  int w = 0, h = 0;
  EXPECT_EQ(Warp_Correct(state, nullptr, nullptr, 872, 560, &w, &h, 0, 1000), 0);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 1000);
  EXPECT_EQ(Warp_Correct(state, nullptr, nullptr, 872, 560, &w, &h, 0, 569), 6);
  EXPECT_EQ(Warp_Correct(state, nullptr, nullptr, 870, 560, &w, &h, 0, 500), 6);
  // Preview frames: half and quarter size at 500 ppi, but a half frame never serves 1000.
  int slot = -1;
  EXPECT_EQ(Warp_FindSlot(state, 500, 436, 280, &slot), 0);
  EXPECT_EQ(Warp_FindSlot(state, 500, 218, 140, &slot), 0);
  EXPECT_EQ(Warp_FindSlot(state, 1000, 436, 280, &slot), 6);
}

TEST(OpticsTables, ModelRowChoice) {
  OpticsParams optics;
  // Element type 19, 472 x 560 in family 6 (first row 500 ppi, 260 x 492): row 21.
  ASSERT_EQ(Optics_FromModelTable(19, 472, 560, 6, &optics), 0);
  EXPECT_DOUBLE_EQ(optics.cameraAngle, 18.8);
  EXPECT_DOUBLE_EQ(optics.pixelPitchUm, 5.2);
  // 10 % or more off every row of the element type: an exact size of any type, else 1.
  ASSERT_EQ(Optics_FromModelTable(99, 872, 560, 3, &optics), 0);
  EXPECT_EQ(optics.elementType, 11);
  EXPECT_EQ(Optics_FromModelTable(19, 530, 560, 6, &optics), 1);
  EXPECT_EQ(Optics_FromModelTable(19, 472, 560, 5, &optics), 1);  // no resolution row
  // The special size of family 0 picks the 400 x 560 rows.
  ASSERT_EQ(Optics_FromModelTable(12, 428, 376, 0, &optics), 0);
  EXPECT_DOUBLE_EQ(optics.focalLength, 12.19);
  // The large-area rows carry the thin-lens extras.
  ASSERT_EQ(Optics_FromModelTable(442, 1480, 912, 443, &optics), 0);
  EXPECT_DOUBLE_EQ(optics.objectDistance, 247);
  EXPECT_EQ(optics.firstRow, 80);
  double pitch = 1.5;
  EXPECT_EQ(Optics_PixelPitch(3, &pitch), 1);
  EXPECT_DOUBLE_EQ(pitch, 1.5);
}

TEST(OpticsTables, Resolutions) {
  ResolutionRow row;
  ASSERT_EQ(Resolution_FirstRow(6, &row), 0);
  EXPECT_EQ(row.ppi, 500);
  EXPECT_EQ(row.width, 260);
  ASSERT_EQ(Resolution_Row(8, 1000, &row), 0);
  EXPECT_EQ(row.height, 1000);
  EXPECT_EQ(Resolution_Row(3, 1000, &row), 1);
  EXPECT_EQ(Resolution_SpecialSize(0, 428, 376, &row), 1);
  EXPECT_EQ(row.width, 400);
  EXPECT_EQ(Resolution_SpecialSize(2, 428, 376, &row), 0);
}

TEST(OpticsRanges, InclusiveLimits) {
  const OpticsParams base = ModelOptics(11, 872, 560, 8);
  struct Case {
    const char* what;
    double OpticsParams::*field;
    double value;
    int status;
  };
  const Case cases[] = {
      {"pitch 16", &OpticsParams::pixelPitchUm, 16, 0},     {"pitch 16.01", &OpticsParams::pixelPitchUm, 16.01, 2},
      {"pitch 1.99", &OpticsParams::pixelPitchUm, 1.99, 2}, {"angle -20", &OpticsParams::cameraAngle, -20, 0},
      {"angle 20.5", &OpticsParams::cameraAngle, 20.5, 2},  {"index 1.3", &OpticsParams::prismIndex, 1.3, 2},
      {"focal 50", &OpticsParams::focalLength, 50, 2},      {"offset 0.79", &OpticsParams::platenOffset, 0.79, 2},
  };
  for (const Case& c : cases) {
    OpticsParams optics = base;
    optics.*c.field = c.value;
    EXPECT_EQ(Optics_CheckRanges(optics), c.status) << c.what;
  }
  // Element type 16 taken from the model table fails its range check.
  OpticsState state;
  EXPECT_EQ(Optics_EnsureWarps(state, ModelOptics(16, 336, 400, 0), IdentityOf(0)), 2);
  EXPECT_FALSE(state.warpsBuilt);
}

TEST(OpticsDpi, FamilyChoices) {
  OpticsState state;
  EXPECT_EQ(Optics_SetOutputDpi(state, 8, 1000), 108);  // before the first build
  const OpticsParams optics = ModelOptics(19, 472, 560, 6);
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(6)), 0);
  // Family 6 with no choice builds as family 0: 569 by default, 500 on request.
  EXPECT_EQ(state.defaultDpi, 569);
  EXPECT_EQ(Optics_CurrentDpi(state), 569);
  EXPECT_EQ(Optics_SetOutputDpi(state, 2, 500), 108);  // a family without a choice
  EXPECT_EQ(Optics_SetOutputDpi(state, 6, 500), 0);
  EXPECT_EQ(state.defaultDpi, 569);
  EXPECT_EQ(Optics_CurrentDpi(state), 500);
  int slot = -1;
  EXPECT_EQ(Warp_FindCurrentSlot(state, 472, 560, &slot), 0);
  EXPECT_EQ(state.slots[size_t(slot)].width, 260);
  EXPECT_EQ(Optics_SetOutputDpi(state, 6, 1000), 108);
  EXPECT_EQ(Optics_SetOutputDpi(state, 8, 569), 108);
  EXPECT_EQ(Optics_SetOutputDpi(state, 6, -1), 0);
  EXPECT_EQ(Optics_CurrentDpi(state), 569);
  EXPECT_EQ(Optics_SetOutputDpi(state, 6, 569), 0);  // the current one
}

TEST(OpticsWarps, RebuildOnlyWhenIdentityOrOpticsChange) {
  OpticsState state;
  OpticsParams optics = ModelOptics(11, 872, 560, 8);
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(8)), 0);
  state.slots[0].width = 1;  // a rebuild would restore it
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(8)), 0);
  EXPECT_EQ(state.slots[0].width, 1);
  optics.cameraAngle += 0.00001;  // below the compared precision
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(8)), 0);
  EXPECT_EQ(state.slots[0].width, 1);
  optics.cameraAngle += 0.001;
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(8)), 0);
  EXPECT_EQ(state.slots[0].width, 500);
  // An identity without its valid flag never counts as the same scanner.
  state.slots[0].width = 1;
  ScannerIdentity unflagged = IdentityOf(8);
  unflagged.valid = 0;
  ASSERT_EQ(Optics_EnsureWarps(state, optics, unflagged), 0);
  EXPECT_EQ(state.slots[0].width, 500);
}

// The natural size of a build: rows and warped width without a target limit.
RowWarpTable NaturalTable(const OpticsParams& optics, int ppi) {
  OpticsState probe;
  Warp_Build(probe, optics, ppi, 6000, 1500);
  return (*probe.tables)[0];
}

TEST(OpticsWarps, ShortfallToleranceAt1000Ppi) {
  const OpticsParams optics = ModelOptics(11, 872, 560, 8);
  const RowWarpTable natural = NaturalTable(optics, 1000);
  ASSERT_GT(natural.rows, 100);
  ASSERT_LT(natural.rows, kWarpBuildRows - 200);
  OpticsState state;
  EXPECT_EQ(Warp_Build(state, optics, 1000, natural.outWidth, natural.rows + 24), 0);
  EXPECT_EQ(Warp_Build(state, optics, 1000, natural.outWidth, natural.rows + 25), 1);
  EXPECT_EQ(Warp_Build(state, optics, 1000, natural.outWidth + 12, natural.rows), 0);
  EXPECT_EQ(Warp_Build(state, optics, 1000, natural.outWidth + 13, natural.rows), 1);
  // Failed builds give their slot back: two taken, three free.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Warp_Build(state, optics, 500, 10, 10), 0);
  EXPECT_EQ(Warp_Build(state, optics, 500, 10, 10), 5);
}

TEST(OpticsWarps, MarginsSplitWithTheLargerHalfAtBottomAndRight) {
  const OpticsParams optics = ModelOptics(11, 872, 560, 8);
  const RowWarpTable natural = NaturalTable(optics, 500);
  OpticsState state;
  const int width = natural.outWidth + 5, height = natural.rows + 3;
  ASSERT_EQ(Warp_Build(state, optics, 500, width, height), 0);
  // Raw levels grow to the right and downwards, so no written row or column repeats.
  std::vector<uint8_t> raw(872 * 560);
  for (int y = 0; y < 560; ++y)
    for (int x = 0; x < 872; ++x) raw[size_t(y) * 872 + x] = uint8_t((x / 4 + y / 3) % 256 / 2 + (x + y) / 40);
  std::vector<uint8_t> out(size_t(width) * size_t(height));
  int ow = 0, oh = 0;
  ASSERT_EQ(Warp_Correct(state, raw.data(), out.data(), 872, 560, &ow, &oh, 0, 500), 0);
  auto row = [&](int y) { return std::vector<uint8_t>(out.begin() + y * width, out.begin() + (y + 1) * width); };
  auto column = [&](int x) {
    std::vector<uint8_t> c;
    for (int y = 0; y < height; ++y) c.push_back(out[size_t(y) * width + x]);
    return c;
  };
  EXPECT_EQ(row(0), row(1));  // 1 row on top
  EXPECT_NE(row(1), row(2));
  EXPECT_EQ(row(height - 1), row(height - 3));  // 2 at the bottom
  EXPECT_NE(row(height - 3), row(height - 4));
  EXPECT_EQ(column(0), column(2));  // 2 columns on the left
  EXPECT_NE(column(2), column(3));
  EXPECT_EQ(column(width - 1), column(width - 4));  // 3 on the right
  EXPECT_NE(column(width - 4), column(width - 5));
}

TEST(OpticsWarps, SensorPointMapIsMonotone) {
  const OpticsParams optics = ModelOptics(19, 608, 720, 9);
  OpticsState state;
  ASSERT_EQ(Optics_EnsureWarps(state, optics, IdentityOf(0)), 0);
  for (int slot = 0; slot < state.slotCount; ++slot) {
    const RowWarpTable& t = (*state.tables)[size_t(state.slots[size_t(slot)].table)];
    const int midColumn = t.sensorWidth / 2, midRow = t.sensorHeight / 2, midOut = t.outWidth / 2;
    const float midX = float(midColumn), midY = float(midRow);
    float lastY = -1e9f;
    for (float y = 1; y < float(t.sourceRow[t.outHeight - 1]); y += 0.25f) {
      float ox = 0, oy = 0;
      Warp_MapSensorPoint(state, slot, midX, y, &ox, &oy);
      ASSERT_GE(oy, lastY) << "slot " << slot << " y " << y;
      lastY = oy;
    }
    float lastX = -1;
    for (float x = 0; x < float(t.sensorWidth); x += 1) {
      float ox = 0, oy = 0;
      Warp_MapSensorPoint(state, slot, x, midY, &ox, &oy);
      ASSERT_GE(ox, lastX) << "slot " << slot << " x " << x;
      lastX = ox;
    }
    // The middle of the sensor lands near the middle of the output width.
    float ox = 0, oy = 0;
    Warp_MapSensorPoint(state, slot, midX, midY, &ox, &oy);
    EXPECT_NEAR(ox, midOut, 1.0);
  }
  float ox = 1, oy = 1;
  Warp_MapSensorPoint(state, 7, 10, 10, &ox, &oy);  // no such slot
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 0);
}

}  // namespace
}  // namespace tg::legacy
