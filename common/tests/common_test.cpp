#include <gtest/gtest.h>

#include "tg/common/byte_reader.hpp"
#include "tg/common/crc16.hpp"

namespace tg {
namespace {

TEST(ByteReader, ReadsBothByteOrdersAndFailsPastTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  ByteReader r(bytes, sizeof bytes);
  uint16_t le = 0, be = 0;
  uint8_t last = 0;
  uint32_t tooLong = 0;
  EXPECT_TRUE(r.U16le(le));
  EXPECT_TRUE(r.U16be(be));
  EXPECT_EQ(le, 0x0201);
  EXPECT_EQ(be, 0x0304);
  EXPECT_FALSE(r.U32le(tooLong));
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(r.U8(last)) << "a failed reader stays failed";
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteReader, HugeSkipAndSeekDoNotWrap) {
  const uint8_t bytes[4] = {};
  ByteReader r(bytes, sizeof bytes);
  EXPECT_FALSE(r.Skip(SIZE_MAX));
  ByteReader s(bytes, sizeof bytes);
  EXPECT_FALSE(s.Seek(5));
  ByteReader n(nullptr, 100);
  EXPECT_EQ(n.size(), 0u) << "a null buffer has no bytes whatever size is claimed";
}

TEST(Crc16, CcittFalseCheckValue) {
  const char* text = "123456789";
  EXPECT_EQ(Crc16_CcittFalse(reinterpret_cast<const uint8_t*>(text), 9), 0x29B1);
  EXPECT_EQ(Crc16_CcittFalse(nullptr, 0), 0xFFFF);
}

}  // namespace
}  // namespace tg

#include <cmath>
#include <filesystem>

#include "tg/common/grey_image.hpp"

namespace tg {
namespace {

TEST(Pgm, WritesAndReadsBack) {
  GreyImage img(3, 2);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t(i * 40);
  const auto path = std::filesystem::temp_directory_path() / ("tg_pgm_" + std::to_string(::getpid()) + ".pgm");
  ASSERT_TRUE(Pgm_Write(path.string(), img));
  GreyImage back;
  ASSERT_TRUE(Pgm_Read(path.string(), back));
  std::filesystem::remove(path);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, img.pixels);
  EXPECT_TRUE(std::isinf(Image_Psnr(img, back)));
}

TEST(Pgm, RefusesMalformedHeaders) {
  const std::string cases[] = {
      "P2\n1 1\n255\n\x01",          // ASCII variant
      "P5\n2 2\n255\n\x01\x02\x03",  // raster one byte short
      "P5\n1 1\n65535\n\x01\x02",    // 16-bit samples
      "P5\n0 1\n255\n",              // empty
      "P5\n99999999 1\n255\n",       // absurd width
      "P5 # comment only",
  };
  for (const auto& c : cases) {
    GreyImage img;
    EXPECT_FALSE(Pgm_Parse(reinterpret_cast<const uint8_t*>(c.data()), c.size(), img)) << c;
    EXPECT_TRUE(img.empty());
  }
  const std::string good = "P5 # made here\n2 1 255\n\x07\x09";
  GreyImage img;
  ASSERT_TRUE(Pgm_Parse(reinterpret_cast<const uint8_t*>(good.data()), good.size(), img));
  EXPECT_EQ(img.At(1, 0), 9);
}

TEST(Pgm, ReadsTheSharedReferenceImages) {
  const std::string path = std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/cmp00009.pgm";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "test data not found at " << path;
  GreyImage img;
  ASSERT_TRUE(Pgm_Read(path, img));
  EXPECT_EQ(img.width, 512);
  EXPECT_EQ(img.height, 678);
}

}  // namespace
}  // namespace tg
