/*
 * Implements the link's block ciphers, session-key derivation, bulk Twofish with 6 rounds over
 * buffers, the serial-reply check and device-key creation. Cipher_SetKey prepares a CipherState
 * for one mode, and Cipher_EncryptBlock and Cipher_DecryptBlock then dispatch on a mode of their
 * own, so callers must pass the same mode to both. The scrambler also uses the block index and the
 * state's byteOrder, which Cipher_SetKey never sets.
 */
#include "cipher/link_cipher.hpp"

#include <bit>
#include <cstring>

#include "tg/common/byte_reader.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// Any byte order other than kLinkBigEndian is read as little-endian.
uint32_t ReadWord(const uint8_t* p, int byteOrder) { return byteOrder == kLinkBigEndian ? GetU32be(p) : GetU32le(p); }

void WriteWord(uint8_t* p, uint32_t v, int byteOrder) {
  if (byteOrder == kLinkBigEndian) {
    PutU32be(p, v);
  } else {
    PutU32le(p, v);
  }
}

// The four scrambler words D, F, H, M of a block index, as little-endian words.
void ScramblerWords(const uint8_t key[16], int byteOrder, uint32_t index, uint32_t words[4]) {
  // The rotation is index modulo 32, so blocks 0 and 32 of a message get the same words. For
  // example, index 33 turns each key word left by 1 bit.
  for (int i = 0; i < 4; ++i) {
    uint8_t turned[4];
    WriteWord(turned, std::rotl(ReadWord(key + 4 * i, byteOrder), int(index % 32)), byteOrder);
    // Writing the turned word back in link order and rereading it little-endian makes byte k%4 of
    // words[k/4] the k-th byte of the turned key as laid out on the link.
    words[i] = ReadWord(turned, kLinkLittleEndian);
  }
}

// Swap k exchanges byte k with the byte the nibble of word k/4 at bit 8*(k%4) names.
int SwapPartner(const uint32_t words[4], int k) { return int((words[k / 4] >> (8 * (k % 4))) & 15); }

void XorWords(uint8_t b[16], const uint32_t words[4]) {
  // Each byte is XORed with the same key byte whose nibble named its swap partner.
  for (int k = 0; k < 16; ++k) b[k] ^= uint8_t(words[k / 4] >> (8 * (k % 4)));
}

Twofish MakeTwofish6(const uint8_t key[16]) {
  Twofish t;
  t.SetKey(key, 6);
  return t;
}

uint32_t ByteSum(const uint8_t* p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

}  // namespace

void Scrambler_Encrypt(const uint8_t key[16], int byteOrder, uint32_t index, const uint8_t in[16], uint8_t out[16]) {
  uint32_t w[4];
  ScramblerWords(key, byteOrder, index, w);
  uint8_t b[16];
  std::memcpy(b, in, 16);
  // The swaps run with k rising. Decryption undoes the XOR first and then repeats the swaps with k
  // falling, which makes it the exact inverse.
  for (int k = 0; k < 16; ++k) std::swap(b[k], b[SwapPartner(w, k)]);
  XorWords(b, w);
  std::memcpy(out, b, 16);
}

void Scrambler_Decrypt(const uint8_t key[16], int byteOrder, uint32_t index, const uint8_t in[16], uint8_t out[16]) {
  uint32_t w[4];
  ScramblerWords(key, byteOrder, index, w);
  uint8_t b[16];
  std::memcpy(b, in, 16);
  XorWords(b, w);
  for (int k = 15; k >= 0; --k) std::swap(b[k], b[SwapPartner(w, k)]);
  std::memcpy(out, b, 16);
}

void Cipher_SetKey(CipherState& state, const uint8_t key[16], int mode) {
  switch (mode) {
    case kCipherTwofish16:
      state.twofish.SetKey(key, 16);
      break;
    case kCipherTwofish8:
      state.twofish.SetKey(key, 8);
      break;
    case kCipherTwofish6:
      state.twofish.SetKey(key, 6);
      break;
    case kCipherScrambler:
      // Only the key is stored here; byteOrder stays whatever the state already holds.
      std::memcpy(state.scramblerKey, key, 16);
      break;
    default:
      break;
  }
}

void Cipher_EncryptBlock(const CipherState& state, uint8_t out[16], const uint8_t in[16], uint32_t index, int mode) {
  switch (mode) {
    case kCipherPlain:
      // memmove is used because in and out may be the same block.
      std::memmove(out, in, 16);
      break;
    case kCipherTwofish16:
    case kCipherTwofish8:
    case kCipherTwofish6: {
      uint8_t tmp[16];
      state.twofish.Encrypt(in, tmp);
      std::memcpy(out, tmp, 16);
      break;
    }
    case kCipherScrambler:
      Scrambler_Encrypt(state.scramblerKey, state.byteOrder, index, in, out);
      break;
    default:
      break;
  }
}

