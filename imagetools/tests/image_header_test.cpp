// Image sizes read from stream headers: streams our codecs write, each cut or
// broken header refused, and the codes that carry no readable size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "test_images.hpp"
#include "tg/imagetools/image_header.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::imagetools {
namespace {

std::vector<uint8_t> WsqStream(int width, int height, const char* comment = nullptr) {
  return test::WsqStreamOf(test::RidgeImage(width, height), comment);
}

std::vector<uint8_t> Jp2File(int width, int height) { return test::Jp2FileOf(test::RidgeImage(width, height)); }

size_t Find(const std::vector<uint8_t>& s, std::initializer_list<uint8_t> pattern) {
  const std::vector<uint8_t> p(pattern);
  const auto it = std::search(s.begin(), s.end(), p.begin(), p.end());
  return it == s.end() ? std::string::npos : size_t(it - s.begin());
}

// The codestream inside a JP2 file: the contents of its "jp2c" box.
std::vector<uint8_t> CodestreamOf(const std::vector<uint8_t>& file) {
  const size_t at = Find(file, {'j', 'p', '2', 'c'});
  EXPECT_NE(at, std::string::npos);
  return std::vector<uint8_t>(file.begin() + long(at) + 4, file.end());
}

std::string SizeOf(int compression, const std::vector<uint8_t>& data) {
  ImageSize size;
  if (!ImageHeader_Size(compression, data, size)) return "refused";
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

TEST(ImageHeader, SizesOfStreamsOurCodecsWrite) {
  EXPECT_EQ(SizeOf(1, WsqStream(123, 77)), "123x77");
  EXPECT_EQ(SizeOf(1, WsqStream(65, 300, "with comments before the frame")), "65x300");
  const std::vector<uint8_t> jp2 = Jp2File(97, 61);
  EXPECT_EQ(SizeOf(4, jp2), "97x61");
  EXPECT_EQ(SizeOf(5, jp2), "97x61");
  EXPECT_EQ(SizeOf(4, CodestreamOf(jp2)), "97x61");
  EXPECT_EQ(SizeOf(0, std::vector<uint8_t>(250000)), "500x500");
}

// Other encoders write images below our encoder's smallest size; their
// frame headers are read like any other.
TEST(ImageHeader, SizesBelowTheEncodersSmallest) {
  const std::vector<uint8_t> s = WsqStream(70, 66);
  const size_t sof = Find(s, {0xFF, 0xA2});
  ASSERT_NE(sof, std::string::npos);
  // Frame header: marker (2), length (2), black, white, height (2), width (2), ...
  for (auto [width, height] : {std::pair{40, 40}, {64, 200}, {1, 1}}) {
    std::vector<uint8_t> small = s;
    small[sof + 6] = uint8_t(height >> 8), small[sof + 7] = uint8_t(height);
    small[sof + 8] = uint8_t(width >> 8), small[sof + 9] = uint8_t(width);
    EXPECT_EQ(SizeOf(1, small), std::to_string(width) + "x" + std::to_string(height));
  }
}

TEST(ImageHeader, CodesWithoutAReadableSizeAreRefused) {
  const std::vector<uint8_t> wsq = WsqStream(66, 70);
  for (int code : {-1, 2, 3, 6, 7, 255}) EXPECT_EQ(SizeOf(code, wsq), "refused") << code;
  EXPECT_EQ(SizeOf(0, std::vector<uint8_t>(249999)), "refused");
  EXPECT_EQ(SizeOf(0, std::vector<uint8_t>(250001)), "refused");
  EXPECT_EQ(SizeOf(1, Jp2File(40, 40)), "refused");
  EXPECT_EQ(SizeOf(4, wsq), "refused");
}

TEST(ImageHeader, EveryCutThroughTheWsqHeaderIsRefused) {
  const std::vector<uint8_t> s = WsqStream(70, 66, "comment");
  const size_t sof = Find(s, {0xFF, 0xA2});
  ASSERT_NE(sof, std::string::npos);
  for (size_t n = 0; n < sof + 19; ++n)
    EXPECT_EQ(SizeOf(1, std::vector<uint8_t>(s.begin(), s.begin() + long(n))), "refused") << n << " bytes";
  EXPECT_EQ(SizeOf(1, std::vector<uint8_t>(s.begin(), s.begin() + long(sof) + 19)), "70x66");
}

TEST(ImageHeader, BrokenWsqHeadersAreRefused) {
  const std::vector<uint8_t> s = WsqStream(70, 66);
  const size_t sof = Find(s, {0xFF, 0xA2});
  ASSERT_NE(sof, std::string::npos);
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  // Frame header: marker (2), length (2), black, white, height (2), width (2), ...
  for (const Case& c : {
           Case{"no start of image", 1, {0xA1}},
           Case{"frame length 16", sof + 2, {0, 16}},
           Case{"frame length 18", sof + 2, {0, 18}},
           Case{"height 0", sof + 6, {0, 0}},
           Case{"width 0", sof + 8, {0, 0}},
           Case{"not a marker", sof, {0x12}},
           Case{"first segment length below 2", 4, {0, 1}},
       }) {
    std::vector<uint8_t> broken = s;
    std::copy(c.bytes.begin(), c.bytes.end(), broken.begin() + long(c.at));
    EXPECT_EQ(SizeOf(1, broken), "refused") << c.what;
  }
  // A block before any frame header.
  std::vector<uint8_t> early = {0xFF, 0xA0, 0xFF, 0xA3, 0x00, 0x03, 0x00};
  EXPECT_EQ(SizeOf(1, early), "refused");
}

TEST(ImageHeader, BrokenJpeg2000HeadersAreRefused) {
  const std::vector<uint8_t> jp2 = Jp2File(97, 61);
  const size_t ihdr = Find(jp2, {'i', 'h', 'd', 'r'});
  ASSERT_NE(ihdr, std::string::npos);
  // Every cut up to the end of the image header box.
  for (size_t n = 0; n < ihdr + 4 + 14; ++n)
    EXPECT_EQ(SizeOf(4, std::vector<uint8_t>(jp2.begin(), jp2.begin() + long(n))), "refused") << n << " bytes";

  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  for (const Case& c : {
           Case{"signature", 4, {'j', 'Q'}},
           Case{"height 0", ihdr + 4, {0, 0, 0, 0}},
           Case{"width 0", ihdr + 8, {0, 0, 0, 0}},
           Case{"width past 65535", ihdr + 8, {0, 1, 0, 0}},
           Case{"image header box of 15 bytes", ihdr - 4, {0, 0, 0, 23}},
           Case{"header box longer than the file", ihdr - 12, {0x7F, 0, 0, 0}},
           Case{"header box shorter than its own header", ihdr - 12, {0, 0, 0, 3}},
           Case{"image header not first", ihdr, {'i', 'h', 'd', 's'}},
       }) {
    std::vector<uint8_t> broken = jp2;
    std::copy(c.bytes.begin(), c.bytes.end(), broken.begin() + long(c.at));
    EXPECT_EQ(SizeOf(4, broken), "refused") << c.what;
  }

  const std::vector<uint8_t> cs = CodestreamOf(jp2);
  for (size_t n = 0; n < 4 + 2 + 2 + 16; ++n)
    EXPECT_EQ(SizeOf(4, std::vector<uint8_t>(cs.begin(), cs.begin() + long(n))), "refused") << n << " bytes";
  std::vector<uint8_t> offset = cs;
  // XOsiz (bytes 16-19) equal to Xsiz: no image area.
  std::copy(cs.begin() + 8, cs.begin() + 12, offset.begin() + 16);
  EXPECT_EQ(SizeOf(4, offset), "refused");
  std::vector<uint8_t> wrongMarker = cs;
  wrongMarker[3] = 0x52;
  EXPECT_EQ(SizeOf(4, wrongMarker), "refused");
}

}  // namespace
}  // namespace tg::imagetools
