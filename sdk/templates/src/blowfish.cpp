#include "tg/templates/blowfish.hpp"

#include <algorithm>

#include "tg/common/byte_reader.hpp"

namespace tg::templates {
namespace {

constexpr int kRounds = 16;

uint32_t F(const BlowfishState& st, uint32_t x) {
  return ((st.s[0][x >> 24] + st.s[1][(x >> 16) & 0xFF]) ^ st.s[2][(x >> 8) & 0xFF]) + st.s[3][x & 0xFF];
}

void EncipherHalves(const BlowfishState& st, uint32_t& left, uint32_t& right) {
  uint32_t l = left, r = right;
  for (int i = 0; i < kRounds; ++i) {
    l ^= st.p[i];
    r ^= F(st, l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= st.p[kRounds];
  l ^= st.p[kRounds + 1];
  left = l;
  right = r;
}

}  // namespace

void Blowfish_ExpandKey(BlowfishState& state, const CipherKey& key) {
  for (int i = 0; i < kBlowfishSubkeys; ++i) {
    uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word = (word << 8) | key[(4 * i + k) % kCipherKeyBytes];
    state.p[i] ^= word;
  }
  uint32_t left = 0, right = 0;
  for (int i = 0; i < kBlowfishSubkeys; i += 2) {
    EncipherHalves(state, left, right);
    state.p[i] = left;
    state.p[i + 1] = right;
  }
  for (auto& box : state.s) {
    for (int i = 0; i < kBlowfishBoxWords; i += 2) {
      EncipherHalves(state, left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

void Blowfish_Schedule(BlowfishState& state, const CipherKey& key, CipherDirection direction) {
  state = BlowfishState{};
  Blowfish_ExpandKey(state, key);
  if (direction == CipherDirection::kDecipher) Blowfish_ReverseSubkeys(state);
}

void Blowfish_ReverseSubkeys(BlowfishState& state) { std::reverse(std::begin(state.p), std::end(state.p)); }

void Blowfish_Block(const BlowfishState& state, uint8_t* block) {
  uint32_t left = GetU32be(block);
  uint32_t right = GetU32be(block + 4);
  EncipherHalves(state, left, right);
  PutU32be(block, left);
  PutU32be(block + 4, right);
}

}  // namespace tg::templates
