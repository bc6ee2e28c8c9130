/*
 * Ciphers link payloads in place, one 16-byte block at a time. Encipher and Decipher use the key
 * and mode that the last Prepare derived from its nonce and the configuration.
 */
#include "channel/link_payload_cipher.hpp"

namespace tg::legacy {

void LinkPayloadCipher::Prepare(const uint8_t nonce[16], const DeviceConfig& config) {
  uint8_t key[16] = {};
  Cipher_SessionKey(nonce, config.deviceKey.data(), config.keyDerivation, key);
  mode_ = config.cipherMode;
  Cipher_SetKey(state_, key, mode_);
}

void LinkPayloadCipher::Encipher(uint8_t* data, size_t n) {
  // Bytes after the last whole block are left as they are; each block's index from the payload
  // start goes to the cipher.
  for (size_t i = 0; i + 16 <= n; i += 16) Cipher_EncryptBlock(state_, data + i, data + i, uint32_t(i / 16), mode_);
}

void LinkPayloadCipher::Decipher(uint8_t* data, size_t n) {
  for (size_t i = 0; i + 16 <= n; i += 16) Cipher_DecryptBlock(state_, data + i, data + i, uint32_t(i / 16), mode_);
}

}  // namespace tg::legacy
