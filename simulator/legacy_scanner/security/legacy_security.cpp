/*
 * Simulates the scanner side of the legacy link security: it answers the host's offer of mode,
 * cipher and key derivation, builds the 32-byte serial reply, unwraps a device key the host sends,
 * and enciphers or deciphers payloads block by block under a session key. Negotiate stores the
 * chosen cipher and derivation in cipher_ and derivation_, and those values decide whether the
 * serial reply is enciphered and which session key and cipher the payload methods use. SerialReply
 * and PrepareSessionKey each key the shared cipher state state_ before they use it.
 */
#include "tg/sim/legacy_security.hpp"

#include <cstring>

#include "cipher/driver_keys.hpp"
#include "tg/common/byte_reader.hpp"

namespace tg::sim {
namespace {

// Picks the preferred bits when every one of them is in the offer, else the lowest set bit of the
// offer, which offer & -offer isolates; an offer of 0 gives 0. Example: offer 0x06 with preferred
// 8 gives 2, and offer 0x1F with preferred 8 gives 8.
uint16_t Choose(uint16_t offer, uint16_t preferred) {
  if (preferred && (offer & preferred) == preferred) return preferred;
  return uint16_t(offer & -offer);
}

}  // namespace

LegacySecurity::LegacySecurity(LegacySecurityProfile profile) : profile_(profile) {
  // The cipher state takes the profile's link byte order from the start, and PrepareSessionKey
  // sets it again before each rekey.
  state_.byteOrder = profile_.byteOrder;
}

void LegacySecurity::Negotiate(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode, uint16_t* cipher,
                               uint16_t* derivation) {
  *mode = uint8_t(Choose(modeMask, profile_.preferredMode));
  *cipher = Choose(cipherMask, profile_.preferredCipher);
  *derivation = Choose(keyMask, profile_.preferredDerivation);
  // A profile marked invalidAnswer adds the next higher bit, so the reply names two ciphers at
  // once: a chosen 2 becomes 2 | 4 = 6.
  if (profile_.invalidAnswer) *cipher = uint16_t(*cipher | (*cipher << 1));
  // The answer is kept so that SerialReply and the payload methods can read cipher_ and
  // derivation_.
  negotiated_ = true;
  mode_ = *mode;
  cipher_ = *cipher;
  derivation_ = *derivation;
}

void LegacySecurity::SerialReply(uint8_t out[32]) {
  uint8_t plain[32] = {};
  // The reply holds 16 serial bytes, then a 32-bit sum of the serial bytes in the link's byte
  // order, then 12 zero bytes.
  std::memcpy(plain, profile_.serial.data(), 16);
  uint32_t sum = 0;
  for (uint8_t b : profile_.serial) sum += b;
  if (profile_.byteOrder == legacy::kLinkBigEndian) {
    PutU32be(plain + 16, sum);
  } else {
    PutU32le(plain + 16, sum);
  }
  // Without a device key, only these four ciphers encipher the reply; any other negotiated cipher
  // sends the 32 bytes as they are.
  const bool enciphering = cipher_ == legacy::kCipherTwofish16 || cipher_ == legacy::kCipherTwofish8 ||
                           cipher_ == legacy::kCipherTwofish6 || cipher_ == legacy::kCipherScrambler;
  if (!profile_.hasDeviceKey && !enciphering) {
    std::memcpy(out, plain, 32);
    return;
  }
  // A held device key takes precedence over the default driver key. Either way the reply is
  // enciphered with the Twofish6 mode, whatever cipher was negotiated, as two 16-byte blocks
  // numbered 0 and 1.
  const CipherKey key = profile_.hasDeviceKey ? profile_.deviceKey : legacy::DriverKey_Default();
  legacy::Cipher_SetKey(state_, key.data(), legacy::kCipherTwofish6);
  legacy::Cipher_EncryptBlock(state_, out, plain, 0, legacy::kCipherTwofish6);
  legacy::Cipher_EncryptBlock(state_, out + 16, plain + 16, 1, legacy::kCipherTwofish6);
}

void LegacySecurity::ReceiveDeviceKey(const uint8_t wrapped[16]) {
  // The key arrives wrapped under the default driver key; from here on SerialReply and
  // PrepareSessionKey use the unwrapped key.
  legacy::Cipher_Twofish6Decrypt(legacy::DriverKey_Default(), wrapped, profile_.deviceKey.data(), 16);
  profile_.hasDeviceKey = true;
}

void LegacySecurity::PrepareSessionKey(const uint8_t nonce[16]) {
  uint8_t key[16] = {};
  // The session key comes from the nonce, the device key and the negotiated derivation, so it
  // changes with every nonce.
  legacy::Cipher_SessionKey(nonce, profile_.deviceKey.data(), derivation_, key);
  state_.byteOrder = profile_.byteOrder;
  legacy::Cipher_SetKey(state_, key, cipher_);
}

void LegacySecurity::EncipherPayload(const uint8_t nonce[16], uint8_t* data, size_t n) {
  PrepareSessionKey(nonce);
  // Only whole 16-byte blocks are enciphered, in place, each with its block index; a trailing
  // partial block is skipped.
  for (size_t i = 0; i + 16 <= n; i += 16)
    legacy::Cipher_EncryptBlock(state_, data + i, data + i, uint32_t(i / 16), cipher_);
}

void LegacySecurity::DecipherPayload(const uint8_t nonce[16], uint8_t* data, size_t n) {
  // This mirrors EncipherPayload with the same session key and block indices, so it undoes it
  // block for block.
  PrepareSessionKey(nonce);
  for (size_t i = 0; i + 16 <= n; i += 16)
    legacy::Cipher_DecryptBlock(state_, data + i, data + i, uint32_t(i / 16), cipher_);
}

}  // namespace tg::sim
