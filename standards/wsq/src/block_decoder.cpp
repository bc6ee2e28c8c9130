#include "tg/wsq/block_decoder.hpp"

#include "tg/wsq/entropy_decoder.hpp"
#include "tg/wsq/parameters.hpp"
#include "tg/wsq/quantization.hpp"
#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

[[noreturn]] void Malformed(const char* reason) { throw WsqError(Status::Malformed, "Block_Decode", reason); }

// Walks the coefficients of the block's subbands in coding order.
class Cursor {
 public:
  explicit Cursor(const BlockTarget& t) : t_(t) {}
  bool Done() const { return band_ == t_.bands.size(); }

  void Skip(long long n) {
    while (n > 0) {
      if (Done()) Malformed("a run of zeros passes the last coefficient of the block");
      const long long left = t_.bands[band_].area.Area() - pos_;
      if (n < left) {
        pos_ += n;
        return;
      }
      n -= left;
      ++band_;
      pos_ = 0;
    }
  }

  void Put(int index) {
    if (index == 0) return Skip(1);
    if (Done()) Malformed("a coefficient follows the last one of the block");
    const CodedBand& b = t_.bands[band_];
    const int y = static_cast<int>(pos_ / b.area.width);
    const int x = static_cast<int>(pos_ % b.area.width);
    t_.plane[static_cast<size_t>(b.area.y + y) * t_.width + b.area.x + x] =
        Quant_Value(index, b.bin, b.halfZero, t_.center);
    Skip(1);
  }

 private:
  const BlockTarget& t_;
  size_t band_ = 0;
  long long pos_ = 0;
};

void Apply(int symbol, EntropyReader& in, Cursor& cursor) {
  if (symbol >= 1 && symbol <= kSymbolMaxRun) return cursor.Skip(symbol);
  switch (symbol) {
    case kSymbolPos8:
      return cursor.Put(static_cast<int>(in.Bits(8)));
    case kSymbolNeg8:
      return cursor.Put(-static_cast<int>(in.Bits(8)));
    case kSymbolPos16:
      return cursor.Put(static_cast<int>(in.Bits(16)));
    case kSymbolNeg16:
      return cursor.Put(-static_cast<int>(in.Bits(16)));
    case kSymbolRun8:
      return cursor.Skip(in.Bits(8));
    case kSymbolRun16:
      return cursor.Skip(in.Bits(16));
    default:
      break;
  }
  if (symbol > kSymbolRun16 && symbol <= kSymbolIndexBase + kSymbolIndexMax)
    return cursor.Put(symbol - kSymbolIndexBase);
  Malformed("a Huffman symbol that is no coefficient category");
}

}  // namespace

void Block_Decode(const uint8_t* data, size_t size, const HuffmanDecoder& table, const BlockTarget& target) {
  EntropyReader in(data, size);
  Cursor cursor(target);
  while (!cursor.Done()) Apply(in.Symbol(table), in, cursor);
}

}  // namespace tg::wsq
