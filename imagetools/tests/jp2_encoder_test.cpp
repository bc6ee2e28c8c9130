// JPEG 2000 through OpenJPEG into caller memory: the ratio rounding, the
// bounded memory stream, and files that OpenJPEG decodes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "QorviImageTools.h"
#include "jp2_test_support.hpp"
#include "test_images.hpp"
#include "tg/imagetools/jp2_encoder.hpp"

namespace tg::imagetools {
namespace {

constexpr uint8_t kGuard = 0xA5;

TEST(Jp2Encoder, RatioRoundsUpToTwoDecimals) {
  const std::pair<float, float> cases[] = {{12.345f, 12.35f}, {0.995f, 1.0f},     {0.99f, 0.99f},
                                           {10.0f, 10.0f},    {26.0417f, 26.05f}, {3.001f, 3.01f}};
  for (auto [in, out] : cases) EXPECT_FLOAT_EQ(Jp2_RoundRatio(in), out) << in;
}

TEST(Jp2Encoder, MemoryStreamStaysInsideItsBuffer) {
  std::vector<uint8_t> buffer(10, 0);
  Jp2MemoryStream m{buffer.data(), 8, 0};
  uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(Jp2_MemWrite(data, 6, &m), 6u);
  EXPECT_EQ(Jp2_MemWrite(data, 3, &m), OPJ_SIZE_T(-1));  // would pass the end: nothing written
  EXPECT_EQ(m.position, 6u);
  EXPECT_EQ(Jp2_MemWrite(data, 2, &m), 2u);
  EXPECT_EQ(buffer[8], 0);
  EXPECT_FALSE(Jp2_MemSeek(8, &m));
  EXPECT_FALSE(Jp2_MemSeek(-1, &m));
  EXPECT_TRUE(Jp2_MemSeek(5, &m));
  uint8_t read[16] = {};
  EXPECT_EQ(Jp2_MemRead(read, 10, &m), 3u);  // shortened to what is left
  EXPECT_EQ(read[0], 6);
  EXPECT_EQ(Jp2_MemRead(read, 1, &m), OPJ_SIZE_T(-1));  // at the end
  EXPECT_TRUE(Jp2_MemSeek(2, &m));
  EXPECT_EQ(Jp2_MemSkip(100, &m), 6);  // shortened
  EXPECT_EQ(Jp2_MemSkip(1, &m), -1);   // nothing left
  EXPECT_TRUE(Jp2_MemSeek(2, &m));
  EXPECT_EQ(Jp2_MemSkip(-1, &m), -1);
  EXPECT_EQ(m.position, 2u);
}

std::vector<uint8_t> Compress(const GreyImage& img, float ratio, int outSize, int& status) {
  std::vector<uint8_t> out(static_cast<size_t>(outSize));
  int length = -1;
  status =
      Qorvi_ImageTool_CompressJPEG2000(img.pixels.data(), img.width, img.height, ratio, out.data(), outSize, &length);
  out.resize(status == 0 ? size_t(length) : 0);
  return out;
}

TEST(Jp2Encoder, DecodesToTheSameImage) {
  const GreyImage img = test::FingerprintImage(416, 560);
  double lastPsnr = 1e9;
  for (float ratio : {5.0f, 10.0f, 20.0f, 40.0f}) {
    int status = -1;
    const std::vector<uint8_t> file = Compress(img, ratio, 416 * 560, status);
    ASSERT_EQ(status, 0) << ratio;
    EXPECT_LT(double(file.size()), 416.0 * 560 / ratio * 1.05 + 300) << ratio;
    EXPECT_GT(double(file.size()), 416.0 * 560 / ratio * 0.8) << ratio;
    const test::Jp2Decoded d = test::DecodeJp2(file);
    ASSERT_TRUE(d.ok) << ratio;
    EXPECT_EQ(d.components, 1);
    EXPECT_EQ(d.precision, 8);
    ASSERT_EQ(d.image.width, img.width);
    ASSERT_EQ(d.image.height, img.height);
    const double psnr = Image_Psnr(d.image, img);
    EXPECT_GT(psnr, ratio <= 10.0f ? 30.0 : 22.0) << ratio;
    EXPECT_LT(psnr, lastPsnr) << ratio;
    lastPsnr = psnr;
  }
}

TEST(Jp2Encoder, CarriesTheLibraryComment) {
  int status = -1;
  const std::vector<uint8_t> file = Compress(test::RidgeImage(128, 96), 8.0f, 20000, status);
  ASSERT_EQ(status, 0);
  const std::string comment = std::string("Created by OpenJPEG ver.") + opj_version();
  EXPECT_NE(std::search(file.begin(), file.end(), comment.begin(), comment.end()), file.end());
}

TEST(Jp2Encoder, RatioBelowOneIsRefused) {
  const GreyImage img = test::RidgeImage(64, 64);
  int status = -1;
  Compress(img, 0.99f, 64 * 64 * 4, status);
  EXPECT_EQ(status, 18);
  Compress(img, -3.0f, 64 * 64 * 4, status);
  EXPECT_EQ(status, 18);
  const std::vector<uint8_t> file = Compress(img, 0.995f, 64 * 64 * 4, status);  // encodes at 1.0
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(test::DecodeJp2(file).ok);
}

// A buffer a few bytes too small: 18, and nothing written past its end.
TEST(Jp2Encoder, TooSmallBufferIsRefusedUntouchedBeyond) {
  const GreyImage img = test::FingerprintImage(200, 240);
  int status = -1;
  const size_t needed = Compress(img, 10.0f, 200 * 240, status).size();
  ASSERT_EQ(status, 0);
  std::vector<uint8_t> out(needed + 64, kGuard);
  const int outSize = int(needed) - 3;
  int length = -1;
  EXPECT_EQ(Qorvi_ImageTool_CompressJPEG2000(img.pixels.data(), 200, 240, 10.0f, out.data(), outSize, &length), 18);
  EXPECT_TRUE(std::all_of(out.begin() + outSize, out.end(), [](uint8_t b) { return b == kGuard; }));
}

// The diagnostic program's save: 800 x 1000 at 800,000 / 30,720 into
// 30,820 bytes.
TEST(Jp2Encoder, DiagnosticSaveFits) {
  const GreyImage img = test::FingerprintImage(800, 1000);
  int status = -1;
  const std::vector<uint8_t> file = Compress(img, 800.0f * 1000.0f / 30720.0f, 30820, status);
  EXPECT_EQ(status, 0);
  EXPECT_LE(file.size(), 30820u);
  RecordProperty("jp2_bytes", std::to_string(file.size()));
}

}  // namespace
}  // namespace tg::imagetools
