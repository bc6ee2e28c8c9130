// The link payloads under the negotiated cipher: each transfer's session key
// is derived from its nonce under the configuration's key derivation and
// cipher mode, and the blocks are numbered from the payload's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/link_cipher.hpp"
#include "protocol/payload_cipher.hpp"
#include "records/device_config.hpp"

namespace tg::legacy {

class LinkPayloadCipher final : public PayloadCipher {
 public:
  explicit LinkPayloadCipher(CipherState& state) : state_(state) {}
  // The session key of nonce under the configuration's derivation and mode.
  void Prepare(const uint8_t nonce[16], const DeviceConfig& config);
  void Encipher(uint8_t* data, size_t n) override;
  void Decipher(uint8_t* data, size_t n) override;

 private:
  CipherState& state_;
  int mode_ = kCipherPlain;
};

}  // namespace tg::legacy
