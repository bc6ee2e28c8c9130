// The decoder: read the segments, decode the blocks into the coefficient
// plane, run the inverse transform, denormalise.
#include <new>
#include <string_view>

#include "tg/common/byte_reader.hpp"
#include "tg/wsq/block_decoder.hpp"
#include "tg/wsq/entropy_decoder.hpp"
#include "tg/wsq/nist_comment.hpp"
#include "tg/wsq/stream_format.hpp"
#include "tg/wsq/transform.hpp"
#include "tg/wsq/wsq.hpp"
#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

constexpr const char* kRoutine = "Wsq_Decode";

[[noreturn]] void Fail(Status status, const std::string& reason) { throw WsqError(status, kRoutine, reason); }

struct Decoder {
  DecodeLimits limits;
  std::optional<FrameHeader> frame;
  std::optional<FilterPair> filters;
  std::optional<QuantFields> quant;
  HuffmanSlots tables;
  SubbandLayout layout;
  std::vector<float> plane;
  int blocks = 0;
  int ppi = -1;
};

uint16_t ReadMarker(ByteReader& in) {
  uint16_t marker = 0;
  if (!in.U16be(marker)) Fail(Status::Truncated, "stream ends before its end-of-image marker");
  if ((marker >> 8) != 0xFF) Fail(Status::Malformed, "no marker where one must be");
  return marker;
}

ByteReader SegmentBody(ByteReader& in) {
  uint16_t length = 0;
  const uint8_t* body = nullptr;
  if (!in.U16be(length)) Fail(Status::Truncated, "stream ends inside a segment length");
  if (length < 2) Fail(Status::Malformed, "segment length below 2");
  if (!in.View(length - 2u, &body)) Fail(Status::Truncated, "stream ends inside a segment");
  return ByteReader(body, length - 2u);
}

void StartFrame(Decoder& d, ByteReader body) {
  if (d.frame) Fail(Status::Malformed, "a second frame header");
  d.frame = Format_ReadFrameHeader(body);
  const size_t pixels = static_cast<size_t>(d.frame->width) * d.frame->height;
  if (pixels > d.limits.maxPixels) Fail(Status::TooLarge, "image larger than the decoder accepts");
  d.layout = Subbands_Layout(d.frame->width, d.frame->height);
  d.plane.assign(pixels, 0.0f);
}

void ReadSegment(Decoder& d, uint16_t marker, ByteReader body) {
  if ((marker == kMarkerDtt || marker == kMarkerDqt) && d.blocks > 0)
    Fail(Status::Malformed, "transform or quantization table after the first block");
  switch (marker) {
    case kMarkerDtt:
      d.filters = Format_ReadTransformTable(body);
      return;
    case kMarkerDqt:
      d.quant = Format_ReadQuantTable(body);
      return;
    case kMarkerDht:
      Format_ReadHuffmanTables(body, d.tables);
      return;
    case kMarkerDrt:
      // Restart markers need no count to be followed: the decoder realigns
      // at each one it meets.
      if (body.Remaining() != 2) Fail(Status::Malformed, "restart interval segment length is not 4");
      return;
    case kMarkerCom: {
      const std::string_view text(reinterpret_cast<const char*>(body.Current()), body.Remaining());
      if (const int ppi = Nist_CommentPpi(text); ppi > 0) d.ppi = ppi;
      return;
    }
    case kMarkerSof:
      return StartFrame(d, body);
    default:
      Fail(Status::Malformed, "unknown marker");
  }
}

BlockTarget TargetOfBlock(Decoder& d, int block) {
  BlockTarget t;
  t.plane = d.plane.data();
  t.width = d.frame->width;
  t.center = Decimal_ToFloat(d.quant->center.value, d.quant->center.exponent);
  for (int k = kBlockStart[block]; k < kBlockStart[block + 1]; ++k) {
    const float bin = Decimal_ToFloat(d.quant->bin[k].value, d.quant->bin[k].exponent);
    const Rect& r = d.layout.bands[k];
    if (bin == 0.0f || r.Area() == 0) continue;
    const float halfZero = Decimal_ToFloat(d.quant->zero[k].value, d.quant->zero[k].exponent) / 2.0f;
    t.bands.push_back({r, bin, halfZero});
  }
  return t;
}

void DecodeBlock(Decoder& d, ByteReader& in) {
  ByteReader header = SegmentBody(in);
  const uint8_t table = Format_ReadBlockHeader(header);
  if (!d.frame || !d.filters || !d.quant) Fail(Status::Malformed, "a block before the frame header and its tables");
  if (d.blocks >= kBlocks) Fail(Status::Malformed, "more than three blocks");
  const BlockTarget target = TargetOfBlock(d, d.blocks++);
  const size_t length = Entropy_SegmentLength(in.Current(), in.Remaining());
  if (!target.bands.empty()) {
    if (!d.tables[table]) Fail(Status::Malformed, "a block uses an undefined Huffman table");
    Block_Decode(in.Current(), length, *d.tables[table], target);
  }
  in.Skip(length);
}

// Rounds half up and clamps; a value that is not a number (filters from a
// stream can make the transform overflow) becomes 0.
uint8_t Pixel(float coefficient, float scale, float shift) {
  const float v = coefficient * scale + shift + 0.5f;
  if (!(v > 0.0f)) return 0;
  if (v > 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

void Finish(Decoder& d, DecodedImage& image) {
  if (!d.frame || !d.filters || !d.quant) Fail(Status::Malformed, "no frame header or tables");
  for (int b = d.blocks; b < kBlocks; ++b)
    if (!TargetOfBlock(d, b).bands.empty()) Fail(Status::Truncated, "stream ends before all blocks");
  const int width = d.frame->width;
  Transform_Inverse(d.plane, width, d.layout, *d.filters);
  const float scale = Decimal_ToFloat(d.frame->scale.value, d.frame->scale.exponent);
  const float shift = Decimal_ToFloat(d.frame->shift.value, d.frame->shift.exponent);
  image.width = width;
  image.height = d.frame->height;
  image.ppi = d.ppi;
  image.pixels.resize(d.plane.size());
  for (size_t i = 0; i < d.plane.size(); ++i) image.pixels[i] = Pixel(d.plane[i], scale, shift);
}

void Decode(std::span<const uint8_t> stream, const DecodeLimits& limits, DecodedImage& image) {
  Decoder d;
  d.limits = limits;
  ByteReader in(stream);
  if (ReadMarker(in) != kMarkerSoi) Fail(Status::Malformed, "no start-of-image marker");
  for (;;) {
    const uint16_t marker = ReadMarker(in);
    if (marker == kMarkerEoi) break;
    if (marker == kMarkerSob) {
      DecodeBlock(d, in);
    } else {
      ReadSegment(d, marker, SegmentBody(in));
    }
  }
  Finish(d, image);
}

}  // namespace

Status Wsq_Decode(std::span<const uint8_t> stream, DecodedImage& image, const DecodeLimits& limits) {
  image = DecodedImage();
  try {
    Decode(stream, limits, image);
    return Status::Ok;
  } catch (const WsqError& e) {
    Wsq_PrintError(e.Routine(), e.what());
    image = DecodedImage();
    return e.Status();
  } catch (const std::bad_alloc&) {
    Wsq_PrintError(kRoutine, "out of memory");
    image = DecodedImage();
    return Status::NoMemory;
  }
}

}  // namespace tg::wsq
