#include "tg/imagetools/image_header.hpp"

#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "tg/wsq/parameters.hpp"
#include "tg/wsq/stream_format.hpp"
#include "tg/wsq/wsq_error.hpp"

namespace tg::imagetools {
namespace {

constexpr int kCompressionNone = 0;
constexpr int kCompressionWsq = 1;
constexpr int kCompressionJp2 = 4;
constexpr int kCompressionJp2Lossless = 5;

constexpr size_t kRawSide = 500;

bool SetSize(uint32_t width, uint32_t height, ImageSize& size) {
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
  size.width = static_cast<uint16_t>(width);
  size.height = static_cast<uint16_t>(height);
  return true;
}

// The segments before the frame header carry their lengths; the frame header
// is read by the codec's own segment reader.
bool WsqSize(std::span<const uint8_t> data, ImageSize& size) {
  ByteReader in(data);
  uint16_t marker = 0;
  if (!in.U16be(marker) || marker != wsq::kMarkerSoi) return false;
  for (;;) {
    uint16_t length = 0;
    const uint8_t* body = nullptr;
    if (!in.U16be(marker) || (marker >> 8) != 0xFF) return false;
    if (marker == wsq::kMarkerSob || marker == wsq::kMarkerEoi || marker == wsq::kMarkerSoi) return false;
    if (!in.U16be(length) || length < 2 || !in.View(length - 2u, &body)) return false;
    if (marker != wsq::kMarkerSof) continue;
    ByteReader fields(body, length - 2u);
    try {
      const wsq::FrameHeader frame = wsq::Format_ReadFrameHeader(fields);
      return SetSize(frame.width, frame.height, size);
    } catch (const wsq::WsqError&) {
      return false;
    }
  }
}

// SIZ: Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, ... The image area is the
// reference grid less its offset.
bool CodestreamSize(ByteReader in, ImageSize& size) {
  uint16_t soc = 0, siz = 0, lsiz = 0, rsiz = 0;
  uint32_t xsiz = 0, ysiz = 0, xosiz = 0, yosiz = 0;
  in.U16be(soc);
  in.U16be(siz);
  in.U16be(lsiz);
  in.U16be(rsiz);
  in.U32be(xsiz);
  in.U32be(ysiz);
  in.U32be(xosiz);
  in.U32be(yosiz);
  if (!in.Ok() || soc != 0xFF4F || siz != 0xFF51 || lsiz < 38) return false;
  if (xosiz >= xsiz || yosiz >= ysiz) return false;
  return SetSize(xsiz - xosiz, ysiz - yosiz, size);
}

constexpr uint32_t BoxType(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint8_t(t[3]);
}

// One box header: its type and a reader over its contents.
bool NextBox(ByteReader& in, uint32_t& type, ByteReader& contents) {
  const size_t start = in.Position();
  uint32_t length = 0;
  if (!in.U32be(length) || !in.U32be(type)) return false;
  uint64_t total = length;
  if (length == 1) {
    uint32_t high = 0, low = 0;
    if (!in.U32be(high) || !in.U32be(low)) return false;
    total = (uint64_t(high) << 32) | low;
  } else if (length == 0) {
    total = in.size() - start;  // the last box runs to the end
  }
  const size_t header = in.Position() - start;
  if (total < header || total - header > in.Remaining()) return false;
  const uint8_t* body = nullptr;
  in.View(static_cast<size_t>(total - header), &body);
  contents = ByteReader(body, static_cast<size_t>(total - header));
  return true;
}

// A JP2 file: signature, then boxes; the header box (which comes before the
// codestream) starts with the image header: HEIGHT, WIDTH, NC, BPC, ...
bool Jp2FileSize(ByteReader in, ImageSize& size) {
  static constexpr uint8_t kSignature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  const uint8_t* signature = nullptr;
  if (!in.View(sizeof kSignature, &signature) || std::memcmp(signature, kSignature, sizeof kSignature) != 0)
    return false;
  uint32_t type = 0;
  ByteReader box(nullptr, 0);
  while (in.Remaining() > 0) {
    if (!NextBox(in, type, box)) return false;
    if (type == BoxType("jp2c")) return false;
    if (type != BoxType("jp2h")) continue;
    ByteReader ihdr(nullptr, 0);
    uint32_t height = 0, width = 0;
    if (!NextBox(box, type, ihdr) || type != BoxType("ihdr") || ihdr.Remaining() != 14) return false;
    ihdr.U32be(height);
    ihdr.U32be(width);
    return SetSize(width, height, size);
  }
  return false;
}

bool Jpeg2000Size(std::span<const uint8_t> data, ImageSize& size) {
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F) return CodestreamSize(ByteReader(data), size);
  return Jp2FileSize(ByteReader(data), size);
}

}  // namespace

bool ImageHeader_Size(int compression, std::span<const uint8_t> data, ImageSize& size) {
  switch (compression) {
    case kCompressionNone:
      return data.size() == kRawSide * kRawSide && SetSize(kRawSide, kRawSide, size);
    case kCompressionWsq:
      return WsqSize(data, size);
    case kCompressionJp2:
    case kCompressionJp2Lossless:
      return Jpeg2000Size(data, size);
    default:
      return false;
  }
}

}  // namespace tg::imagetools
