/*
 * Tests the Twofish class: sixteen rounds against a published key chain and against nettle's
 * twofish over random keys, decryption as the inverse of encryption at 6, 8 and 16 rounds, and
 * distinct ciphertexts for the three round counts. Random inputs come from std::mt19937 with fixed
 * seeds, so failures repeat.
 */
#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <random>
#include <string>
#include <vector>

#include "cipher/twofish.hpp"

namespace tg::legacy {
namespace {

using Bytes = std::array<uint8_t, 16>;

// Reads the first 32 hex digits as 16 bytes; std::stoul throws on a pair that is not hex.
Bytes FromHex(const std::string& hex) {
  Bytes b{};
  for (size_t i = 0; i < 16; ++i) b[i] = uint8_t(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return b;
}

std::string ToHex(const Bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (uint8_t v : b) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

Bytes Encrypt(const Bytes& key, const Bytes& plain, int rounds) {
  Twofish t;
  t.SetKey(key.data(), rounds);
  Bytes out{};
  t.Encrypt(plain.data(), out.data());
  return out;
}

// The published 128-bit key table: key and plaintext zero at step 1; then
// each step's plaintext is the last ciphertext and its key the last plaintext.
TEST(Twofish, SixteenRoundsMatchThePublishedChain) {
  // Only steps 1, 2, 3 and 49 are checked; next advances past each checked step.
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
      {2, "D491DB16E7B1C39E86CB086B789F5419"},
      {3, "019F9809DE1711858FAAC3A3BA20FBC3"},
      {49, "5D9D4EEFFA9151575524F115815A12E0"},
  };
  Bytes key{}, plain{};
  size_t next = 0;
  for (int step = 1; step <= 49; ++step) {
    const Bytes cipher = Encrypt(key, plain, 16);
    if (next < expected.size() && expected[next].first == step) {
      EXPECT_EQ(ToHex(cipher), expected[next].second) << "step " << step;
      ++next;
    }
    // The key takes the old plaintext before the plaintext takes the new ciphertext; swapping
    // these two lines breaks the chain.
    key = plain;
    plain = cipher;
  }
  // Fails if a listed step was never reached.
  EXPECT_EQ(next, expected.size());
}

TEST(Twofish, SixteenRoundsMatchNettle) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes key{}, plain{};
    // Each 32-bit draw is cut to its low byte.
    for (auto& b : key) b = uint8_t(random());
    for (auto& b : plain) b = uint8_t(random());
    twofish_ctx ctx;
    twofish_set_key(&ctx, key.size(), key.data());
    Bytes theirs{};
    twofish_encrypt(&ctx, theirs.size(), theirs.data(), plain.data());
    ASSERT_EQ(ToHex(Encrypt(key, plain, 16)), ToHex(theirs)) << "key " << ToHex(key) << " plain " << ToHex(plain);
  }
}

TEST(Twofish, EveryRoundCountDeciphersWhatItEnciphers) {
  std::mt19937 random(11);
  for (int rounds : {6, 8, 16}) {
    Bytes key{}, plain{};
    for (int trial = 0; trial < 50; ++trial) {
      for (auto& b : key) b = uint8_t(random());
      for (auto& b : plain) b = uint8_t(random());
      Twofish t;
      t.SetKey(key.data(), rounds);
      Bytes cipher{}, back{};
      t.Encrypt(plain.data(), cipher.data());
      t.Decrypt(cipher.data(), back.data());
      // Catches an encryption that leaves the block as it is, which would round-trip trivially.
      ASSERT_NE(cipher, plain) << rounds << " rounds";
      ASSERT_EQ(ToHex(back), ToHex(plain)) << rounds << " rounds, key " << ToHex(key);
    }
  }
}

// Fewer rounds are the same cipher stopped early, not another one: the three
// round counts give three different ciphertexts of one block.
TEST(Twofish, RoundCountsGiveDifferentCiphertexts) {
  const Bytes key = FromHex("000102030405060708090A0B0C0D0E0F");
  const Bytes plain{};
  const std::string six = ToHex(Encrypt(key, plain, 6));
  const std::string eight = ToHex(Encrypt(key, plain, 8));
  const std::string sixteen = ToHex(Encrypt(key, plain, 16));
  EXPECT_NE(six, eight);
  EXPECT_NE(eight, sixteen);
  EXPECT_NE(six, sixteen);
}

}  // namespace
}  // namespace tg::legacy
