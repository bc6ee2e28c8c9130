// The block cipher of the template cipher: Blowfish (16 rounds, 64-bit
// blocks, big-endian halves, electronic code book) whose subkeys and
// substitution boxes start from all-zero words instead of the digits of pi.
// The key expansion itself is the standard one, so a state that starts from
// the standard words gives standard Blowfish.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tg::templates {

inline constexpr int kBlowfishSubkeys = 18;
inline constexpr int kBlowfishBoxes = 4;
inline constexpr int kBlowfishBoxWords = 256;
inline constexpr size_t kBlowfishBlockBytes = 8;
inline constexpr size_t kCipherKeyBytes = 16;

using CipherKey = std::array<uint8_t, kCipherKeyBytes>;

struct BlowfishState {
  uint32_t p[kBlowfishSubkeys];
  uint32_t s[kBlowfishBoxes][kBlowfishBoxWords];
};

// Mixes the key into the state as it stands: subkey i is XORed with key
// bytes 4i..4i+3 (modulo 16, big-endian), then the chain of enciphered
// blocks replaces the subkeys and the box words in order.
void Blowfish_ExpandKey(BlowfishState& state, const CipherKey& key);

enum class CipherDirection { kEncipher, kDecipher };

// The template cipher's schedule: an all-zero state expanded with key; for
// deciphering the 18 subkeys in reverse order, so one block routine serves.
void Blowfish_Schedule(BlowfishState& state, const CipherKey& key, CipherDirection direction);

// Reverses the order of the subkeys.
void Blowfish_ReverseSubkeys(BlowfishState& state);

// Enciphers (or, with reversed subkeys, deciphers) one 8-byte block in place.
void Blowfish_Block(const BlowfishState& state, uint8_t* block);

}  // namespace tg::templates
