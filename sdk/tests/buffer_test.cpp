/*
 * Tests the SDK's QorviBuffer records: their fixed C layout, and the packing of a block address
 * into the storage fields. It also tests blocks sized in kilobytes that grow only when the content
 * no longer fits. Each block starts with a little-endian 16-bit size in kilobytes, which
 * BlockKilobytes reads, and its data follows; that is why 1022 bytes fit a 1 KB block. Copy calls
 * check pointers and lengths against the caller's area and the block, and image calls fill an
 * 8-bit grey bitmap header. Records whose length or address does not match a live block are
 * refused by each accessor tried.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/sdk/images/storage_block.hpp"

namespace tg::sdk::test {
namespace {

// These asserts fix the record's layout, so any change to field order or size fails to compile.
static_assert(sizeof(QorviBuffer) == 20);
static_assert(offsetof(QorviBuffer, kind) == 16);
static_assert(offsetof(QorviBuffer, storageTop) == 17);
static_assert(offsetof(QorviBuffer, storageHigh) == 18);
static_assert(sizeof(QorviBitmapInfoHeader) == 40);
// 1064 is the 40-byte header plus 256 four-byte palette entries.
static_assert(sizeof(QorviBitmapInfo) == 1064);

// Rebuilds the block pointer from the packed storage fields.
uint8_t* Block(const QorviBuffer& b) { return reinterpret_cast<uint8_t*>(Buffer_PackedAddress(b)); }
// The first two bytes of a block hold its size in kilobytes, little-endian.
int BlockKilobytes(const QorviBuffer& b) { return GetU16le(Block(b)); }

TEST(BufferAddress, PackedIntoThreeFieldsAndRebuiltFromTwo) {
  const uintptr_t addresses[] = {0x00007F12345678C00ull, 0x0000555500000400ull, 0x03FFFFFFFFFFFC00ull,
                                 0xFC00000000000400ull};
  for (uintptr_t a : addresses) {
    QorviBuffer b{};
    Buffer_SetAddress(b, a);
    // storage holds bits 10 to 41, storageHigh bits 42 to 57 and storageTop bits 58 and up. The
    // low 10 bits are dropped, which is why blocks are aligned to 1024 bytes.
    EXPECT_EQ(b.storage, uint32_t(a >> 10));
    EXPECT_EQ(b.storageHigh, uint16_t(a >> 42));
    EXPECT_EQ(b.storageTop, uint8_t(a >> 58));
    // The rebuilt address covers 10 + 32 + 16 = 58 bits, so 0xFC00000000000400 comes back as
    // 0x400.
    EXPECT_EQ(Buffer_PackedAddress(b), a & 0x03FFFFFFFFFFFFFFull) << "bits 58-63 are not used to rebuild";
  }
  QorviBuffer none{};
  none.storageHigh = 7;
  EXPECT_EQ(Buffer_PackedAddress(none), 0u) << "a zero low word means no storage";
}

using Buffers = SdkSession;

TEST_F(Buffers, NewBufferHasOneKilobyteThatGrowsOnlyWhenFull) {
  ScopedBuffer buf;
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  uint8_t* first = Block(buf.b);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 1024, 0u);
  EXPECT_EQ(BlockKilobytes(buf.b), 1);
  EXPECT_EQ(buf->length, 0);
  EXPECT_EQ(buf->kind, 0);
  // The live block count taken here shows that the grow below frees as many blocks as it makes.
  const size_t live = Buffer_LiveBlocks();

  const std::vector<uint8_t> data = PatternImage(1023, 1);
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(data.data(), 1022, &buf), QORVI_OK);
  EXPECT_EQ(Block(buf.b), first) << "1022 bytes fit the first kilobyte";
  // 1023 bytes exceed the 1022 that fit beside the two-byte size, so the block is replaced by a 2
  // KB one.
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(data.data(), 1023, &buf), QORVI_OK);
  EXPECT_NE(Block(buf.b), first);
  EXPECT_EQ(BlockKilobytes(buf.b), 2);
  EXPECT_EQ(buf->length, 1023);
  EXPECT_EQ(BufferBytes(buf.b), data);
  EXPECT_EQ(Buffer_LiveBlocks(), live) << "the old block was freed";

  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(data.data(), 3, &buf), QORVI_OK);
  EXPECT_EQ(BlockKilobytes(buf.b), 2) << "a smaller content keeps the block";
  // Index 2 + 3 is the first data byte past the three copied.
  EXPECT_EQ(Block(buf.b)[2 + 3], 0) << "and the rest of the data area is cleared";
}

TEST_F(Buffers, CopyArrayArguments) {
  ScopedBuffer buf;
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(data, 4, &buf), QORVI_INVALID_PARAMETER) << "no storage";
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  buf->width = 9, buf->height = 8, buf->kind = 3;
  EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(nullptr, 4, &buf), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(data, -1, &buf), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(data, 4, nullptr), QORVI_INVALID_PARAMETER);
  // A zero length is accepted and sets length to 0.
  EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(data, 0, &buf), QORVI_OK);
  EXPECT_EQ(buf->length, 0);
  EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(data, 4, &buf), QORVI_OK);
  EXPECT_EQ(buf->width, 9) << "width, height and kind are left alone";
  EXPECT_EQ(buf->height, 8);
  EXPECT_EQ(buf->kind, 3);
}

TEST_F(Buffers, CopyOutNeverWritesPastTheCallersArea) {
  ScopedBuffer buf;
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  const std::vector<uint8_t> data = PatternImage(100, 1);
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(data.data(), 100, &buf), QORVI_OK);
  std::vector<uint8_t> out(101, 0xEE);
  // A capacity one below the length is refused before any byte is written, so the 0xEE in out[0]
  // survives.
  EXPECT_EQ(Qorvi_Mem_CopyBufferToArray(&buf, out.data(), 99), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(Qorvi_Mem_CopyBufferToArray(&buf, out.data(), 100), QORVI_OK);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  // The byte just past the copied 100 keeps its 0xEE.
  EXPECT_EQ(out[100], 0xEE);
  EXPECT_EQ(Qorvi_Mem_CopyBufferToArray(&buf, nullptr, 100), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Mem_CopyBufferToArray(nullptr, out.data(), 100), QORVI_INVALID_PARAMETER);
  buf->length = 5000;  // a length the block cannot hold
  // A length of 5000 is more than the 1 KB block holds, so even a large caller area is refused.
  EXPECT_EQ(Qorvi_Mem_CopyBufferToArray(&buf, out.data(), 1 << 20), QORVI_INVALID_PARAMETER);
  buf->length = 100;
}

TEST_F(Buffers, SizesBeyondTheLargestBlockAreRefusedBeforeAllocating) {
  ScopedBuffer buf;
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  uint8_t* before = Block(buf.b);
  const uint8_t pixel = 0;
  // 8192 x 8192 is 67108864 bytes, more than the largest block of 65535 kilobytes (67107840 bytes)
  // holds.
  EXPECT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(&pixel, 8192, 8192, &buf), QORVI_SIZE_TOO_LARGE);
  // 65536 x 65536 is 2^32, which is zero in 32-bit arithmetic; the test expects a size refusal,
  // not a zero size.
  EXPECT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(&pixel, 65536, 65536, &buf), QORVI_SIZE_TOO_LARGE);
  EXPECT_EQ(Buffer_MakeRoom(buf.b, kMaxBufferBytes + 1), QORVI_SIZE_TOO_LARGE);
  EXPECT_EQ(Block(buf.b), before) << "the buffer is unchanged";
  // A zero width and a negative height are parameter errors, not size errors.
  EXPECT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(&pixel, 0, 5, &buf), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(&pixel, 5, -1, &buf), QORVI_INVALID_PARAMETER);
  // The largest block itself is fine.
  ASSERT_EQ(Buffer_MakeRoom(buf.b, kMaxBufferBytes), QORVI_OK);
  EXPECT_EQ(BlockKilobytes(buf.b), 65535);
}

TEST_F(Buffers, ImageAccess) {
  ScopedBuffer buf;
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  const std::vector<uint8_t> image = PatternImage(30, 20);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), 30, 20, &buf), QORVI_OK);
  // Copying an image sets kind to the capture kind and length to width x height, here 30 x 20 =
  // 600.
  EXPECT_EQ(buf->kind, QORVI_KIND_CAPTURE_500);
  EXPECT_EQ(buf->length, 600);
  // Pixels are stored row by row, so (3, 2) is byte 2 * 30 + 3 = 63.
  EXPECT_EQ(Qorvi_Mem_GetImagePixel(&buf, 3, 2), image[2 * 30 + 3]);
  EXPECT_EQ(Qorvi_Mem_GetImagePixel(&buf, 29, 19), image[599]);
  // Coordinates outside 0..29 by 0..19 read as 255.
  for (auto [x, y] : {std::pair{30, 0}, {0, 20}, {-1, 0}, {0, -1}}) EXPECT_EQ(Qorvi_Mem_GetImagePixel(&buf, x, y), 255);
  ASSERT_NE(Qorvi_Mem_GetImageRow(&buf, 19), nullptr);
  EXPECT_EQ(Qorvi_Mem_GetImageRow(&buf, 19)[0], image[19 * 30]);
  EXPECT_EQ(Qorvi_Mem_GetImageRow(&buf, 20), nullptr);
  EXPECT_EQ(Qorvi_Mem_GetImageRow(&buf, -1), nullptr);

  QorviBitmapInfo info;
  // Filling info with 0xAB first shows that each field checked below was written by GetImage.
  std::memset(&info, 0xAB, sizeof info);
  const uint8_t* pixels = Qorvi_Mem_GetImage(&buf, &info);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], image[0]);
  EXPECT_EQ(info.bmiHeader.biSize, 40u);
  EXPECT_EQ(info.bmiHeader.biWidth, 30);
  EXPECT_EQ(info.bmiHeader.biHeight, 20);
  EXPECT_EQ(info.bmiHeader.biPlanes, 1);
  EXPECT_EQ(info.bmiHeader.biBitCount, 8);
  EXPECT_EQ(info.bmiHeader.biCompression, 0u);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 0u);
  EXPECT_EQ(info.bmiHeader.biXPelsPerMeter, 0) << "kind 1 at 30 x 20: resolution unknown";
  EXPECT_EQ(info.bmiHeader.biClrUsed, 256u);
  EXPECT_EQ(info.bmiHeader.biClrImportant, 256u);
  // The palette is grey: entry i is (i, i, i) with reserved set to 0.
  for (int i : {0, 77, 255}) {
    EXPECT_EQ(info.bmiColors[i].rgbRed, i);
    EXPECT_EQ(info.bmiColors[i].rgbGreen, i);
    EXPECT_EQ(info.bmiColors[i].rgbBlue, i);
    EXPECT_EQ(info.bmiColors[i].rgbReserved, 0);
  }
  const struct {
    int kind, width, height, pels;
  } kinds[] = {{3, 30, 20, 22401}, {2, 30, 20, 19685}, {4, 30, 20, 39370}, {0, 30, 20, 0}, {9, 30, 20, 0}};
  for (const auto& k : kinds) {
    buf->kind = uint8_t(k.kind);
    ASSERT_NE(Qorvi_Mem_GetImage(&buf, &info), nullptr);
    EXPECT_EQ(info.bmiHeader.biXPelsPerMeter, k.pels) << k.kind;
    EXPECT_EQ(info.bmiHeader.biYPelsPerMeter, k.pels) << k.kind;
  }
  // A null info pointer still returns the pixels.
  EXPECT_NE(Qorvi_Mem_GetImage(&buf, nullptr), nullptr);
  buf->width = 0;
  // A zero width makes the record unusable for the image and row calls.
  EXPECT_EQ(Qorvi_Mem_GetImage(&buf, &info), nullptr);
  EXPECT_EQ(Qorvi_Mem_GetImageRow(&buf, 0), nullptr);
}

TEST_F(Buffers, RecordsThatLieAboutTheirStorageAreRefused) {
  ScopedBuffer buf;
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
  const std::vector<uint8_t> image = PatternImage(30, 20);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), 30, 20, &buf), QORVI_OK);
  // An image larger than the block it claims to be in.
  QorviBuffer big = buf.b;
  big.width = 1000;
  big.height = 1000;
  big.length = 1000000;
  float quality = 0;
  QorviBitmapInfo info;
  EXPECT_EQ(Qorvi_Mem_GetImage(&big, &info), nullptr);
  EXPECT_EQ(Qorvi_Mem_GetImagePixel(&big, 999, 999), 255);
  EXPECT_EQ(Qorvi_Mem_GetImageRow(&big, 999), nullptr);
  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile("/tmp/never_written.bmp", &big), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Fing_LoadFromMemory(&big, &quality), QORVI_INVALID_PARAMETER);
  // A copy of a record whose block has been freed, and a forged address.
  QorviBuffer stale = buf.b;
  QorviBuffer forged = buf.b;
  // Moving 4096 bytes keeps the forged address a multiple of 1024, so it packs and rebuilds
  // exactly.
  Buffer_SetAddress(forged, Buffer_PackedAddress(buf.b) + 4096);
  // After the delete, stale still holds the freed block's address.
  ASSERT_EQ(Qorvi_Mem_DeleteBuffer(&buf), QORVI_OK);
  std::vector<uint8_t> out(1000);
  for (QorviBuffer* b : {&stale, &forged}) {
    EXPECT_EQ(Qorvi_Mem_GetImage(b, &info), nullptr);
    EXPECT_EQ(Qorvi_Mem_GetImagePixel(b, 0, 0), 255);
    EXPECT_EQ(Qorvi_Mem_CopyBufferToArray(b, out.data(), 1000), QORVI_INVALID_PARAMETER);
    EXPECT_EQ(Qorvi_Mem_CopyArrayToBuffer(out.data(), 10, b), QORVI_INVALID_PARAMETER);
    EXPECT_EQ(Qorvi_Mem_SaveBufferToFile("/tmp/never_written.raw", b), QORVI_INVALID_PARAMETER);
    EXPECT_EQ(Qorvi_Fing_LoadFromMemory(b, &quality), QORVI_INVALID_PARAMETER);
    EXPECT_EQ(Qorvi_Mem_DeleteBuffer(b), QORVI_OK) << "deleting it frees nothing twice";
  }
}

}  // namespace
}  // namespace tg::sdk::test
