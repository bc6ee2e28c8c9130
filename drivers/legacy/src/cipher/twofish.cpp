/*
 * Twofish with a 128-bit key and a chosen round count. SetKey expands the key into whitening and
 * round subkeys and into four key-dependent S-box tables that already hold the MDS multiply, so G
 * needs only four lookups and three XORs. The q permutations are built from nibble tables at
 * compile time, and GfMul gives both the MDS and the Reed-Solomon products. Encrypt and Decrypt
 * run the same Feistel rounds in opposite orders and need SetKey first.
 */
#include "cipher/twofish.hpp"

#include <bit>
#include <cstring>

#include "tg/common/byte_reader.hpp"

namespace tg::legacy {
namespace {

// The 4-bit permutations the two byte permutations q0 and q1 are built of.
constexpr uint8_t kQ0Nibbles[4][16] = {
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
constexpr uint8_t kQ1Nibbles[4][16] = {
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

// Rotates a 4-bit value right by one: 0b0001 becomes 0b1000.
constexpr uint8_t Ror4(uint8_t x) { return uint8_t(((x >> 1) | (x << 3)) & 15); }

// Splits the byte into nibbles, mixes them and sends each through one of four nibble tables, twice
// over, then joins the result with b4 high.
constexpr uint8_t QByte(const uint8_t (&t)[4][16], uint8_t x) {
  uint8_t a = x >> 4, b = x & 15;
  uint8_t a1 = a ^ b, b1 = uint8_t(a ^ Ror4(b) ^ ((8 * a) & 15));
  uint8_t a2 = t[0][a1], b2 = t[1][b1];
  uint8_t a3 = a2 ^ b2, b3 = uint8_t(a2 ^ Ror4(b2) ^ ((8 * a2) & 15));
  uint8_t a4 = t[2][a3], b4 = t[3][b3];
  return uint8_t(b4 << 4 | a4);
}

struct QTables {
  uint8_t q[2][256];
};

constexpr QTables MakeQ() {
  QTables t{};
  for (int x = 0; x < 256; ++x) {
    t.q[0][x] = QByte(kQ0Nibbles, uint8_t(x));
    t.q[1][x] = QByte(kQ1Nibbles, uint8_t(x));
  }
  return t;
}

constexpr QTables kQ = MakeQ();

// Multiplication in GF(2^8) modulo the given polynomial.
constexpr uint8_t GfMul(uint8_t a, uint8_t b, unsigned poly) {
  // Shift-and-add multiplication: the multiplicand doubles each step and is reduced by poly
  // whenever bit 8 is set. With kMdsPoly, 0x80 times 2 becomes 0x100, and 0x100 xor 0x169 gives
  // 0x69.
  unsigned r = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
  }
  return uint8_t(r);
}

constexpr unsigned kMdsPoly = 0x169;
constexpr unsigned kRsPoly = 0x14D;

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};

constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// The MDS column of input byte j times y, as a little-endian word.
uint32_t MdsColumn(int j, uint8_t y) {
  uint32_t w = 0;
  // Row i of column j goes to byte i, so XORing the four columns gives the whole matrix times a
  // vector.
  for (int i = 0; i < 4; ++i) w |= uint32_t(GfMul(kMds[i][j], y, kMdsPoly)) << (8 * i);
  return w;
}

// The q permutations each byte of h passes through, outermost last, for a
// key of two words: byte j goes q[kOrder[j][0]], xor l1, q[kOrder[j][1]],
// xor l0, q[kOrder[j][2]].
constexpr int kOrder[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}};

uint8_t HByte(int j, uint8_t x, uint32_t l0, uint32_t l1) {
  // One q on the input byte, then l1 is xored in before the second q and l0 before the third.
  uint8_t y = kQ.q[kOrder[j][0]][x];
  y = kQ.q[kOrder[j][1]][y ^ uint8_t(l1 >> (8 * j))];
  return kQ.q[kOrder[j][2]][y ^ uint8_t(l0 >> (8 * j))];
}

uint32_t H(uint32_t x, uint32_t l0, uint32_t l1) {
  uint32_t r = 0;
  // Each byte of x goes through its own q chain and its MDS column.
  for (int j = 0; j < 4; ++j) r ^= MdsColumn(j, HByte(j, uint8_t(x >> (8 * j)), l0, l1));
  return r;
}

// The Reed-Solomon code of eight key bytes.
uint32_t RsWord(const uint8_t* m) {
  uint32_t w = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t s = 0;
    // Row i of the code matrix times bytes m[0..7] gives result byte i.
    for (int j = 0; j < 8; ++j) s ^= GfMul(kRs[i][j], m[j], kRsPoly);
    w |= uint32_t(s) << (8 * i);
  }
  return w;
}

}  // namespace

