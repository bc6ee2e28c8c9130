#include "tg/wsq/stream_format.hpp"

#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

constexpr size_t kFrameHeaderLength = 17;
constexpr size_t kQuantTableLength = 2 + 3 + kSubbands * 6;
constexpr size_t kTapLength = 6;

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v >> 16);
  PutU16(out, v & 0xFFFFu);
}
void PutDecimal16(std::vector<uint8_t>& out, const DecimalField& f) {
  PutU8(out, f.exponent);
  PutU16(out, f.value);
}

// Starts a segment; endSegment writes its length once the fields are in.
size_t BeginSegment(std::vector<uint8_t>& out, uint16_t marker) {
  Format_WriteMarker(out, marker);
  PutU16(out, 0);
  return out.size() - 2;
}
void EndSegment(std::vector<uint8_t>& out, size_t lengthAt) {
  const size_t length = out.size() - lengthAt;
  out[lengthAt] = static_cast<uint8_t>(length >> 8);
  out[lengthAt + 1] = static_cast<uint8_t>(length);
}

[[noreturn]] void Malformed(const char* routine, const char* reason) {
  throw WsqError(Status::Malformed, routine, reason);
}
void Require(bool ok, const char* routine, const char* reason) {
  if (!ok) Malformed(routine, reason);
}

DecimalField GetDecimal16(ByteReader& in) {
  DecimalField f;
  uint16_t v = 0;
  in.U8(f.exponent);
  in.U16be(v);
  f.value = v;
  return f;
}

std::vector<float> ReadTaps(ByteReader& in, int count) {
  std::vector<float> taps;
  for (int i = 0; i < count; ++i) {
    uint8_t negative = 0, exponent = 0;
    uint32_t value = 0;
    in.U8(negative);
    in.U8(exponent);
    in.U32be(value);
    const float v = Decimal_ToFloat(value, exponent);
    taps.push_back(negative ? -v : v);
  }
  return taps;
}

}  // namespace

void Format_WriteMarker(std::vector<uint8_t>& out, uint16_t marker) { PutU16(out, marker); }

void Format_WriteComment(std::vector<uint8_t>& out, std::string_view text) {
  const size_t at = BeginSegment(out, kMarkerCom);
  out.insert(out.end(), text.begin(), text.end());
  EndSegment(out, at);
}

void Format_WriteTransformTable(std::vector<uint8_t>& out) {
  const size_t at = BeginSegment(out, kMarkerDtt);
  PutU8(out, kLowpassLength);
  PutU8(out, kHighpassLength);
  auto put = [&](const DecimalTap& t) {
    PutU8(out, t.negative);
    PutU8(out, t.exponent);
    PutU32(out, t.value);
  };
  for (const DecimalTap& t : kLowpassTaps) put(t);
  for (const DecimalTap& t : kHighpassTaps) put(t);
  EndSegment(out, at);
}

void Format_WriteQuantTable(std::vector<uint8_t>& out, const QuantFields& q) {
  const size_t at = BeginSegment(out, kMarkerDqt);
  PutDecimal16(out, q.center);
  for (int k = 0; k < kSubbands; ++k) {
    PutDecimal16(out, q.bin[k]);
    PutDecimal16(out, q.zero[k]);
  }
  EndSegment(out, at);
}

void Format_WriteFrameHeader(std::vector<uint8_t>& out, const FrameHeader& f) {
  const size_t at = BeginSegment(out, kMarkerSof);
  PutU8(out, f.black);
  PutU8(out, f.white);
  PutU16(out, f.height);
  PutU16(out, f.width);
  PutDecimal16(out, f.shift);
  PutDecimal16(out, f.scale);
  PutU8(out, f.encoder);
  PutU16(out, f.software);
  EndSegment(out, at);
}

