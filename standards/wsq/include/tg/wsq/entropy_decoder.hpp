// Reading the entropy-coded data of one block: bits with the stuffed 0x00
// bytes removed, restart markers honoured (the bits before one are padding),
// and Huffman symbols.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/wsq/huffman.hpp"

namespace tg::wsq {

// The length of the entropy-coded data that starts at data: up to the first
// marker that is neither a stuffed 0xFF nor a restart marker. `size` if the
// data run to the end (no marker follows).
size_t Entropy_SegmentLength(const uint8_t* data, size_t size);

class EntropyReader {
 public:
  // Reads data[0 .. size), a segment as Entropy_SegmentLength finds it.
  EntropyReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next symbol; throws WsqError on a code that is not in the table or
  // on data that end inside a code.
  int Symbol(const HuffmanDecoder& table);
  // The next n (<= 16) bits as an unsigned number; throws at the end of data.
  uint32_t Bits(int n);

 private:
  void Refill();
  bool SkipPadding();
  uint32_t Peek16() const;
  void Lookup(const HuffmanDecoder& table, int& length, int& sym) const;

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;  // bits not yet consumed, in the low `count_` bits
  int count_ = 0;
  bool atRestart_ = false;  // refilling stopped at a restart marker
};

}  // namespace tg::wsq
