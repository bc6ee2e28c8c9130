#include "tg/wsq/stream_format.hpp"

#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

constexpr size_t kFrameHeaderLength = 17;
constexpr size_t kQuantTableLength = 2 + 3 + kSubbands * 6;
constexpr size_t kTapLength = 6;

void putU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void putU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  putU16(out, v >> 16);
  putU16(out, v & 0xFFFFu);
}
void putDecimal16(std::vector<uint8_t>& out, const DecimalField& f) {
  putU8(out, f.exponent);
  putU16(out, f.value);
}

// Starts a segment; endSegment writes its length once the fields are in.
size_t beginSegment(std::vector<uint8_t>& out, uint16_t marker) {
  Format_WriteMarker(out, marker);
  putU16(out, 0);
  return out.size() - 2;
}
void endSegment(std::vector<uint8_t>& out, size_t lengthAt) {
  const size_t length = out.size() - lengthAt;
  out[lengthAt] = static_cast<uint8_t>(length >> 8);
  out[lengthAt + 1] = static_cast<uint8_t>(length);
}

[[noreturn]] void malformed(const char* routine, const char* reason) {
  throw WsqError(Status::Malformed, routine, reason);
}
void require(bool ok, const char* routine, const char* reason) {
  if (!ok) malformed(routine, reason);
}

DecimalField getDecimal16(ByteReader& in) {
  DecimalField f;
  uint16_t v = 0;
  in.u8(f.exponent);
  in.u16be(v);
  f.value = v;
  return f;
}

std::vector<float> readTaps(ByteReader& in, int count) {
  std::vector<float> taps;
  for (int i = 0; i < count; ++i) {
    uint8_t negative = 0, exponent = 0;
    uint32_t value = 0;
    in.u8(negative);
    in.u8(exponent);
    in.u32be(value);
    const float v = Decimal_ToFloat(value, exponent);
    taps.push_back(negative ? -v : v);
  }
  return taps;
}

}  // namespace

void Format_WriteMarker(std::vector<uint8_t>& out, uint16_t marker) { putU16(out, marker); }

void Format_WriteComment(std::vector<uint8_t>& out, std::string_view text) {
  const size_t at = beginSegment(out, kMarkerCom);
  out.insert(out.end(), text.begin(), text.end());
  endSegment(out, at);
}

void Format_WriteTransformTable(std::vector<uint8_t>& out) {
  const size_t at = beginSegment(out, kMarkerDtt);
  putU8(out, kLowpassLength);
  putU8(out, kHighpassLength);
  auto put = [&](const DecimalTap& t) {
    putU8(out, t.negative);
    putU8(out, t.exponent);
    putU32(out, t.value);
  };
  for (const DecimalTap& t : kLowpassTaps) put(t);
  for (const DecimalTap& t : kHighpassTaps) put(t);
  endSegment(out, at);
}

void Format_WriteQuantTable(std::vector<uint8_t>& out, const QuantFields& q) {
  const size_t at = beginSegment(out, kMarkerDqt);
  putDecimal16(out, q.center);
  for (int k = 0; k < kSubbands; ++k) {
    putDecimal16(out, q.bin[k]);
    putDecimal16(out, q.zero[k]);
  }
  endSegment(out, at);
}

void Format_WriteFrameHeader(std::vector<uint8_t>& out, const FrameHeader& f) {
  const size_t at = beginSegment(out, kMarkerSof);
  putU8(out, f.black);
  putU8(out, f.white);
  putU16(out, f.height);
  putU16(out, f.width);
  putDecimal16(out, f.shift);
  putDecimal16(out, f.scale);
  putU8(out, f.encoder);
  putU16(out, f.software);
  endSegment(out, at);
}

void Format_WriteHuffmanTables(std::vector<uint8_t>& out, const std::vector<HuffmanTable>& tables) {
  const size_t at = beginSegment(out, kMarkerDht);
  for (size_t id = 0; id < tables.size(); ++id) {
    putU8(out, static_cast<uint8_t>(id));
    for (int l = 1; l <= kMaxCodeLength; ++l) putU8(out, tables[id].counts[l]);
    out.insert(out.end(), tables[id].symbols.begin(), tables[id].symbols.end());
  }
  endSegment(out, at);
}

void Format_WriteBlockHeader(std::vector<uint8_t>& out, uint8_t table) {
  const size_t at = beginSegment(out, kMarkerSob);
  putU8(out, table);
  endSegment(out, at);
}

FrameHeader Format_ReadFrameHeader(ByteReader& in) {
  require(in.remaining() == kFrameHeaderLength - 2, "Format_ReadFrameHeader", "frame header length is not 17");
  FrameHeader f;
  in.u8(f.black);
  in.u8(f.white);
  in.u16be(f.height);
  in.u16be(f.width);
  f.shift = getDecimal16(in);
  f.scale = getDecimal16(in);
  in.u8(f.encoder);
  in.u16be(f.software);
  require(in.ok(), "Format_ReadFrameHeader", "frame header cut short");
  require(f.width > 0 && f.height > 0, "Format_ReadFrameHeader", "image width or height 0");
  return f;
}

FilterPair Format_ReadTransformTable(ByteReader& in) {
  FilterPair f;
  uint8_t low = 0, high = 0;
  in.u8(low);
  in.u8(high);
  f.lowLength = low;
  f.highLength = high;
  const size_t lowCount = (low + 1) / 2, highCount = (high + 1) / 2;
  require(in.ok() && in.remaining() == (lowCount + highCount) * kTapLength, "Format_ReadTransformTable",
          "transform table length does not match its filter lengths");
  f.lowHalf = readTaps(in, static_cast<int>(lowCount));
  f.highHalf = readTaps(in, static_cast<int>(highCount));
  if (!Filters_Valid(f))
    throw WsqError(Status::Unsupported, "Format_ReadTransformTable", "filter lengths not usable together");
  return f;
}

QuantFields Format_ReadQuantTable(ByteReader& in) {
  require(in.remaining() == kQuantTableLength - 2, "Format_ReadQuantTable", "quantization table length is not 389");
  QuantFields q;
  q.center = getDecimal16(in);
  for (int k = 0; k < kSubbands; ++k) {
    q.bin[k] = getDecimal16(in);
    q.zero[k] = getDecimal16(in);
  }
  require(in.ok(), "Format_ReadQuantTable", "quantization table cut short");
  return q;
}

void Format_ReadHuffmanTables(ByteReader& in, HuffmanSlots& slots) {
  require(in.remaining() > 0, "Format_ReadHuffmanTables", "empty Huffman table segment");
  while (in.remaining() > 0) {
    uint8_t id = 0;
    HuffmanTable table;
    in.u8(id);
    size_t total = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
      in.u8(table.counts[l]);
      total += table.counts[l];
    }
    const uint8_t* symbols = nullptr;
    require(in.ok() && id < kHuffmanTables && in.view(total, &symbols), "Format_ReadHuffmanTables",
            "Huffman table id or length out of range");
    table.symbols.assign(symbols, symbols + total);
    slots[id] = Huffman_Decoder(table);
    require(slots[id].has_value(), "Format_ReadHuffmanTables", "Huffman code counts overflow the code space");
  }
}

uint8_t Format_ReadBlockHeader(ByteReader& in) {
  uint8_t table = 0;
  require(in.remaining() == 1 && in.u8(table), "Format_ReadBlockHeader", "block header length is not 3");
  require(table < kHuffmanTables, "Format_ReadBlockHeader", "Huffman table id out of range");
  return table;
}

}  // namespace tg::wsq
