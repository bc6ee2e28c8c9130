// Host files of the match-on-board commands.
#include <cstdio>
#include <cstring>
#include <memory>

#include "tg/common/byte_reader.hpp"
#include "tg/sdk/image_files.hpp"
#include "tg/sdk/mob_calls.hpp"
#include "tg/sdk/storage_block.hpp"

namespace tg::sdk {
namespace {

constexpr int kMaxWidth = QORVI_MAX_IMAGE_WIDTH, kMaxHeight = QORVI_MAX_IMAGE_HEIGHT;
// Pixel data starts at this offset; the StripOffsets entry (tag 273) below repeats 512 and must
// match it.
constexpr size_t kTiffHeaderBlock = 512;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

int Mob_ReadHostFile(const char* path, std::vector<uint8_t>& out, size_t limit) {
  File f(path ? std::fopen(path, "rb") : nullptr);
  // Codes: 0 read, 1 cannot open, 2 unreadable (including an empty file), 3 longer than limit.
  if (!f) return 1;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return 2;
  const long length = std::ftell(f.get());
  if (length < 0) return 2;
  if (size_t(length) > limit) return 3;
  if (std::fseek(f.get(), 0, SEEK_SET) != 0) return 2;
  out.resize(size_t(length));
  if (length == 0 || std::fread(out.data(), 1, out.size(), f.get()) != out.size()) return 2;
  return 0;
}

int Mob_WriteHostFile(const char* path, const uint8_t* data, size_t length) {
  File f(path ? std::fopen(path, "wb") : nullptr);
  if (!f || std::fwrite(data, 1, length, f.get()) != length) return 1;
  // Releasing before fclose lets a failure on close be reported; on earlier failures the File
  // still closes the stream.
  return std::fclose(f.release()) == 0 ? 0 : 1;
}

int Mob_ReadHostImageFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height) {
  // Only an open failure gives 4; a Raw format, any other read failure or a refused decode gives
  // 5, and 0 means the outputs were set.
  constexpr int kCannotOpen = 4, kNotAnImage = 5;
  const FileFormat format = File_FormatOf(path ? path : "");
  std::vector<uint8_t> bytes;
  const int read = Mob_ReadHostFile(path, bytes, size_t(kMaxWidth) * kMaxHeight * 4);
  if (read == 1) return kCannotOpen;
  if (format == FileFormat::Raw || read != 0) return kNotAnImage;
  QorviBuffer buf{};
  const int rc = ImageFile_Decode(format, bytes, buf);
  const uint8_t* image = rc == QORVI_OK ? Buffer_ImagePixels(buf) : nullptr;
  int status = kNotAnImage;
  if (image && buf.width > 0 && buf.height > 0 && buf.width <= kMaxWidth && buf.height <= kMaxHeight) {
    width = buf.width;
    height = buf.height;
    pixels.assign(image, image + size_t(width) * size_t(height));
    status = 0;
  }
  Buffer_Delete(buf);
  return status;
}

int Mob_WriteHostTiffFile(const char* path, const uint8_t* pixels, int width, int height) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  constexpr uint16_t kShort = 3, kLong = 4;
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  // Standard TIFF tags in ascending order, as the format requires: one uncompressed 8-bit grey
  // strip of w * h bytes, BlackIsZero, h rows per strip.
  const Entry entries[] = {{254, kLong, 0},  {256, kLong, w},     {257, kLong, h},   {258, kShort, 8},
                           {259, kShort, 1}, {262, kShort, 1},    {273, kLong, 512}, {277, kShort, 1},
                           {278, kLong, h},  {279, kLong, w * h}, {284, kShort, 1}};
  // Little-endian header, magic 42, first directory at offset 8; the count, 11 entries of 12 bytes
  // and the next offset end at byte 146, inside the zero-filled 512-byte block with room for more
  // entries.
  uint8_t header[kTiffHeaderBlock] = {'I', 'I'};
  put_u16le(header + 2, 42);
  put_u32le(header + 4, 8);
  put_u16le(header + 8, uint16_t(std::size(entries)));
  uint8_t* p = header + 10;
  for (const Entry& e : entries) {
    put_u16le(p, e.tag);
    put_u16le(p + 2, e.type);
    put_u32le(p + 4, 1);
    // A SHORT sits in the first two bytes of the value field; the other two stay zero from the
    // header's initialisation.
    if (e.type == kShort) {
      put_u16le(p + 8, uint16_t(e.value));
    } else {
      put_u32le(p + 8, e.value);
    }
    p += 12;
  }
  put_u32le(p, 0);  // no next directory
  File f(path ? std::fopen(path, "wb") : nullptr);
  if (!f || std::fwrite(header, 1, sizeof header, f.get()) != sizeof header) return 1;
  const size_t n = size_t(w) * h;
  // A zero-area image writes the header alone, so pixels is not read.
  if (n && std::fwrite(pixels, 1, n, f.get()) != n) return 1;
  return std::fclose(f.release()) == 0 ? 0 : 1;
}

}  // namespace tg::sdk
