// Huffman tables as the stream carries them (code counts by length 1..16 and
// the symbols in code order), their construction from symbol frequencies,
// and the code books of encoder and decoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tg/wsq/parameters.hpp"

namespace tg::wsq {

struct HuffmanTable {
  std::array<uint8_t, kMaxCodeLength + 1> counts{};  // counts[len], len 1..16
  std::vector<uint8_t> symbols;                      // in code order
};

// A table for the given symbol frequencies with no code longer than 16 bits
// and no code made of ones only (the JPEG construction). Symbols of
// frequency 0 get no code; a table with no symbol at all still gets one code.
HuffmanTable Huffman_Build(const std::array<uint32_t, 256>& frequencies);

struct HuffmanCodes {
  std::array<uint16_t, 256> code{};
  std::array<uint8_t, 256> length{};  // 0: the symbol has no code
};
HuffmanCodes Huffman_Codes(const HuffmanTable& table);

// Canonical decoding: codes of up to kFastBits bits are found with one table
// look-up, longer ones by length.
struct HuffmanDecoder {
  static constexpr int kFastBits = 9;
  struct Entry {
    uint8_t symbol = 0;
    uint8_t length = 0;  // 0: the code is longer than kFastBits (or unused)
  };
  std::array<Entry, 1 << kFastBits> fast{};
  std::array<int32_t, kMaxCodeLength + 2> maxCode{};  // largest code of a length, -1 if none
  std::array<int32_t, kMaxCodeLength + 1> offset{};   // symbols index minus first code of a length
  std::vector<uint8_t> symbols;
};

// Nothing when the counts overflow the code space or the symbol list does
// not match them (outside data). A table without codes is valid: encoders
// write one for an image whose subbands are all left uncoded (a uniform
// image); any code read with it fails.
std::optional<HuffmanDecoder> Huffman_Decoder(const HuffmanTable& table);

}  // namespace tg::wsq
