// The binary Type-4 record: its header bytes as the standard lays them out,
// and writes that never pass the caller's buffer.
#include <gtest/gtest.h>

#include <vector>

#include "record_reader.hpp"
#include "tg/an2k/binary_record.hpp"

namespace tg::an2k {
namespace {

using testing::RecordReader_Type4;

TEST(An2kType4, HeaderIsBigEndianAsTheStandardLaysItOut) {
  Type4Header h;
  h.idc = 3;
  h.imp = 1;
  h.fgp[0] = 7;
  h.hll = 0x0203;  // 515
  h.vll = 0x01F4;  // 500
  h.gca = 1;
  const std::vector<uint8_t> data = {0xFF, 0xA0, 0x11};
  const std::vector<uint8_t> expected = {
      0x00, 0x00, 0x00, 0x15,              // LEN 21 = 18 + 3
      0x03,                                // IDC
      0x01,                                // IMP
      0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // FGP
      0x00,                                // ISR
      0x02, 0x03,                          // HLL
      0x01, 0xF4,                          // VLL
      0x01,                                // GCA
      0xFF, 0xA0, 0x11,                    // DATA
  };
  EXPECT_EQ(An2k_Type4Bytes(h, data), expected);
}

TEST(An2kType4, ShortBufferIsRefusedAndUntouched) {
  Type4Header h;
  h.fgp[0] = 1;
  h.hll = h.vll = 2;
  const std::vector<uint8_t> data = {1, 2, 3, 4};
  std::vector<uint8_t> out(40, 0xAA);
  size_t written = 99;
  EXPECT_FALSE(An2k_WriteType4(h, data, std::span(out).first(21), written));
  EXPECT_EQ(written, 99u);
  EXPECT_EQ(out, std::vector<uint8_t>(40, 0xAA));
  ASSERT_TRUE(An2k_WriteType4(h, data, std::span(out).first(22), written));
  EXPECT_EQ(written, 22u);
  EXPECT_EQ(out[22], 0xAA);
  const auto read = RecordReader_Type4(std::span(out).first(written));
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.records[0].data, data);
}

TEST(An2kType4, LengthMustFitFourBytes) {
  EXPECT_EQ(An2k_Type4Length(0), 18u);
  EXPECT_EQ(An2k_Type4Length(0xFFFFFFFFu - 18), 0xFFFFFFFFu);
  EXPECT_FALSE(An2k_Type4Length(0xFFFFFFFFu - 17));
}

}  // namespace
}  // namespace tg::an2k
