/*
 * Decodes and encodes 8-bit, uncompressed greyscale BMP files. Bmp_Decode validates the headers
 * and records where the pixels lie in the file, with padded width, resolution and bottom-up order,
 * but copies nothing. Bmp_Encode builds a complete file with a 256-level grey palette from
 * top-first rows, padding each row to four bytes.
 */
#include "tg/sdk/images/bmp_file.hpp"

#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "tg/sdk/images/image_kind.hpp"

namespace tg::sdk {
namespace {

// File header (14 bytes) and info header (40 bytes); the palette follows.
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kHeadersBytes = 54;
constexpr size_t kPaletteBytes = 256 * 4;
constexpr uint32_t kDataOffset = kHeadersBytes + kPaletteBytes;  // 1078
constexpr size_t kWidthField = 18;
constexpr size_t kPlanesField = 26;
constexpr size_t kPelsField = 38;
constexpr size_t kDataOffsetField = 10;
constexpr int32_t kMaxSide = 0xFFFF;
constexpr int kRowAlignment = 4;

constexpr int kDpi500 = 500;
constexpr int kDpi1000 = 1000;
constexpr double kInchesPerMetreTimes10000 = 254.0;
constexpr double kPelsDivisor = 10000.0;

// Rounds up to a multiple of 4: a width of 257 gives 260.
int PaddedRow(int width) { return (width + kRowAlignment - 1) / kRowAlignment * kRowAlignment; }

int ResolutionOf(int32_t pelsPerMetre, int width, int height) {
  // Pixels per metre times 0.0254, rounded: 19685 gives 499.999 + 0.5, so 500. Without the field,
  // only the exact sizes 1000 by 1000 and 500 by 500 give a resolution.
  if (pelsPerMetre > 0) return int(pelsPerMetre * kInchesPerMetreTimes10000 / kPelsDivisor + 0.5);
  if (width == kDpi1000 && height == kDpi1000) return kDpi1000;
  if (width == kDpi500 && height == kDpi500) return kDpi500;
  return 0;
}

}  // namespace

BmpError Bmp_Decode(std::span<const uint8_t> file, FileImage& image) {
  image = {};
  ByteReader r(file);
  uint8_t b = 0, m = 0;
  uint32_t dataOffset = 0, compression = 0;
  int32_t width = 0, height = 0, pels = 0;
  uint16_t planes = 0, bits = 0;
  if (file.size() < kHeadersBytes) return BmpError::Truncated;
  // Each chain stops at its first failing step; the reader's state is checked once after all four,
  // so any short read reports Truncated.
  r.U8(b) && r.U8(m) && r.Seek(kDataOffsetField) && r.U32le(dataOffset);
  r.Seek(kWidthField) && r.I32le(width) && r.I32le(height);
  r.Seek(kPlanesField) && r.U16le(planes) && r.U16le(bits) && r.U32le(compression);
  r.Seek(kPelsField) && r.I32le(pels);
  if (!r.Ok()) return BmpError::Truncated;
  if (b != 'B' || m != 'M') return BmpError::NotBmp;
  if (planes != 1) return BmpError::Planes;
  if (bits != 8) return BmpError::BitCount;
  if (compression != 0) return BmpError::Compression;
  // A negative height, which BMP uses for top-down rows, is refused along with zero.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return BmpError::Size;
  // The stored offset is honoured: files with short palettes or larger
  // headers keep their pixels where they put them.
  if (dataOffset < kHeadersBytes || dataOffset > file.size()) return BmpError::DataOffset;
  // The decoded width is the stored row width, so padding bytes become image columns.
  image.width = PaddedRow(width);
  image.height = height;
  image.resolution = ResolutionOf(pels, image.width, image.height);
  image.dataOffset = dataOffset;
  image.bottomUp = true;
  const uint64_t pixels = uint64_t(image.width) * uint64_t(image.height);
  // The 64-bit product cannot wrap, and the subtraction cannot underflow, since the offset was
  // checked against the file size.
  if (pixels > file.size() - dataOffset) return BmpError::Truncated;
  return BmpError::None;
}

std::vector<uint8_t> Bmp_Encode(const uint8_t* pixels, int width, int height, int dpi) {
  const size_t row = size_t(PaddedRow(width));
  const size_t fileSize = kDataOffset + row * size_t(height);
  std::vector<uint8_t> file(fileSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32le(&file[2], uint32_t(fileSize));
  PutU32le(&file[kDataOffsetField], kDataOffset);
  QorviBitmapInfo info;
  BitmapInfo_Fill(info, width, height, dpi);
  static_assert(sizeof info == kHeadersBytes - kFileHeaderBytes + kPaletteBytes);
  std::memcpy(&file[kFileHeaderBytes], &info, sizeof info);
  // Bottom-up rows, each padded to a multiple of 4 bytes.
  for (int y = 0; y < height; ++y) {
    // Output row y takes source row height - 1 - y; the padding bytes past width stay zero from
    // the vector's fill.
    const uint8_t* source = pixels + size_t(height - 1 - y) * size_t(width);
    std::memcpy(&file[kDataOffset + size_t(y) * row], source, size_t(width));
  }
  return file;
}

}  // namespace tg::sdk
