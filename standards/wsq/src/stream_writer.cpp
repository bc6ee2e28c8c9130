#include "tg/wsq/stream_writer.hpp"

#include <cstdio>
#include <string>

#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

std::string RateComment(float bitRate) {
  char text[64];
  std::snprintf(text, sizeof text, "WSQ_BITRATE %1.2f", static_cast<double>(bitRate));
  return text;
}

}  // namespace

// Quantized with the exact bin widths, not the rounded ones of the table, as
// the reference encoder does.
TokenSink Writer_BlockTokens(const std::vector<float>& plane, int width, const SubbandLayout& layout,
                             const BinWidths& bins, int block) {
  TokenSink sink;
  for (int k = kBlockStart[block]; k < kBlockStart[block + 1]; ++k) {
    if (bins.bin[k] == 0.0) continue;
    const float bin = static_cast<float>(bins.bin[k]);
    const float halfZero = static_cast<float>(bins.zero[k] / 2.0);
    const Rect& r = layout.bands[k];
    for (int y = 0; y < r.height; ++y) {
      const float* row = plane.data() + static_cast<size_t>(r.y + y) * width + r.x;
      for (int x = 0; x < r.width; ++x)
        if (!sink.Add(Quant_Index(row[x], bin, halfZero)))
          throw WsqError(Status::Unencodable, "Wsq_Encode", "a quantized index exceeds 16 bits");
    }
  }
  sink.Finish();
  return sink;
}

void Writer_Stream(std::vector<uint8_t>& out, const char* comment, float bitRate, const FrameHeader& frame,
                   const QuantFields& q, const std::array<TokenSink, kBlocks>& blocks) {
  std::array<std::array<uint32_t, 256>, 2> frequencies{};
  for (int b = 0; b < kBlocks; ++b) blocks[b].CountSymbols(frequencies[kBlockTable[b]]);
  const std::vector<HuffmanTable> tables = {Huffman_Build(frequencies[0]), Huffman_Build(frequencies[1])};
  Format_WriteMarker(out, kMarkerSoi);
  if (comment) {
    Format_WriteComment(out, RateComment(bitRate));
    Format_WriteComment(out, comment);
  }
  Format_WriteTransformTable(out);
  Format_WriteQuantTable(out, q);
  Format_WriteFrameHeader(out, frame);
  Format_WriteHuffmanTables(out, tables);
  for (int b = 0; b < kBlocks; ++b) {
    Format_WriteBlockHeader(out, kBlockTable[b]);
    Entropy_Encode(blocks[b].Tokens(), Huffman_Codes(tables[kBlockTable[b]]), out);
  }
  Format_WriteMarker(out, kMarkerEoi);
}

}  // namespace tg::wsq
