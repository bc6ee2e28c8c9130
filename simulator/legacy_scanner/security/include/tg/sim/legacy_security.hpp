// The security side of the simulated legacy scanner: the encryption
// negotiation, the serial number with its check block, the device key the
// host sends, and the session key and cipher of enciphered payloads. The
// default key is the driver's setting, read the same way the driver reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/link_cipher.hpp"

namespace tg::sim {

// The driver's cipher names, spelt in full: tg::sim::legacy (the simulated
// scanner) is another namespace.
using tg::legacy::CipherKey;

struct LegacySecurityProfile {
  std::array<uint8_t, 16> serial{};
  int byteOrder = tg::legacy::kLinkLittleEndian;
  // Preferred answers; the lowest offered bit when a preference is 0 or not
  // offered.
  uint8_t preferredMode = 1;
  uint16_t preferredCipher = 1;
  uint16_t preferredDerivation = 1;
  // Answers with two bits set (a broken scanner).
  bool invalidAnswer = false;
  // A device key the scanner already holds.
  bool hasDeviceKey = false;
  CipherKey deviceKey{};
};

class LegacySecurity {
 public:
  explicit LegacySecurity(LegacySecurityProfile profile);

  // 1000 -> 1001.
  void Negotiate(uint8_t modeMask, uint16_t cipherMask, uint16_t keyMask, uint8_t* mode, uint16_t* cipher,
                 uint16_t* derivation);
  // 1005: the serial and its check block (first word: the serial's byte sum
  // in link byte order), under the device key, else under the default key
  // when a cipher (Twofish or the scrambler) was negotiated, else plain.
  void SerialReply(uint8_t out[32]);
  // 1006: the new device key, enciphered under the default key.
  void ReceiveDeviceKey(const uint8_t wrapped[16]);
  // Enciphers n bytes (a multiple of 16) of a payload for the host under the
  // session key of nonce and the negotiated cipher.
  void EncipherPayload(const uint8_t nonce[16], uint8_t* data, size_t n);
  void DecipherPayload(const uint8_t nonce[16], uint8_t* data, size_t n);

  bool Negotiated() const { return negotiated_; }
  int CipherMode() const { return cipher_; }
  int Derivation() const { return derivation_; }
  bool HasDeviceKey() const { return profile_.hasDeviceKey; }
  const CipherKey& DeviceKey() const { return profile_.deviceKey; }
  LegacySecurityProfile& Profile() { return profile_; }

 private:
  void PrepareSessionKey(const uint8_t nonce[16]);

  LegacySecurityProfile profile_;
  tg::legacy::CipherState state_;
  bool negotiated_ = false;
  int mode_ = 1, cipher_ = tg::legacy::kCipherPlain, derivation_ = tg::legacy::kDeriveStoredKey;
};

}  // namespace tg::sim
