#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "tg/common/crc32.hpp"

namespace tg {
namespace {

uint32_t ZlibCrc(uint32_t start, const std::vector<uint8_t>& bytes, size_t from, size_t n) {
  return static_cast<uint32_t>(::crc32(start, bytes.data() + from, static_cast<uInt>(n)));
}

TEST(Crc32, CheckValueAndEmptyInput) {
  const char* text = "123456789";
  EXPECT_EQ(Crc32_Update(0, reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32_Update(0, nullptr, 0), 0u);
  EXPECT_EQ(Crc32_Update(0x12345678u, nullptr, 0), 0x12345678u) << "no bytes leave the CRC unchanged";
}

// Every length from 0 to 40 exercises each tail length after the four-byte
// words; a few large buffers catch table errors that short ones would miss.
TEST(Crc32, EqualsZlibOnRandomBuffersOfEveryTailLength) {
  std::mt19937 rng(20240601);
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 40; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {1023, 4096, 65537, 2097631});
  for (size_t n : sizes) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(Crc32_Update(0, bytes.data(), n), ZlibCrc(0, bytes, 0, n)) << "size " << n;
  }
}

TEST(Crc32, ChainingOverAnySplitEqualsTheWholeBuffer) {
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(1000);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  const uint32_t whole = Crc32_Update(0, bytes.data(), bytes.size());
  for (size_t split : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(501), size_t(999), size_t(1000)}) {
    const uint32_t first = Crc32_Update(0, bytes.data(), split);
    EXPECT_EQ(Crc32_Update(first, bytes.data() + split, bytes.size() - split), whole) << "split " << split;
    EXPECT_EQ(first, ZlibCrc(0, bytes, 0, split));
  }
}

}  // namespace
}  // namespace tg
