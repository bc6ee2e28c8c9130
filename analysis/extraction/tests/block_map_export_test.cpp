// The block map read-out of an analysed context.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "extraction_test_support.hpp"
#include "tg/analysis/block_grid.hpp"
#include "tg/extraction/block_map_export.hpp"

namespace tg::extraction {
namespace {

TEST(BlockMapExport, GridBytesThenCodeAndCoherencePerBlock) {
  auto rig = std::make_unique<testing::Rig>();
  testing::Blank(*rig, 300, 400, 128);
  testing::SetAnalysis(*rig, {});
  analysis::FingerWorkContext& c = *rig->current;
  const int blocks = c.blockCols * c.blockRows;
  for (int i = 0; i < blocks; ++i) c.orientationMap[i] = uint8_t(i), c.coherenceMap[i] = uint8_t(255 - i % 200);
  const size_t bytes = Ext_BlockMapBytes(c);
  ASSERT_EQ(bytes, size_t(4 + 2 * blocks));
  std::vector<uint8_t> out(bytes + 1, 0xEE);
  ASSERT_EQ(Ext_BlockMapExport(c, out.data(), out.size()), bytes);
  EXPECT_EQ(out[0], c.blockCols);
  EXPECT_EQ(out[1], c.blockRows);
  EXPECT_EQ(out[2], 12);
  EXPECT_EQ(out[3], 10);
  const int last = blocks - 1;
  EXPECT_EQ(out[4 + 2 * 7], 7);
  EXPECT_EQ(out[5 + 2 * 7], 248);
  EXPECT_EQ(out[4 + 2 * last], uint8_t(last));
  EXPECT_EQ(out[5 + 2 * last], uint8_t(255 - last % 200));
  EXPECT_EQ(out[bytes], 0xEE);
  // Too little room, no area or no usable grid: nothing is written.
  std::vector<uint8_t> small(bytes - 1, 0xEE);
  EXPECT_EQ(Ext_BlockMapExport(c, small.data(), small.size()), 0u);
  EXPECT_EQ(small[0], 0xEE);
  EXPECT_EQ(Ext_BlockMapExport(c, nullptr, bytes), 0u);
  c.blockSize = 0;
  EXPECT_EQ(Ext_BlockMapBytes(c), 0u);
  EXPECT_EQ(Ext_BlockMapExport(c, out.data(), out.size()), 0u);
}

}  // namespace
}  // namespace tg::extraction
