#include "tg/wsq/entropy_encoder.hpp"

#include <algorithm>

#include "tg/wsq/parameters.hpp"

namespace tg::wsq {
namespace {

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, int count) {
    acc_ = (acc_ << count) | (value & ((1u << count) - 1u));
    bits_ += count;
    while (bits_ >= 8) {
      bits_ -= 8;
      Emit(static_cast<uint8_t>(acc_ >> bits_));
    }
  }
  void PadWithOnes() {
    if (bits_ > 0) Put((1u << (8 - bits_)) - 1u, 8 - bits_);
  }

 private:
  void Emit(uint8_t byte) {
    out_.push_back(byte);
    if (byte == 0xFF) out_.push_back(0x00);
  }
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

}  // namespace

bool TokenSink::Add(int index) {
  if (index == 0) {
    ++run_;
    return true;
  }
  FlushRun();
  if (index >= kSymbolIndexMin && index <= kSymbolIndexMax) {
    tokens_.push_back({static_cast<uint8_t>(kSymbolIndexBase + index), 0, 0});
    return true;
  }
  const int magnitude = index > 0 ? index : -index;
  if (magnitude > kMaxIndexMagnitude) return false;
  const bool small = magnitude <= 0xFF;
  const int symbol = index > 0 ? (small ? kSymbolPos8 : kSymbolPos16) : (small ? kSymbolNeg8 : kSymbolNeg16);
  tokens_.push_back(
      {static_cast<uint8_t>(symbol), static_cast<uint8_t>(small ? 8 : 16), static_cast<uint16_t>(magnitude)});
  return true;
}

void TokenSink::Finish() { FlushRun(); }

void TokenSink::FlushRun() {
  while (run_ > 0) {
    if (run_ <= kSymbolMaxRun) {
      tokens_.push_back({static_cast<uint8_t>(run_), 0, 0});
      run_ = 0;
    } else if (run_ <= 0xFF) {
      tokens_.push_back({kSymbolRun8, 8, static_cast<uint16_t>(run_)});
      run_ = 0;
    } else {
      const uint32_t n = std::min<uint32_t>(run_, kMaxRun16);
      tokens_.push_back({kSymbolRun16, 16, static_cast<uint16_t>(n)});
      run_ -= n;
    }
  }
}

void TokenSink::CountSymbols(std::array<uint32_t, 256>& frequencies) const {
  for (const Token& t : tokens_) ++frequencies[t.symbol];
}

void Entropy_Encode(const std::vector<Token>& tokens, const HuffmanCodes& codes, std::vector<uint8_t>& out) {
  BitWriter w(out);
  for (const Token& t : tokens) {
    w.Put(codes.code[t.symbol], codes.length[t.symbol]);
    if (t.extraBits > 0) w.Put(t.extra, t.extraBits);
  }
  w.PadWithOnes();
}

}  // namespace tg::wsq
