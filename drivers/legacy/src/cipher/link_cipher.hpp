// The ciphers of the legacy scanner link, the session keys and the keys of
// the driver.
//
// Blocks are 16 bytes and enciphered one by one (code book); each block's
// index in its message matters only to the scrambler. These ciphers are what
// the scanners speak, not protection worth the name: Twofish with 6 or 8
// rounds is far below its design margin, the scrambler is a keyed byte
// shuffle with an XOR, and code book mode shows equal blocks. The host keeps
// them for its peers and adds no fallbacks of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/twofish.hpp"
#include "tg/legacy/scanner_codes.hpp"

namespace tg::legacy {

using CipherKey = std::array<uint8_t, 16>;

// Cipher modes: masks with one bit, as negotiated with the scanner.
enum CipherMode : int {
  kCipherPlain = 1,
  kCipherTwofish16 = 2,
  kCipherTwofish8 = 4,
  kCipherTwofish6 = 8,
  kCipherScrambler = 16,
};

// Key derivations.
// Protection modes: whether a transfer needs the device key, so the host
// waits for the scanner to encipher.
inline constexpr int kProtectionNone = 1;
inline constexpr int kProtectionDeviceKey = 2;

enum KeyDerivation : int {
  kDeriveStoredKey = 1,     // the session key is the device key
  kDeriveNonceTwofish = 2,  // the device key enciphered under the nonce (Twofish, 6 rounds)
};

// The scrambler of one block with index n. Words of the key are read in the
// link byte order and turned left by n bits (n modulo 32).
void Scrambler_Encrypt(const uint8_t key[16], int byteOrder, uint32_t index, const uint8_t in[16], uint8_t out[16]);
void Scrambler_Decrypt(const uint8_t key[16], int byteOrder, uint32_t index, const uint8_t in[16], uint8_t out[16]);

// The cipher state of the driver: the last Twofish schedule, the scrambler
// key and the byte order of the link in force.
struct CipherState {
  Twofish twofish;
  uint8_t scramblerKey[16] = {};
  int byteOrder = kLinkLittleEndian;
};

// Prepares the state for mode: a Twofish schedule for modes 2, 4 and 8, the
// scrambler key for 16; nothing for any other mode.
void Cipher_SetKey(CipherState& state, const uint8_t key[16], int mode);

// One block with the prepared state. Mode 1 copies; a mode outside the table
// leaves out untouched. in and out may be the same block.
void Cipher_EncryptBlock(const CipherState& state, uint8_t out[16], const uint8_t in[16], uint32_t index, int mode);
void Cipher_DecryptBlock(const CipherState& state, uint8_t out[16], const uint8_t in[16], uint32_t index, int mode);

// The session key of a transfer with the given nonce; another derivation
// leaves out unset.
void Cipher_SessionKey(const uint8_t nonce[16], const uint8_t storedKey[16], int derivation, uint8_t out[16]);

// Twofish with 6 rounds under key over n bytes (a multiple of 16), block by
// block: the records, the new device key and firmware images use it.
void Cipher_Twofish6Encrypt(const CipherKey& key, const uint8_t* in, uint8_t* out, size_t n);
void Cipher_Twofish6Decrypt(const CipherKey& key, const uint8_t* in, uint8_t* out, size_t n);

// What the serial check of a scanner knows on the host side.
struct SerialCheckKeys {
  bool deviceKeySet = false;      // a device key has been set
  CipherKey deviceKey{};          // the configuration's device-key field (zeros when none was stored)
  int cipherMode = kCipherPlain;  // the configuration's cipher mode
  CipherKey defaultKey{};         // the driver's default key
  int byteOrder = kLinkLittleEndian;
};

// Checks the 32 bytes of a serial reply of the given status (0 or 40): the
// serial (block 0) and a check block (block 1) whose first word, in link byte
// order, is the byte sum of the serial. They are deciphered with the device
// key, else the default key, under Twofish with 6 rounds; without a device key
// a failed check is tried again with the configuration's key field under its
// cipher mode. Returns status on success (serial filled), else 115.
int Cipher_VerifySerialReply(CipherState& state, const uint8_t reply[32], int status, const SerialCheckKeys& keys,
                             uint8_t serial[16]);

// The new device key made from the caller's 16 bytes and 16 random bytes r:
// the caller's bytes enciphered under r (Twofish, 6 rounds). The bytes that
// carry it to the scanner are the key enciphered under the default key.
CipherKey Cipher_MakeDeviceKey(const uint8_t callerBytes[16], const CipherKey& r);
CipherKey Cipher_WrapDeviceKey(const CipherKey& deviceKey, const CipherKey& defaultKey);

}  // namespace tg::legacy
