#include "tg/wsq/entropy_decoder.hpp"

#include "tg/wsq/parameters.hpp"
#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

bool IsRestart(uint8_t b) { return b >= kRestartFirst && b <= kRestartLast; }

[[noreturn]] void Truncated(const char* what) {
  throw WsqError(Status::Truncated, "EntropyReader", std::string("entropy-coded data end inside ") + what);
}

}  // namespace

size_t Entropy_SegmentLength(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] != 0x00 && !IsRestart(data[i + 1])) return i;
  return size;
}

void EntropyReader::Refill() {
  while (count_ <= 56 && !atRestart_ && pos_ < size_) {
    uint8_t byte = data_[pos_];
    if (byte == 0xFF && pos_ + 1 < size_) {
      if (IsRestart(data_[pos_ + 1])) {
        atRestart_ = true;
        break;
      }
      ++pos_;  // the stuffed 0x00
    }
    ++pos_;
    acc_ = (acc_ << 8) | byte;
    count_ += 8;
  }
}

// Bits left before a restart marker are padding when they are fewer than a
// byte and all ones; then the reader moves past the marker.
bool EntropyReader::SkipPadding() {
  if (!atRestart_ || count_ >= 8) return false;
  const uint64_t mask = (uint64_t(1) << count_) - 1;
  if ((acc_ & mask) != mask) return false;
  count_ = 0;
  acc_ = 0;
  pos_ += 2;
  atRestart_ = false;
  Refill();
  return true;
}

uint32_t EntropyReader::Peek16() const {
  if (count_ >= 16) return static_cast<uint32_t>(acc_ >> (count_ - 16)) & 0xFFFFu;
  return static_cast<uint32_t>(acc_ << (16 - count_)) & 0xFFFFu;
}

void EntropyReader::Lookup(const HuffmanDecoder& table, int& length, int& sym) const {
  const uint32_t window = Peek16();
  const HuffmanDecoder::Entry e = table.fast[window >> (16 - HuffmanDecoder::kFastBits)];
  length = e.length;
  sym = e.symbol;
  if (length > 0) return;
  for (int l = HuffmanDecoder::kFastBits + 1; l <= kMaxCodeLength; ++l) {
    const int32_t code = static_cast<int32_t>(window >> (16 - l));
    if (code <= table.maxCode[l]) {
      length = l;
      sym = table.symbols[static_cast<size_t>(code + table.offset[l])];
      return;
    }
  }
}

int EntropyReader::Symbol(const HuffmanDecoder& table) {
  for (;;) {
    if (count_ < 16) Refill();
    int length = 0;
    int sym = 0;
    Lookup(table, length, sym);
    if (length > 0 && length <= count_) {
      count_ -= length;
      return sym;
    }
    if (SkipPadding()) continue;
    if (length == 0 && count_ >= kMaxCodeLength)
      throw WsqError(Status::Malformed, "EntropyReader", "no Huffman code matches the data");
    Truncated("a code");
  }
}

uint32_t EntropyReader::Bits(int n) {
  if (count_ < n) Refill();
  if (count_ < n) Truncated("the extra bits of a symbol");
  count_ -= n;
  return static_cast<uint32_t>(acc_ >> count_) & ((1u << n) - 1u);
}

}  // namespace tg::wsq