void Format_WriteHuffmanTables(std::vector<uint8_t>& out, const std::vector<HuffmanTable>& tables) {
  const size_t at = BeginSegment(out, kMarkerDht);
  for (size_t id = 0; id < tables.size(); ++id) {
    PutU8(out, static_cast<uint8_t>(id));
    for (int l = 1; l <= kMaxCodeLength; ++l) PutU8(out, tables[id].counts[l]);
    out.insert(out.end(), tables[id].symbols.begin(), tables[id].symbols.end());
  }
  EndSegment(out, at);
}

void Format_WriteBlockHeader(std::vector<uint8_t>& out, uint8_t table) {
  const size_t at = BeginSegment(out, kMarkerSob);
  PutU8(out, table);
  EndSegment(out, at);
}

FrameHeader Format_ReadFrameHeader(ByteReader& in) {
  Require(in.Remaining() == kFrameHeaderLength - 2, "Format_ReadFrameHeader", "frame header length is not 17");
  FrameHeader f;
  in.U8(f.black);
  in.U8(f.white);
  in.U16be(f.height);
  in.U16be(f.width);
  f.shift = GetDecimal16(in);
  f.scale = GetDecimal16(in);
  in.U8(f.encoder);
  in.U16be(f.software);
  Require(in.Ok(), "Format_ReadFrameHeader", "frame header cut short");
  Require(f.width > 0 && f.height > 0, "Format_ReadFrameHeader", "image width or height 0");
  return f;
}

FilterPair Format_ReadTransformTable(ByteReader& in) {
  FilterPair f;
  uint8_t low = 0, high = 0;
  in.U8(low);
  in.U8(high);
  f.lowLength = low;
  f.highLength = high;
  const size_t lowCount = (low + 1) / 2, highCount = (high + 1) / 2;
  Require(in.Ok() && in.Remaining() == (lowCount + highCount) * kTapLength, "Format_ReadTransformTable",
          "transform table length does not match its filter lengths");
  f.lowHalf = ReadTaps(in, static_cast<int>(lowCount));
  f.highHalf = ReadTaps(in, static_cast<int>(highCount));
  if (!Filters_Valid(f))
    throw WsqError(Status::Unsupported, "Format_ReadTransformTable", "filter lengths not usable together");
  return f;
}

QuantFields Format_ReadQuantTable(ByteReader& in) {
  Require(in.Remaining() == kQuantTableLength - 2, "Format_ReadQuantTable", "quantization table length is not 389");
  QuantFields q;
  q.center = GetDecimal16(in);
  for (int k = 0; k < kSubbands; ++k) {
    q.bin[k] = GetDecimal16(in);
    q.zero[k] = GetDecimal16(in);
  }
  Require(in.Ok(), "Format_ReadQuantTable", "quantization table cut short");
  return q;
}

void Format_ReadHuffmanTables(ByteReader& in, HuffmanSlots& slots) {
  Require(in.Remaining() > 0, "Format_ReadHuffmanTables", "empty Huffman table segment");
  while (in.Remaining() > 0) {
    uint8_t id = 0;
    HuffmanTable table;
    in.U8(id);
    size_t total = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
      in.U8(table.counts[l]);
      total += table.counts[l];
    }
    const uint8_t* symbols = nullptr;
    Require(in.Ok() && id < kHuffmanTables && in.View(total, &symbols), "Format_ReadHuffmanTables",
            "Huffman table id or length out of range");
    table.symbols.assign(symbols, symbols + total);
    slots[id] = Huffman_Decoder(table);
    Require(slots[id].has_value(), "Format_ReadHuffmanTables", "Huffman code counts overflow the code space");
  }
}

uint8_t Format_ReadBlockHeader(ByteReader& in) {
  uint8_t table = 0;
  Require(in.Remaining() == 1 && in.U8(table), "Format_ReadBlockHeader", "block header length is not 3");
  Require(table < kHuffmanTables, "Format_ReadBlockHeader", "Huffman table id out of range");
  return table;
}

}  // namespace tg::wsq
