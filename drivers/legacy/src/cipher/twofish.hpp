// Twofish with a 128-bit key and a chosen number of rounds. With 16 rounds
// it is the standard cipher; the legacy scanners also speak it with 8 and 6
// rounds, which keep the standard key schedule, whitening and round function
// and only stop early.
#pragma once

#include <array>
#include <cstdint>

namespace tg::legacy {

inline constexpr int kTwofishBlock = 16;

class Twofish {
 public:
  // rounds: 16, 8 or 6 (any even count from 2 to 16 works).
  void SetKey(const uint8_t key[16], int rounds);
  void Encrypt(const uint8_t in[16], uint8_t out[16]) const;
  void Decrypt(const uint8_t in[16], uint8_t out[16]) const;
  int Rounds() const { return rounds_; }

 private:
  uint32_t G(uint32_t x) const;

  int rounds_ = 0;
  std::array<uint32_t, 40> subkeys_{};
  // The key-dependent S-boxes with the MDS column of each byte folded in.
  std::array<std::array<uint32_t, 256>, 4> sbox_{};
};

}  // namespace tg::legacy
