// The four compression exports with the real encoders: statuses, caller
// buffers that are too small, and streams that decode.
#include <gtest/gtest.h>

#include <string>

#include "QorviImageTools.h"
#include "test_images.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::imagetools {
namespace {

constexpr uint8_t kGuard = 0xA5;

// The texts of the comment segments that follow the start of a WSQ stream.
std::vector<std::string> LeadingComments(const uint8_t* s, int length) {
  std::vector<std::string> texts;
  int p = 2;
  while (p + 4 <= length && s[p] == 0xFF && s[p + 1] == 0xA8) {
    const int n = s[p + 2] << 8 | s[p + 3];
    texts.emplace_back(reinterpret_cast<const char*>(s + p + 4), size_t(n - 2));
    p += 2 + n;
  }
  return texts;
}

struct Buffer {
  std::vector<uint8_t> bytes;
  int size;
  int length = -1;
  // `size` bytes for the callee, then a guard zone that must stay untouched.
  explicit Buffer(int n) : bytes(size_t(n) + 64, kGuard), size(n) {}
  uint8_t* data() { return bytes.data(); }
  bool GuardIntact() const {
    for (size_t i = size_t(size); i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  wsq::DecodedImage Decode() const {
    wsq::DecodedImage d;
    EXPECT_EQ(wsq::Wsq_Decode({bytes.data(), size_t(length)}, d), wsq::Status::Ok);
    return d;
  }
};

TEST(CompressionExports, NullAndNonPositiveArgumentsGive18) {
  const GreyImage img = test::RidgeImage(64, 64);
  const uint8_t* p = img.pixels.data();
  Buffer b(100000);
  int* len = &b.length;
  struct Case {
    const uint8_t* image;
    int w, h;
    uint8_t* out;
    int size;
    int* length;
  };
  const Case cases[] = {{nullptr, 64, 64, b.data(), b.size, len},
                        {p, 0, 64, b.data(), b.size, len},
                        {p, 64, -5, b.data(), b.size, len},
                        {p, 64, 64, nullptr, b.size, len},
                        {p, 64, 64, b.data(), 0, len},
                        {p, 64, 64, b.data(), b.size, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(Qorvi_ImageTool_CompressWSQ(c.image, c.w, c.h, 10.0f, c.out, c.size, c.length), 18);
    EXPECT_EQ(Qorvi_ImageTool_CompressWSQ_maxSize(c.image, c.w, c.h, nullptr, c.out, c.size, c.length), 18);
    EXPECT_EQ(Qorvi_ImageTool_CompressWSQ_bitPerPixel(c.image, c.w, c.h, nullptr, 1.0f, c.out, c.size, c.length), 18);
    EXPECT_EQ(Qorvi_ImageTool_CompressJPEG2000(c.image, c.w, c.h, 10.0f, c.out, c.size, c.length), 18);
  }
  EXPECT_EQ(Qorvi_ImageTool_CompressWSQ(p, 64, 64, NAN, b.data(), b.size, len), 18);
  EXPECT_EQ(Qorvi_ImageTool_CompressJPEG2000(p, 64, 64, NAN, b.data(), b.size, len), 18);
  EXPECT_TRUE(b.GuardIntact());
}

// 500 x 500 at ratio 10: at most 25,000 + 125 bytes, comments in order.
TEST(CompressionExports, RatioSearchLandsUnderTheTarget) {
  const GreyImage img = test::FingerprintImage(500, 500);
  Buffer small(25124);
  EXPECT_EQ(Qorvi_ImageTool_CompressWSQ(img.pixels.data(), 500, 500, 10.0f, small.data(), small.size, &small.length),
            18);
  Buffer b(25125);
  ASSERT_EQ(Qorvi_ImageTool_CompressWSQ(img.pixels.data(), 500, 500, 10.0f, b.data(), b.size, &b.length), 0);
  EXPECT_LE(b.length, 25125);
  EXPECT_GE(b.length, 25000 - 250 * 4);
  EXPECT_TRUE(b.GuardIntact());
  const std::vector<std::string> comments = LeadingComments(b.data(), b.length);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0].substr(0, 12), "WSQ_BITRATE ");
  EXPECT_EQ(comments[1], "RATIO 10:1");
  const wsq::DecodedImage d = b.Decode();
  EXPECT_EQ(d.width, 500);
  EXPECT_EQ(d.height, 500);
}

TEST(CompressionExports, ByteBudgetIsKept) {
  const GreyImage img = test::FingerprintImage(400, 560);
  for (int budget : {20000, 40000}) {
    Buffer b(budget);
    ASSERT_EQ(Qorvi_ImageTool_CompressWSQ_maxSize(img.pixels.data(), 400, 560, "Tessarigon Veyra-D ", b.data(), b.size,
                                                  &b.length),
              0);
    EXPECT_LE(b.length, budget);
    EXPECT_GE(b.length, budget - budget / 50 - budget / 20);
    EXPECT_TRUE(b.GuardIntact());
    const std::vector<std::string> comments = LeadingComments(b.data(), b.length);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[1], "Tessarigon Veyra-D ");
    EXPECT_EQ(b.Decode().width, 400);
  }
  Buffer b(999);
  EXPECT_EQ(Qorvi_ImageTool_CompressWSQ_maxSize(img.pixels.data(), 400, 560, nullptr, b.data(), b.size, &b.length), 18);
}

TEST(CompressionExports, FixedBitRate) {
  const GreyImage img = test::FingerprintImage(296, 560);
  Buffer b(200000);
  for (float rate : {0.69f, 3.01f}) {
    b.length = -1;
    EXPECT_EQ(Qorvi_ImageTool_CompressWSQ_bitPerPixel(img.pixels.data(), 296, 560, nullptr, rate, b.data(), b.size,
                                                      &b.length),
              18);
    EXPECT_EQ(b.length, 0) << rate;
  }
  ASSERT_EQ(
      Qorvi_ImageTool_CompressWSQ_bitPerPixel(img.pixels.data(), 296, 560, nullptr, 0.75f, b.data(), b.size, &b.length),
      0);
  EXPECT_TRUE(LeadingComments(b.data(), b.length).empty());
  EXPECT_EQ(b.Decode().height, 560);
  Buffer tight(b.length - 1);
  EXPECT_EQ(Qorvi_ImageTool_CompressWSQ_bitPerPixel(img.pixels.data(), 296, 560, nullptr, 0.75f, tight.data(),
                                                    tight.size, &tight.length),
            18);
  EXPECT_EQ(tight.length, 0);
  EXPECT_TRUE(tight.GuardIntact());
  EXPECT_EQ(tight.bytes[0], kGuard);
}

// A white image with one 3 x 3 black spot: the ratio and byte-budget searches
// climb to 5 bits per pixel on so small a stream, and the fixed rate takes its
// highest, 3.0; every one encodes (the encoder widens bins whose indices would
// not fit 16 bits) and the spot comes back.
TEST(CompressionExports, NearlyBlankImageEncodesAtHighRates) {
  GreyImage img(500, 500, 255);
  for (int y = 250; y < 253; ++y)
    for (int x = 250; x < 253; ++x) img.At(x, y) = 0;
  const uint8_t* p = img.pixels.data();
  Buffer ratio(200000), budget(200000), fixed(200000);
  ASSERT_EQ(Qorvi_ImageTool_CompressWSQ(p, 500, 500, 2.0f, ratio.data(), ratio.size, &ratio.length), 0);
  ASSERT_EQ(Qorvi_ImageTool_CompressWSQ_maxSize(p, 500, 500, nullptr, budget.data(), budget.size, &budget.length), 0);
  ASSERT_EQ(
      Qorvi_ImageTool_CompressWSQ_bitPerPixel(p, 500, 500, nullptr, 3.0f, fixed.data(), fixed.size, &fixed.length), 0);
  for (const Buffer* b : {&ratio, &budget, &fixed}) {
    const wsq::DecodedImage d = b->Decode();
    ASSERT_EQ(d.pixels.size(), img.pixels.size());
    EXPECT_LT(d.pixels[251 * 500 + 251], 128);
    EXPECT_EQ(d.pixels[0], 255);
  }
}

TEST(CompressionExports, EncoderFailureGives1) {
  const GreyImage img = test::RidgeImage(65536, 65);  // wider than a WSQ frame can say
  Buffer b(1 << 20);
  EXPECT_EQ(
      Qorvi_ImageTool_CompressWSQ_bitPerPixel(img.pixels.data(), 65536, 65, nullptr, 1.0f, b.data(), b.size, &b.length),
      1);
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(Qorvi_ImageTool_CompressWSQ(img.pixels.data(), 65536, 65, 5.0f, b.data(), b.size, &b.length), 1);
}

// WSQ takes 65 x 65 pixels and more; one row or column fewer is bad input.
TEST(CompressionExports, WsqRefusesImagesBelowTheSmallestSize) {
  const GreyImage img = test::FingerprintImage(65, 65);
  struct Case {
    int width, height, status;
  };
  for (const Case c : {Case{65, 65, 0}, Case{64, 65, 18}, Case{65, 64, 18}, Case{257, 1, 18}}) {
    const unsigned char* p = img.pixels.data();
    Buffer ratio(100000), budget(100000), fixed(100000);
    EXPECT_EQ(Qorvi_ImageTool_CompressWSQ(p, c.width, c.height, 2.0f, ratio.data(), ratio.size, &ratio.length),
              c.status);
    EXPECT_EQ(
        Qorvi_ImageTool_CompressWSQ_maxSize(p, c.width, c.height, nullptr, budget.data(), budget.size, &budget.length),
        c.status);
    EXPECT_EQ(Qorvi_ImageTool_CompressWSQ_bitPerPixel(p, c.width, c.height, nullptr, 0.75f, fixed.data(), fixed.size,
                                                      &fixed.length),
              c.status);
    for (const Buffer* b : {&ratio, &budget, &fixed}) {
      if (c.status != 0) {
        EXPECT_EQ(b->length, 0) << c.width << "x" << c.height;
        EXPECT_EQ(b->bytes[0], kGuard);
      } else {
        EXPECT_EQ(b->Decode().width, 65);
      }
    }
  }
}

}  // namespace
}  // namespace tg::imagetools
