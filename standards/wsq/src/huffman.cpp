#include "tg/wsq/huffman.hpp"

#include <algorithm>

namespace tg::wsq {
namespace {

// 256 symbols plus one reserved symbol that keeps the all-ones code unused.
constexpr int kReserved = 256;
constexpr int kAll = 257;

// Code lengths of an unlimited Huffman code (ties: the later symbol first).
std::array<int, kAll> CodeLengths(std::array<uint64_t, kAll> freq) {
  std::array<int, kAll> length{};
  std::array<int, kAll> next;
  next.fill(-1);
  auto least = [&](int skip) {
    int found = -1;
    for (int i = 0; i < kAll; ++i)
      if (i != skip && freq[i] > 0 && (found < 0 || freq[i] <= freq[found])) found = i;
    return found;
  };
  for (;;) {
    int a = least(-1);
    int b = least(a);
    if (b < 0) break;
    freq[a] += freq[b];
    freq[b] = 0;
    for (++length[a]; next[a] >= 0; ++length[a]) a = next[a];
    next[a] = b;
    for (++length[b]; next[b] >= 0; ++length[b]) b = next[b];
  }
  return length;
}

// Moves codes longer than 16 bits up the tree, then drops the reserved code.
std::array<int, kAll + 1> LimitedCounts(const std::array<int, kAll>& length) {
  std::array<int, kAll + 1> bits{};
  for (int l : length)
    if (l > 0) ++bits[l];
  for (int i = kAll; i > kMaxCodeLength; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      ++bits[i - 1];
      bits[j + 1] += 2;
      --bits[j];
    }
  }
  int longest = kMaxCodeLength;
  while (longest > 0 && bits[longest] == 0) --longest;
  if (longest > 0) --bits[longest];
  return bits;
}

}  // namespace

HuffmanTable Huffman_Build(const std::array<uint32_t, 256>& frequencies) {
  std::array<uint64_t, kAll> freq{};
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    freq[i] = frequencies[i];
    any = any || frequencies[i] > 0;
  }
  if (!any) freq[1] = 1;  // an unused table must still hold a code
  freq[kReserved] = 1;
  const std::array<int, kAll> length = CodeLengths(freq);
  const std::array<int, kAll + 1> bits = LimitedCounts(length);
  HuffmanTable table;
  for (int l = 1; l <= kMaxCodeLength; ++l) table.counts[l] = static_cast<uint8_t>(bits[l]);
  for (int l = 1; l <= kAll; ++l)
    for (int s = 0; s < 256; ++s)
      if (length[s] == l) table.symbols.push_back(static_cast<uint8_t>(s));
  return table;
}

HuffmanCodes Huffman_Codes(const HuffmanTable& table) {
  HuffmanCodes codes;
  uint32_t code = 0;
  size_t k = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    for (int i = 0; i < table.counts[l] && k < table.symbols.size(); ++i, ++k, ++code) {
      codes.code[table.symbols[k]] = static_cast<uint16_t>(code);
      codes.length[table.symbols[k]] = static_cast<uint8_t>(l);
    }
    code <<= 1;
  }
  return codes;
}

std::optional<HuffmanDecoder> Huffman_Decoder(const HuffmanTable& table) {
  HuffmanDecoder d;
  d.symbols = table.symbols;
  size_t total = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) total += table.counts[l];
  if (total != table.symbols.size()) return std::nullopt;
  int32_t code = 0;
  int32_t index = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    const int n = table.counts[l];
    d.offset[l] = index - code;
    d.maxCode[l] = n > 0 ? code + n - 1 : -1;
    if (code + n > (1 << l)) return std::nullopt;  // more codes than the length allows
    for (int i = 0; i < n && l <= HuffmanDecoder::kFastBits; ++i) {
      const int shift = HuffmanDecoder::kFastBits - l;
      const HuffmanDecoder::Entry e{d.symbols[static_cast<size_t>(index + i)], static_cast<uint8_t>(l)};
      std::fill(d.fast.begin() + ((code + i) << shift), d.fast.begin() + ((code + i + 1) << shift), e);
    }
    code = (code + n) << 1;
    index += n;
  }
  d.maxCode[kMaxCodeLength + 1] = -1;
  return d;
}

}  // namespace tg::wsq
