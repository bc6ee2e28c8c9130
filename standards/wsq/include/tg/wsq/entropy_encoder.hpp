// Quantized coefficients to Huffman-coded bytes: zero runs and indices become
// symbols (with extra bits for the escapes), then codes, with a 0x00 stuffed
// after every 0xFF byte and the last byte padded with one bits.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tg/wsq/huffman.hpp"

namespace tg::wsq {

struct Token {
  uint8_t symbol;
  uint8_t extraBits;  // 0, 8 or 16
  uint16_t extra;
};

// Collects the symbols of one block, coefficient by coefficient.
class TokenSink {
 public:
  // False when the index is beyond the 16-bit escapes.
  bool Add(int index);
  // Ends the block (a pending run of zeros is written).
  void Finish();
  const std::vector<Token>& Tokens() const { return tokens_; }
  void CountSymbols(std::array<uint32_t, 256>& frequencies) const;

 private:
  void FlushRun();
  std::vector<Token> tokens_;
  uint32_t run_ = 0;
};

// Appends the coded bytes of the tokens to out.
void Entropy_Encode(const std::vector<Token>& tokens, const HuffmanCodes& codes, std::vector<uint8_t>& out);

}  // namespace tg::wsq