void Cipher_DecryptBlock(const CipherState& state, uint8_t out[16], const uint8_t in[16], uint32_t index, int mode) {
  switch (mode) {
    case kCipherPlain:
      std::memmove(out, in, 16);
      break;
    case kCipherTwofish16:
    case kCipherTwofish8:
    case kCipherTwofish6: {
      uint8_t tmp[16];
      state.twofish.Decrypt(in, tmp);
      std::memcpy(out, tmp, 16);
      break;
    }
    case kCipherScrambler:
      Scrambler_Decrypt(state.scramblerKey, state.byteOrder, index, in, out);
      break;
    default:
      break;
  }
}

// Any derivation other than these two leaves out unwritten.
void Cipher_SessionKey(const uint8_t nonce[16], const uint8_t storedKey[16], int derivation, uint8_t out[16]) {
  if (derivation == kDeriveStoredKey) {
    std::memmove(out, storedKey, 16);
  } else if (derivation == kDeriveNonceTwofish) {
    uint8_t tmp[16];
    // The nonce serves as the Twofish key and the stored key as the plaintext.
    MakeTwofish6(nonce).Encrypt(storedKey, tmp);
    std::memcpy(out, tmp, 16);
  }
}

void Cipher_Twofish6Encrypt(const CipherKey& key, const uint8_t* in, uint8_t* out, size_t n) {
  const Twofish t = MakeTwofish6(key.data());
  uint8_t tmp[16];
  // Trailing bytes after the last whole block are not written, and an n below 16 writes nothing.
  for (size_t i = 0; i + 16 <= n; i += 16) {
    t.Encrypt(in + i, tmp);
    std::memcpy(out + i, tmp, 16);
  }
}

void Cipher_Twofish6Decrypt(const CipherKey& key, const uint8_t* in, uint8_t* out, size_t n) {
  const Twofish t = MakeTwofish6(key.data());
  uint8_t tmp[16];
  for (size_t i = 0; i + 16 <= n; i += 16) {
    t.Decrypt(in + i, tmp);
    std::memcpy(out + i, tmp, 16);
  }
}

int Cipher_VerifySerialReply(CipherState& state, const uint8_t reply[32], int status, const SerialCheckKeys& keys,
                             uint8_t serial[16]) {
  uint8_t check[16];
  // The byte sum of 16 bytes is at most 4080, so the upper two bytes of the check word must be
  // zero.
  const auto matches = [&] { return ReadWord(check, keys.byteOrder) == ByteSum(serial, 16); };
  const CipherKey& first = keys.deviceKeySet ? keys.deviceKey : keys.defaultKey;
  Cipher_SetKey(state, first.data(), kCipherTwofish6);
  Cipher_DecryptBlock(state, serial, reply, 0, kCipherTwofish6);
  Cipher_DecryptBlock(state, check, reply + 16, 1, kCipherTwofish6);
  if (matches()) return status;
  // With a device key set, only one attempt is made.
  if (keys.deviceKeySet) return VANTY_ERR_SERIAL;
  // A scanner without a device key may speak the configuration's own cipher
  // (plain on a fresh link).
  Cipher_SetKey(state, keys.deviceKey.data(), keys.cipherMode);
  // Zeroing check prevents a mode outside the table, which writes nothing, from reusing the first
  // attempt's check bytes. Block indices 0 and 1 matter here if the mode is the scrambler.
  std::memset(check, 0, sizeof check);
  Cipher_DecryptBlock(state, serial, reply, 0, keys.cipherMode);
  Cipher_DecryptBlock(state, check, reply + 16, 1, keys.cipherMode);
  return matches() ? status : VANTY_ERR_SERIAL;
}

CipherKey Cipher_MakeDeviceKey(const uint8_t callerBytes[16], const CipherKey& r) {
  CipherKey key{};
  // The random bytes act as the key and the caller's bytes as the plaintext.
  MakeTwofish6(r.data()).Encrypt(callerBytes, key.data());
  return key;
}

CipherKey Cipher_WrapDeviceKey(const CipherKey& deviceKey, const CipherKey& defaultKey) {
  CipherKey wrapped{};
  // The scanner recovers the device key by deciphering under the same default key with Twofish of
  // 6 rounds.
  MakeTwofish6(defaultKey.data()).Encrypt(deviceKey.data(), wrapped.data());
  return wrapped;
}

}  // namespace tg::legacy
