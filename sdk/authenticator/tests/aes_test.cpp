/*
 * Checks AesBlock against the published single-block vectors of all three key sizes and checks its
 * refusal of other key sizes. Also checks Chain_Encipher and Chain_Decipher against fixed vectors
 * and against the rule of which blocks depend on which. Each test keys its own AesBlock, so the
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tg/authenticator/aes_block.hpp"
#include "tg/authenticator/chained_cipher.hpp"

namespace tg::authenticator {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes out;
  // Reads two characters at a time; an odd trailing character is dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

Bytes Counting(uint8_t from, size_t n) {
  Bytes out(n);
  // Bytes from, from+1 and so on; the appendix C keys count up from zero.
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(from + i);
  return out;
}

// FIPS 197, appendix C: the example vectors of the three key sizes.
TEST(AesBlock, EnciphersAndDeciphersTheStandardsExamples) {
  struct Case {
    size_t keyBytes;
    const char* cipher;
  };
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  for (const Case& c : {Case{16, "69c4e0d86a7b0430d8cdb78070b4c55a"}, Case{24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                        Case{32, "8ea2b7ca516745bfeafc49904b496089"}}) {
    AesBlock aes;
    const Bytes key = Counting(0, c.keyBytes);
    ASSERT_TRUE(aes.SetKey(key.data(), key.size())) << c.keyBytes;
    Bytes out(16), back(16);
    ASSERT_TRUE(aes.Encrypt(plain.data(), out.data()));
    EXPECT_EQ(out, Hex(c.cipher)) << c.keyBytes << "-byte key";
    ASSERT_TRUE(aes.Decrypt(out.data(), back.data()));
    EXPECT_EQ(back, plain) << c.keyBytes << "-byte key";
  }
}

TEST(AesBlock, RefusesOtherKeySizesAndWorksOnlyWithAKey) {
  const Bytes key = Counting(0, 33);
  uint8_t block[16] = {};
  // Sizes around the three accepted ones; the 33-byte key buffer covers every size tried.
  for (size_t bytes : {0, 8, 15, 17, 31, 33}) {
    AesBlock aes;
    EXPECT_FALSE(aes.SetKey(key.data(), bytes)) << bytes;
    EXPECT_FALSE(aes.HasKey());
    EXPECT_FALSE(aes.Encrypt(block, block)) << bytes;
  }
  AesBlock aes;
  ASSERT_TRUE(aes.SetKey(key.data(), 32));
  // SetKey clears the key flag first, so a refused size also undoes the earlier 32-byte key.
  EXPECT_FALSE(aes.SetKey(key.data(), 20)) << "a refused key leaves no key behind";
  EXPECT_FALSE(aes.Decrypt(block, block));
}

// Vectors of the chaining made once with another AES implementation: key
// 0x20 .. 0x3f; each block is AES(P_i XOR V_i), V_1 the initial value and
// V_i the previous clear block, the last block padded with zeros.
TEST(ChainedCipher, MatchesVectorsMadeElsewhere) {
  struct Case {
    const char* clear;
    const char* enciphered;
  };
  // The empty run gives no bytes; 13 and 17 clear bytes round up to one and two blocks, and the
  // longest case fills four blocks.
  const Case cases[] = {
      {"", ""},
      {"4144420100000002000000193e", "d4c1e8ab83b16239e825251fed659eb8"},
      {"000102030405060708090a0b0c0d0e0f10", "8f33a9d473327dd3d9dad7cc08d11c8c0885c1fea15f4faad0e1342639c3eb0d"},
      {"54686520717569636b2062726f776e20666f78206a756d7073206f76657220746865206c617a7920646f672c2074776963652e",
       "8948927800cfd313c75e9ef4d8462f549800d0b719afc06274cd73f3b272607cc996c289580fd591a06482ab377bec30"
       "37d2ad2013f3bbedb5426b3cda0689ca"},
  };
  AesBlock aes;
  const Bytes key = Counting(0x20, 32);
  ASSERT_TRUE(aes.SetKey(key.data(), key.size()));
  for (const Case& c : cases) {
    const Bytes clear = Hex(c.clear);
    Bytes out(Chain_EncipheredBytes(clear.size()));
    ASSERT_TRUE(Chain_Encipher(aes, clear.data(), clear.size(), out.data()));
    EXPECT_EQ(out, Hex(c.enciphered)) << clear.size() << " clear bytes";
    Bytes back(clear.size());
    // Deciphering is given the clear length, not the block total, so only the real bytes are
    // written back.
    ASSERT_TRUE(Chain_Decipher(aes, out.data(), back.size(), back.data()));
    EXPECT_EQ(back, clear) << clear.size() << " clear bytes";
  }
}

TEST(ChainedCipher, EachBlockDependsOnTheClearBlockBeforeIt) {
  AesBlock aes;
  const Bytes key = Counting(1, 32);
  ASSERT_TRUE(aes.SetKey(key.data(), key.size()));
  Bytes a(48, 0x55), b = a;
  b[3] ^= 1;  // first block only
  Bytes ea(48), eb(48);
  ASSERT_TRUE(Chain_Encipher(aes, a.data(), a.size(), ea.data()));
  ASSERT_TRUE(Chain_Encipher(aes, b.data(), b.size(), eb.data()));
  // The second enciphered block differs because its input is P2 XOR P1, while the third, AES of P3
  // XOR P2, stays the same.
  EXPECT_NE(Bytes(ea.begin() + 16, ea.begin() + 32), Bytes(eb.begin() + 16, eb.begin() + 32));
  EXPECT_EQ(Bytes(ea.begin() + 32, ea.end()), Bytes(eb.begin() + 32, eb.end()))
      << "the third block follows the second clear block only";
  // Sizes round up to whole 16-byte blocks.
  EXPECT_EQ(Chain_EncipheredBytes(1), 16u);
  EXPECT_EQ(Chain_EncipheredBytes(16), 16u);
  EXPECT_EQ(Chain_EncipheredBytes(17), 32u);
}

}  // namespace
}  // namespace tg::authenticator
