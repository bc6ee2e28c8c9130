// The decoder on outside data that break the stream: every case gives an
// error status and an empty image, never a crash, an overrun or a hang.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "test_streams.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::wsq {
namespace {

using test::FindSegment;
using test::WalkStream;

constexpr int kWidth = 80, kHeight = 72;

std::vector<uint8_t> ValidStream() {
  const GreyImage img = test::SyntheticPrint(kWidth, kHeight);
  std::vector<uint8_t> s;
  EXPECT_EQ(Wsq_Encode(img.pixels.data(), img.width, img.height, 1.5f, "x", s), Status::Ok);
  return s;
}

Status Decode(const std::vector<uint8_t>& s, DecodedImage& d, DecodeLimits limits = {}) {
  return Wsq_Decode(s, d, limits);
}

TEST(WsqMalformed, EveryTruncationFails) {
  const std::vector<uint8_t> s = ValidStream();
  DecodedImage d;
  for (size_t n = 0; n < s.size(); ++n) {
    const std::vector<uint8_t> cut(s.begin(), s.begin() + long(n));
    ASSERT_NE(Decode(cut, d), Status::Ok) << n;
    ASSERT_TRUE(d.pixels.empty());
  }
  EXPECT_EQ(Wsq_Decode({}, d), Status::Truncated);
}

// A copy of segment `marker` (nth of its kind), bytes and all.
std::vector<uint8_t> SegmentBytes(const std::vector<uint8_t>& s, uint16_t marker, int nth = 0) {
  const auto seg = FindSegment(WalkStream(s), marker, nth);
  const size_t end = seg->offset + 2 + seg->length + seg->dataLength;
  return std::vector<uint8_t>(s.begin() + long(seg->offset), s.begin() + long(end));
}

void InsertBefore(std::vector<uint8_t>& s, uint16_t marker, const std::vector<uint8_t>& bytes, int nth = 0) {
  const auto seg = FindSegment(WalkStream(s), marker, nth);
  s.insert(s.begin() + long(seg->offset), bytes.begin(), bytes.end());
}

// Byte `at` of the fields of segment `marker` (0 = first byte after the length).
uint8_t& Field(std::vector<uint8_t>& s, uint16_t marker, size_t at, int nth = 0) {
  return s[FindSegment(WalkStream(s), marker, nth)->offset + 4 + at];
}
uint8_t& LengthLow(std::vector<uint8_t>& s, uint16_t marker) {
  return s[FindSegment(WalkStream(s), marker)->offset + 3];
}

struct Corruption {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  Status expected;
};

TEST(WsqMalformed, CorruptedSegmentsAreRefused) {
  const Corruption cases[] = {
      {"no start of image", [](auto& s) { s[1] = 0xA2; }, Status::Malformed},
      {"frame width 0", [](auto& s) { Field(s, kMarkerSof, 4) = 0, Field(s, kMarkerSof, 5) = 0; }, Status::Malformed},
      {"second frame header", [](auto& s) { InsertBefore(s, kMarkerDht, SegmentBytes(s, kMarkerSof)); },
       Status::Malformed},
      {"filter lengths of mixed parity", [](auto& s) { Field(s, kMarkerDtt, 1) = 8; }, Status::Unsupported},
      {"filter length 0", [](auto& s) { Field(s, kMarkerDtt, 0) = 0; }, Status::Malformed},
      {"transform table shorter than its filters", [](auto& s) { LengthLow(s, kMarkerDtt) -= 6; }, Status::Malformed},
      {"quantization table length 388", [](auto& s) { LengthLow(s, kMarkerDqt) -= 1; }, Status::Malformed},
      {"Huffman counts overflow", [](auto& s) { Field(s, kMarkerDht, 1) = 3; }, Status::Malformed},
      {"Huffman table id 8", [](auto& s) { Field(s, kMarkerDht, 0) = 8; }, Status::Malformed},
      {"block with an undefined table", [](auto& s) { Field(s, kMarkerSob, 0) = 5; }, Status::Malformed},
      {"block table id 9", [](auto& s) { Field(s, kMarkerSob, 0) = 9; }, Status::Malformed},
      {"unknown marker", [](auto& s) { s[FindSegment(WalkStream(s), kMarkerDqt)->offset + 1] = 0xA9; },
       Status::Malformed},
      {"segment length 1", [](auto& s) { LengthLow(s, kMarkerDtt) = 1; }, Status::Malformed},
      {"segment past the end", [](auto& s) { s[FindSegment(WalkStream(s), kMarkerDtt)->offset + 2] = 0xFF; },
       Status::Truncated},
      {"fourth block", [](auto& s) { InsertBefore(s, kMarkerEoi, SegmentBytes(s, kMarkerSob, 2)); }, Status::Malformed},
      {"quantization table after a block", [](auto& s) { InsertBefore(s, kMarkerSob, SegmentBytes(s, kMarkerDqt), 1); },
       Status::Malformed},
      {"block before the frame header",
       [](auto& s) {
         const std::vector<uint8_t> sob = SegmentBytes(s, kMarkerSob);
         s.insert(s.begin() + 2, sob.begin(), sob.end());
       },
       Status::Malformed},
      {"no end of image", [](auto& s) { s.erase(s.end() - 2, s.end()); }, Status::Truncated},
      {"zero-run garbage in a block",
       [](auto& s) {
         const auto sob = FindSegment(WalkStream(s), kMarkerSob);
         for (size_t i = 0; i < sob->dataLength; ++i) s[sob->offset + 5 + i] = i % 2 ? 0x00 : 0xFF;
       },
       Status::Malformed},
  };
  for (const Corruption& c : cases) {
    std::vector<uint8_t> s = ValidStream();
    c.apply(s);
    DecodedImage d;
    EXPECT_EQ(Decode(s, d), c.expected) << c.name;
    EXPECT_TRUE(d.pixels.empty()) << c.name;
  }
}

// Filter taps of billions make the transform overflow; the image is still
// made of pixels (no undefined conversion of infinities or NaNs).
TEST(WsqMalformed, OverflowingFiltersStillGivePixels) {
  std::vector<uint8_t> s = ValidStream();
  for (size_t tap = 0; tap < 9; ++tap) Field(s, kMarkerDtt, 2 + 6 * tap + 1) = 0;
  DecodedImage d;
  ASSERT_EQ(Decode(s, d), Status::Ok);
  EXPECT_EQ(d.pixels.size(), size_t(kWidth * kHeight));
}

TEST(WsqMalformed, DataAfterEndOfImageAreIgnored) {
  std::vector<uint8_t> s = ValidStream();
  s.insert(s.end(), {0x12, 0xFF, 0x00, 0xFF});
  DecodedImage d;
  EXPECT_EQ(Decode(s, d), Status::Ok);
}

// The pixel limit is checked before the image memory is taken.
TEST(WsqMalformed, ImagesOverTheLimitAreRefused) {
  std::vector<uint8_t> s = ValidStream();
  DecodedImage d;
  EXPECT_EQ(Decode(s, d, DecodeLimits{kWidth * kHeight - 1}), Status::TooLarge);
  EXPECT_EQ(Decode(s, d, DecodeLimits{kWidth * kHeight}), Status::Ok);
  Field(s, kMarkerSof, 2) = 0xFF, Field(s, kMarkerSof, 4) = 0xFF;  // 65360 x 65352
  EXPECT_EQ(Decode(s, d), Status::TooLarge);
}

TEST(WsqMalformed, RandomDamageNeverCrashes) {
  const std::vector<uint8_t> base = ValidStream();
  std::mt19937 rng(1234);
  DecodedImage d;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> s = base;
    const int flips = 1 + int(rng() % 4);
    for (int i = 0; i < flips; ++i) s[rng() % s.size()] ^= uint8_t(1u << (rng() % 8));
    if (Decode(s, d) == Status::Ok) {
      ASSERT_EQ(d.pixels.size(), size_t(d.width) * d.height);
    } else {
      ASSERT_TRUE(d.pixels.empty());
    }
  }
}

}  // namespace
}  // namespace tg::wsq
