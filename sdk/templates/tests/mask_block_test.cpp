#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "template_fixtures.hpp"
#include "tg/templates/mask_block.hpp"

namespace tg::templates {
namespace {

using namespace testing;
using analysis::FingerWorkContext;

constexpr uint16_t kThreshold = 133;

// A context analysed into a cols x rows grid whose block b has quality 200
// when marked(b), else 100.
ContextPtr MaskContext(int cols, int rows, const std::function<bool(int)>& marked, uint8_t ridge = 40,
                       uint8_t energy = 30) {
  ContextPtr c = NewContext();
  c->marginX = 12;
  c->marginY = 12;
  c->blockSize = 10;
  c->blockCols = uint16_t(cols);
  c->blockRows = uint16_t(rows);
  for (int b = 0; b < cols * rows; ++b) c->qualityMap[b] = marked(b) ? 200 : 100;
  c->qualityValid = 1;
  c->meanRidge = ridge;
  c->meanEnergy = energy;
  return c;
}

Bytes Data(const ExtendedBlock& block) { return Bytes(block.data, block.data + block.dataLength); }

ExtendedBlock Block(uint16_t type, const Bytes& data) {
  ExtendedBlock b{};
  b.type = type;
  b.dataLength = uint16_t(data.size());
  b.blockLength = uint16_t(4 + data.size());
  std::memcpy(b.data, data.data(), data.size());
  return b;
}

TEST(MaskBlock, SmallAlternatingMaskIsPacked) {
  auto c = MaskContext(3, 2, [](int b) { return b == 0 || b == 2 || b == 4; });
  ExtendedBlock block{};
  ASSERT_TRUE(MaskBlock_FromContext(*c, kThreshold, block));
  EXPECT_EQ(block.type, kPackedMaskType);
  EXPECT_EQ(Data(block), Hex("0C 0C 0A 03 02  05 02  28 1E"));
  EXPECT_EQ(block.blockLength, 13);
}

TEST(MaskBlock, MaskAlternatingAtEveryBlockIsPacked) {
  auto c = MaskContext(40, 30, [](int b) { return b % 2 == 0; });
  ExtendedBlock block{};
  ASSERT_TRUE(MaskBlock_FromContext(*c, kThreshold, block));
  EXPECT_EQ(block.type, kPackedMaskType);
  EXPECT_EQ(block.dataLength, 5 + 30 * 5 + 2);
}

TEST(MaskBlock, AllClearMaskOf30By40IsRunLengthIn18Bytes) {
  auto c = MaskContext(40, 30, [](int) { return false; });
  ExtendedBlock block{};
  ASSERT_TRUE(MaskBlock_FromContext(*c, kThreshold, block));
  EXPECT_EQ(block.type, kRunLengthMaskType);
  // 1200 clear blocks: nine runs of 127 and one of 57; quality bytes; checksum.
  EXPECT_EQ(Data(block), Hex("0C 0C 0A 28 1E  7F7F7F7F7F7F7F7F7F 39  28 1E  F6"));
}

TEST(MaskBlock, BothEncodingsReadBackToTheMask) {
  const std::function<bool(int)> masks[] = {
      [](int b) { return b % 2 == 0; },          // packed
      [](int b) { return b > 300 && b < 900; },  // run-length
      [](int b) { return (b / 7) % 3 == 0; },
  };
  for (const auto& marked : masks) {
    auto c = MaskContext(40, 30, marked);
    ExtendedBlock block{};
    ASSERT_TRUE(MaskBlock_FromContext(*c, kThreshold, block));
    auto back = NewContext();
    ASSERT_EQ(MaskBlock_ToContext(block, *back), status::kOk);
    EXPECT_EQ(back->qualityValid, 1);
    EXPECT_EQ(back->blockCols, 40);
    EXPECT_EQ(back->blockRows, 30);
    EXPECT_EQ(back->blockSize, 10);
    EXPECT_EQ(back->marginX, 12);
    EXPECT_EQ(back->meanRidge, 40);
    for (int b = 0; b < 1200; ++b) ASSERT_EQ(back->qualityMap[b], marked(b) ? 255 : 0) << b;
  }
}

TEST(MaskBlock, QualityByte128ReadsBackAs129FromRunLengthAnd128FromPacked) {
  struct Case {
    std::function<bool(int)> marked;
    uint16_t type;
    uint8_t ridge;
  } cases[] = {{[](int) { return false; }, kRunLengthMaskType, 129},
               {[](int b) { return b % 2; }, kPackedMaskType, 128}};
  for (const Case& k : cases) {
    auto c = MaskContext(40, 30, k.marked, 128);
    ExtendedBlock block{};
    ASSERT_TRUE(MaskBlock_FromContext(*c, kThreshold, block));
    ASSERT_EQ(block.type, k.type);
    auto back = NewContext();
    ASSERT_EQ(MaskBlock_ToContext(block, *back), status::kOk);
    EXPECT_EQ(back->meanRidge, k.ridge);
  }
}

TEST(MaskBlock, MasksTooLargeForABlockGiveNone) {
  struct Case {
    int cols, rows;
  } cases[] = {{100, 82} /* 8,200 blocks */, {100, 81} /* packed 1,060 bytes */};
  for (const Case& k : cases) {
    auto c = MaskContext(k.cols, k.rows, [](int b) { return b % 2; });
    ExtendedBlock block{};
    block.blockLength = 99;
    EXPECT_FALSE(MaskBlock_FromContext(*c, kThreshold, block)) << k.cols << "x" << k.rows;
    EXPECT_EQ(block.blockLength, 0);
  }
}

TEST(MaskBlock, CorruptBlocksAreRefusedWithinTheMap) {
  struct Case {
    const char* name;
    ExtendedBlock block;
  } cases[] = {
      {"wrong checksum", Block(kRunLengthMaskType, Hex("0C0C0A0302 86 00 00 87"))},
      {"nothing after the header", Block(kRunLengthMaskType, Hex("0C0C0A0302"))},
      {"shorter than the header", Block(kPackedMaskType, Hex("0C0C0A03"))},
      {"255 x 255 blocks", Block(kRunLengthMaskType, Hex("0C0C0AFFFF 7F 00 00 7F"))},
      {"more blocks than the map", Block(kPackedMaskType, Hex("0C0C0AFAC8 00"))},
      {"block size 0", Block(kPackedMaskType, Hex("0C0C000302 05 02 00 00"))},
      {"no columns", Block(kPackedMaskType, Hex("0C0C0A0002 00 00"))},
  };
  for (const Case& k : cases) {
    auto c = NewContext();
    c->blockCols = 5;
    EXPECT_EQ(MaskBlock_ToContext(k.block, *c), status::kBadArgument) << k.name;
    EXPECT_EQ(c->qualityValid, 0) << k.name;
    EXPECT_LE(size_t(c->blockCols) * c->blockRows, analysis::kMaxBlocks) << k.name;
  }
}

TEST(MaskBlock, RunsPastTheGridStopAtItsEnd) {
  // 2 x 2 grid, one marked run of 127, quality bytes 50 and 60.
  const Bytes data = Hex("0C0C0A0202 FF 32 3C");
  Bytes withSum = data;
  withSum.push_back(uint8_t(0xFF + 0x32 + 0x3C));
  auto c = NewContext();
  std::memset(c->qualityMap, 7, 16);
  ASSERT_EQ(MaskBlock_ToContext(Block(kRunLengthMaskType, withSum), *c), status::kOk);
  EXPECT_EQ(c->qualityValid, 1);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(c->qualityMap[b], 255);
  EXPECT_EQ(c->qualityMap[4], 7);
  EXPECT_EQ(c->meanRidge, 50);
}

TEST(MaskBlock, RunsThatOnlyCoverTheGridLeaveQualityByteAZero) {
  // 3 x 2 grid, one marked run of 6, quality bytes 0 (they decode as empty runs).
  auto c = NewContext();
  c->meanRidge = 9;
  ASSERT_EQ(MaskBlock_ToContext(Block(kRunLengthMaskType, Hex("0C0C0A0302 86 00 00 86")), *c), status::kOk);
  EXPECT_EQ(c->meanRidge, 0);
  EXPECT_EQ(c->qualityMap[5], 255);
}

TEST(MaskBlock, PackedBlockShorterThanItsRowsLeavesTheQualityMapInvalid) {
  auto c = NewContext();
  EXPECT_EQ(MaskBlock_ToContext(Block(kPackedMaskType, Hex("0C0C0A0302 05")), *c), status::kOk);
  EXPECT_EQ(c->qualityValid, 0);
}

TEST(MaskBlock, PackedBlockWithoutQualityBytesGivesQualityByteAZero) {
  auto c = NewContext();
  c->meanRidge = 9;
  EXPECT_EQ(MaskBlock_ToContext(Block(kPackedMaskType, Hex("0C0C0A0302 05 02 28")), *c), status::kOk);
  EXPECT_EQ(c->qualityValid, 1);
  EXPECT_EQ(c->meanRidge, 0);
}

TEST(MaskBlock, OtherBlocksAreNotApplied) {
  auto c = NewContext();
  c->blockCols = 17;
  ASSERT_EQ(MaskBlock_ToContext(Block(2, Hex("0C0C0A0302 05 02 28 1E")), *c), status::kOk);
  ExtendedBlock none{};
  ASSERT_EQ(MaskBlock_ToContext(none, *c), status::kOk);
  EXPECT_EQ(c->blockCols, 17);
  EXPECT_EQ(c->qualityValid, 0);
}

}  // namespace
}  // namespace tg::templates
