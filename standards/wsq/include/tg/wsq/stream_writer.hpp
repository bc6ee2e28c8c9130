// The last stages of the encoder: the quantized subbands of a transformed
// plane as the symbols of the three blocks, and the whole stream written from
// its header fields and those blocks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tg/wsq/entropy_encoder.hpp"
#include "tg/wsq/quantization.hpp"
#include "tg/wsq/stream_format.hpp"
#include "tg/wsq/subband_layout.hpp"

namespace tg::wsq {

// The symbols of one block: the indices of its coded subbands (bin width
// above 0), subband after subband, each in row order, quantized with the
// given (exact) bin widths. Throws WsqError (Unencodable) on an index beyond
// the 16-bit escapes.
TokenSink Writer_BlockTokens(const std::vector<float>& plane, int width, const SubbandLayout& layout,
                             const BinWidths& bins, int block);

// The stream: start of image, the two comment segments when comment is not
// null ("WSQ_BITRATE" with bitRate first), transform, quantization and frame
// headers, one Huffman table per table id built from its blocks' symbols,
// the three blocks, end of image.
void Writer_Stream(std::vector<uint8_t>& out, const char* comment, float bitRate, const FrameHeader& frame,
                   const QuantFields& q, const std::array<TokenSink, kBlocks>& blocks);

}  // namespace tg::wsq