void Twofish::SetKey(const uint8_t key[16], int rounds) {
  rounds_ = rounds;
  // Even key words go to me and odd ones to mo; the two h calls for each subkey pair use separate
  // halves.
  const uint32_t me[2] = {GetU32le(key), GetU32le(key + 8)};
  const uint32_t mo[2] = {GetU32le(key + 4), GetU32le(key + 12)};
  // Multiplying by rho copies one byte into all four; i 1 gives 0x02020202 and 0x03030303.
  constexpr uint32_t rho = 0x01010101;
  // Two subkeys per step over 4 + rounds steps: 16 rounds fill all 40, six rounds only the first
  // 20. Words 0 to 3 whiten the input, 4 to 7 the output, and the round keys start at 8.
  for (int i = 0; i < 4 + rounds; ++i) {
    const uint32_t a = H(uint32_t(2 * i) * rho, me[0], me[1]);
    const uint32_t b = std::rotl(H(uint32_t(2 * i + 1) * rho, mo[0], mo[1]), 8);
    // a + b and a + 2b are computed modulo 2^32; the second is then rotated left by 9.
    subkeys_[2 * i] = a + b;
    subkeys_[2 * i + 1] = std::rotl(a + 2 * b, 9);
  }
  // The S-box key words in reverse order: the first is applied last.
  const uint32_t s0 = RsWord(key), s1 = RsWord(key + 8);
  for (int j = 0; j < 4; ++j) {
    // s0 is xored in after the first q and s1 after the second, and the MDS column is folded in,
    // so each table entry is a finished column.
    for (int x = 0; x < 256; ++x) sbox_[j][x] = MdsColumn(j, HByte(j, uint8_t(x), s1, s0));
  }
}

uint32_t Twofish::G(uint32_t x) const {
  // The top byte needs no mask, because shifting a 32-bit word right by 24 leaves 0 to 255.
  return sbox_[0][x & 255] ^ sbox_[1][(x >> 8) & 255] ^ sbox_[2][(x >> 16) & 255] ^ sbox_[3][x >> 24];
}

void Twofish::Encrypt(const uint8_t in[16], uint8_t out[16]) const {
  uint32_t r[4];
  for (int i = 0; i < 4; ++i) r[i] = GetU32le(in + 4 * i) ^ subkeys_[i];
  for (int round = 0; round < rounds_; ++round) {
    // Rotating r[1] by 8 before G separates the two F inputs.
    const uint32_t t0 = G(r[0]), t1 = G(std::rotl(r[1], 8));
    const uint32_t f0 = t0 + t1 + subkeys_[8 + 2 * round];
    const uint32_t f1 = t0 + 2 * t1 + subkeys_[9 + 2 * round];
    // The right half is rotated right after the XOR and the other half left before it; Decrypt
    // relies on this order to reverse the round.
    const uint32_t n2 = std::rotr(r[2] ^ f0, 1);
    const uint32_t n3 = std::rotl(r[3], 1) ^ f1;
    r[2] = r[0];
    r[3] = r[1];
    r[0] = n2;
    r[1] = n3;
  }
  // The last round's swap is undone.
  const uint32_t o[4] = {r[2], r[3], r[0], r[1]};
  for (int i = 0; i < 4; ++i) PutU32le(out + 4 * i, o[i] ^ subkeys_[4 + i]);
}

void Twofish::Decrypt(const uint8_t in[16], uint8_t out[16]) const {
  uint32_t r[4];
  // After undoing the output whitening, r[0] and r[1] are the last round's F inputs and r[2] and
  // r[3] its outputs.
  for (int i = 0; i < 4; ++i) r[i] = GetU32le(in + 4 * i) ^ subkeys_[4 + i];
  // r holds the state after the last round with its swap undone.
  for (int round = rounds_ - 1; round >= 0; --round) {
    const uint32_t t0 = G(r[0]), t1 = G(std::rotl(r[1], 8));
    const uint32_t f0 = t0 + t1 + subkeys_[8 + 2 * round];
    const uint32_t f1 = t0 + 2 * t1 + subkeys_[9 + 2 * round];
    // Reverses the rotations of Encrypt: rotate left, then xor for r[2]; xor, then rotate right
    // for r[3].
    r[2] = std::rotl(r[2], 1) ^ f0;
    r[3] = std::rotr(r[3] ^ f1, 1);
    // Round 0 has no earlier swap to reverse, so the halves stay in input order for the input
    // whitening.
    if (round > 0) {
      std::swap(r[0], r[2]);
      std::swap(r[1], r[3]);
    }
  }
  for (int i = 0; i < 4; ++i) PutU32le(out + 4 * i, r[i] ^ subkeys_[i]);
}

}  // namespace tg::legacy
